#pragma once

#include <QString>

#include "common/export.h"

namespace common {

class ConfigIni;

// TLS on the command channel, as a program's Config.ini (section Set) asks for it:
//   Tls=1          the channel is encrypted (absent or 0: plain TCP, the default)
//   TlsCa=path     PEM file of the certificate the client trusts: the server's own certificate or
//                  the CA that signed it (a relative path is in the program's folder)
//   TlsPeerName=n  the name the server's certificate must carry, when it is not the address
//                  connected to (for example the certificate names the server's host name)
struct VMCOMMON_EXPORT ChannelTls {
    bool enabled = false;
    QString trustedCertificate;
    QString peerName;
};

// The settings of `ini`, relative paths taken in `folder`.
VMCOMMON_EXPORT ChannelTls ReadChannelTls(const ConfigIni& ini, const QString& folder);

// What every RemoteConnection of this process connects with (a client talks to one server).
VMCOMMON_EXPORT ChannelTls& ClientChannelTls();

// The message a client shows when the server asks for TLS and the client speaks plain TCP.
inline constexpr char kTlsRequiredText[] = "服务器要求加密连接（TLS），请在客户端 Config.ini 中设置 Tls=1 和 TlsCa";

}  // namespace common
