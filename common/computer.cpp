/*
 * Gathers this computer's identity for a login. WorkstationMark joins a processor signature and a
 * disk serial, falling back to the machine id, and computes the mark once per process.
 * ComputerName reads the host name. LocalIpAddress resolves that name and, when this yields
 * nothing, falls back to the network interfaces.
 */
#include "common/computer.h"

#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QSysInfo>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace common {
namespace {

QString processorSignature()
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
#if defined(__x86_64__) || defined(__i386__)
    // On builds that are not x86, the registers stay zero, so the signature is sixteen zeros.
    __get_cpuid(1, &eax, &ebx, &ecx, &edx);
#endif
    // EAX comes first and EDX second, each as 8 upper-case hex digits, so the signature is always
    // 16 characters.
    return QStringLiteral("%1%2").arg(eax, 8, 16, QLatin1Char('0')).arg(edx, 8, 16, QLatin1Char('0')).toUpper();
}

QString readTrimmed(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromLatin1(f.readAll()).trimmed();
}

// The serial of the first physical disk in name order; virtual devices have none.
QString diskSerial()
{
    // Listing in name order makes the same disk come first at every login.
    const QStringList disks = QDir(QStringLiteral("/sys/block")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& d : disks) {
        // Devices whose names start with these prefixes are passed over, and the search goes on to
        // the next disk.
        if (d.startsWith(QLatin1String("loop")) || d.startsWith(QLatin1String("ram")) || d.startsWith(QLatin1String("dm-")) ||
            d.startsWith(QLatin1String("zram")) || d.startsWith(QLatin1String("sr")))
            continue;
        const QString base = QStringLiteral("/sys/block/") + d + QStringLiteral("/device/");
        QString serial = readTrimmed(base + QStringLiteral("serial"));
        // When a disk has no readable serial, its wwid stands in. A disk with neither is skipped.
        if (serial.isEmpty()) serial = readTrimmed(base + QStringLiteral("wwid"));
        if (!serial.isEmpty()) return serial.left(20);
    }
    // When no disk gives a value, the contents of /etc/machine-id are used. Either value is cut to
    // 20 characters.
    return readTrimmed(QStringLiteral("/etc/machine-id")).left(20);
}

}  // namespace

QString ComputerName()
{
    return QSysInfo::machineHostName();
}

QString WorkstationMark()
{
    // The value is static, so the processor and the disks are read only on the first call.
    static const QString mark = processorSignature() + diskSerial();
    return mark;
}

QString LocalIpAddress()
{
    const QHostInfo info = QHostInfo::fromName(ComputerName());
    QString last;
    // Every IPv4 address overwrites `last`, so the last one in resolution order wins.
    for (const QHostAddress& a : info.addresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol) last = a.toString();
    // With no IPv4 address, the last address of any protocol is taken.
    if (last.isEmpty() && !info.addresses().isEmpty()) last = info.addresses().last().toString();
    if (last.isEmpty()) {
        // Resolution gave nothing, so the interfaces are scanned instead, and the last IPv4
        // address that is not loopback is kept.
        for (const QHostAddress& a : QNetworkInterface::allAddresses())
            if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()) last = a.toString();
    }
    return last;
}

}  // namespace common
