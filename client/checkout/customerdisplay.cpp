#include "client/checkout/customerdisplay.h"

#include <QFile>
#include <QRegularExpression>
#include <QSerialPort>

#include <fcntl.h>
#include <unistd.h>

namespace client {

CustomerDisplay::CustomerDisplay(QString port) : m_port(port.trimmed()) {}

QString CustomerDisplay::DeviceFor(const QString& port)
{
    static const QRegularExpression com(QStringLiteral("^COM(\\d+)$"), QRegularExpression::CaseInsensitiveOption);
    const auto m = com.match(port.trimmed());
    if (m.hasMatch()) return QStringLiteral("/dev/ttyS%1").arg(qMax(0, m.captured(1).toInt() - 1));
    return port.trimmed();
}

bool CustomerDisplay::initialise()
{
    if (m_port.isEmpty()) return true;
    QSerialPort serial(DeviceFor(m_port));
    if (!serial.open(QIODevice::ReadWrite)) return false;
    serial.setReadBufferSize(4096);
    const bool ok = serial.setBaudRate(QSerialPort::Baud2400) && serial.setDataBits(QSerialPort::Data8) &&
                    serial.setParity(QSerialPort::NoParity) && serial.setStopBits(QSerialPort::OneStop);
    serial.close();
    return ok;
}

QByteArray CustomerDisplay::LampBytes(char digit)
{
    return QByteArray("\x1bs") + digit;
}

QByteArray CustomerDisplay::AmountBytes(const QString& text)
{
    return QByteArray("\x1bQA") + text.toLatin1() + '\r';
}

bool CustomerDisplay::lamp(char digit)
{
    return write(LampBytes(digit));
}

bool CustomerDisplay::amount(const QString& text)
{
    return write(AmountBytes(text));
}

bool CustomerDisplay::write(const QByteArray& bytes)
{
    if (m_port.isEmpty()) return true;
    // Opened without waiting for the line's carrier: a display that is off must not hold the sale.
    const QByteArray path = QFile::encodeName(DeviceFor(m_port));
    const int fd = ::open(path.constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    ::close(fd);
    return ok;
}

}  // namespace client
