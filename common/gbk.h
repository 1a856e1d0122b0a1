#pragma once

#include <QByteArray>
#include <QString>

#include "common/export.h"

namespace common {

// Text to GBK (code page 936) bytes; a character GBK cannot hold becomes "?".
VMCOMMON_EXPORT QByteArray ToGbk(const QString& text);
// GBK bytes to text; an invalid sequence becomes U+FFFD.
VMCOMMON_EXPORT QString FromGbk(const QByteArray& bytes);
// Length of the text in GBK bytes (what column sizes count).
VMCOMMON_EXPORT qsizetype GbkLength(const QString& text);

}  // namespace common
