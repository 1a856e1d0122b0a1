#pragma once

#include <QByteArray>
#include <QString>

namespace client {

// The pole display of a counter on a serial port (the local setting "gkxs"). Without a port
// every call does nothing; failures are ignored, as a missing display must not stop a sale.
class CustomerDisplay {
public:
    explicit CustomerDisplay(QString port = QString());

    const QString& port() const { return m_port; }
    // The device for a port name: "COM1" is the first serial line (/dev/ttyS0); anything else
    // is taken as a device name or path.
    static QString DeviceFor(const QString& port);

    // Opens the port for reading and writing with 4096-byte buffers, 2400 baud, 8 data bits, no
    // parity, 1 stop bit, and closes it again. True when that worked (or there is no port).
    bool initialise();
    // ESC "s" digit: the lamp that tells what the amount means (2 receivable, 4 change).
    bool lamp(char digit);
    // ESC "Q" "A" text CR.
    bool amount(const QString& text);

    static QByteArray LampBytes(char digit);
    static QByteArray AmountBytes(const QString& text);

private:
    bool write(const QByteArray& bytes);

    QString m_port;
};

}  // namespace client
