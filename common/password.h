#pragma once

#include <QString>

#include "common/export.h"

namespace common {

// MD5 digest of the trimmed password as 32 lower-case hex digits; empty text gives the
// digest of the empty text (callers store empty for "no password").
VMCOMMON_EXPORT QString PasswordDigest(const QString& password);

// The one check of a typed password against a stored digest: an empty (or blank) digest
// accepts any password; otherwise the trimmed typed text must hash to it.
VMCOMMON_EXPORT bool PasswordMatches(const QString& typed, const QString& storedDigest);

}  // namespace common
