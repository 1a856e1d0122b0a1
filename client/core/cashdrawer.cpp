/*
 * Finds the cash drawer's device from the local settings and opens the drawer by writing its pulse
 * to that device.
 */
#include "client/core/cashdrawer.h"

#include <QFile>

#include "client/core/localkeys.h"
#include "client/core/localsettings.h"

namespace client {

QString CashDrawerDevice()
{
    const QString device = ReadLocal(QString::fromLatin1(localkeys::kQianxiangDev)).trimmed();
    return device.isEmpty() ? QString::fromLatin1(kDefaultCashDrawerDevice) : device;
}

QByteArray CashDrawerPulse()
{
    // The length is given because the third byte is zero, which would otherwise end the literal.
    return QByteArray("\x1b\x70\x00\x3c\xe1", 5);
}

bool OpenCashDrawer(const QString& device)
{
    QFile port(device);
    if (!port.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
    const QByteArray pulse = CashDrawerPulse();
    const bool ok = port.write(pulse) == pulse.size();
    port.close();
    return ok;
}

}  // namespace client
