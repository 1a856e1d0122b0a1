#pragma once

#include <QByteArray>
#include <QString>

namespace client {

// The cash drawer hangs on the receipt printer's port, a character device: the local setting
// "qianxiangdev", /dev/usb/lp0 when it is not set.
inline constexpr char kDefaultCashDrawerDevice[] = "/dev/usb/lp0";
QString CashDrawerDevice();

// The pulse that opens the drawer: ESC "p" 0 60 225.
QByteArray CashDrawerPulse();

// Opens the device, writes the pulse and closes it; false when that failed (callers go on: a
// drawer that does not open must not stop a sale).
bool OpenCashDrawer(const QString& device);

}  // namespace client
