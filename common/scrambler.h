#pragma once

#include <QByteArray>
#include <QString>

#include "common/export.h"

namespace common {

// Keys of the two stored secrets. Data scrambled by one installation is readable
// by every other only while these stay the same.
inline constexpr quint16 kServerConfigKey = 0x5A3C;  // `pass` in the server's Config.ini
inline constexpr quint16 kCardPasswordKey = 0x2E71;  // IC card password, parameter row 1
inline constexpr quint16 kSmsPasswordKey = 0x71C5;   // SMS gateway password, local value dxfwqmm

// Turns bytes into printable text with a running XOR key, four characters per three bytes.
VMCOMMON_EXPORT QString ScrambleText(const QByteArray& plain, quint16 key);
// Exact inverse of ScrambleText; a wrong key gives other bytes without any error.
VMCOMMON_EXPORT QByteArray UnscrambleText(const QString& scrambled, quint16 key);

// The same over text, taken as GBK bytes.
VMCOMMON_EXPORT QString ScrambleString(const QString& plain, quint16 key);
VMCOMMON_EXPORT QString UnscrambleString(const QString& scrambled, quint16 key);

}  // namespace common
