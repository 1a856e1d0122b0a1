#pragma once

#include <QSslConfiguration>
#include <QString>

#include <optional>

#include "server/serverconfig.h"

namespace server {

// The TLS configuration the channel serves with: the certificate chain of TlsCert and the
// private key of TlsKey (PEM, RSA or EC, without passphrase), TLS 1.2 or later, no client
// certificate asked. Nothing, with the reason, when either cannot be read.
std::optional<QSslConfiguration> ServerTlsConfiguration(const ServerConfig& config, QString* why);

}  // namespace server
