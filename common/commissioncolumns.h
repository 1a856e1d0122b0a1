#pragma once

#include <QStringList>

#include "common/export.h"

namespace common {

// The card types that get their own three columns "sl"T, "dj"T, "je"T in the card-sale
// commission, in the given order: a type whose column names would repeat a column already made
// (the fixed gsbh, gsbhmch, bh, mch, je, or an earlier type's, compared without regard to case,
// as SQLite compares names) gets none. The server's procedure and the report window both follow
// this rule, so the window's columns are the procedure's.
VMCOMMON_EXPORT QStringList CommissionCardTypes(const QStringList& types);

}  // namespace common
