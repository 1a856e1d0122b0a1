/*
 * Turns the TLS keys of a Config.ini into a ChannelTls, and keeps the one process-wide ChannelTls
 * that client connections read.
 */
#include "common/channeltls.h"

#include <QDir>

#include "common/configini.h"

namespace common {

ChannelTls ReadChannelTls(const ConfigIni& ini, const QString& folder)
{
    ChannelTls t;
    // Only the exact text "1" turns TLS on.
    t.enabled = ini.value(QStringLiteral("Tls")) == QLatin1String("1");
    const QString ca = ini.value(QStringLiteral("TlsCa"));
    // A relative path is joined to `folder`. An absolute path or an empty one is kept as it is.
    t.trustedCertificate = ca.isEmpty() || QDir::isAbsolutePath(ca) ? ca : QDir(folder).filePath(ca);
    t.peerName = ini.value(QStringLiteral("TlsPeerName"));
    return t;
}

ChannelTls& ClientChannelTls()
{
    static ChannelTls settings;
    return settings;
}

}  // namespace common
