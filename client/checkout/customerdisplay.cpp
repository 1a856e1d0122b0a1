#include "client/checkout/customerdisplay.h"

#include <QRegularExpression>
#include <QSerialPort>

namespace client {

namespace {

// How long a write may wait for the line to take the bytes: a display that is off must not hold
// the sale.
constexpr int kWriteWaitMs = 500;

// 2400 baud, 8 data bits, no parity, 1 stop bit.
bool ConfigureLine(QSerialPort& serial)
{
    return serial.setBaudRate(QSerialPort::Baud2400) && serial.setDataBits(QSerialPort::Data8) &&
           serial.setParity(QSerialPort::NoParity) && serial.setStopBits(QSerialPort::OneStop);
}

}  // namespace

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
    const bool ok = ConfigureLine(serial);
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
    // The port opens without waiting for the line's carrier.
    QSerialPort serial(DeviceFor(m_port));
    if (!serial.open(QIODevice::WriteOnly) || !ConfigureLine(serial)) return false;
    const bool ok = serial.write(bytes) == bytes.size() && serial.waitForBytesWritten(kWriteWaitMs);
    serial.close();
    return ok;
}

}  // namespace client
