/*
 * Builds the TLS configuration from the configured certificate and key files. It stops at the
 * first problem and leaves a reason in `why`, which is written without a null check. The steps run
 * in order: the OpenSSL backend, then the certificate chain, the key file, the key's parse, and
 * finally the configuration.
 */
#include "server/servertls.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>

namespace server {

std::optional<QSslConfiguration> ServerTlsConfiguration(const ServerConfig& config, QString* why)
{
    if (!QSslSocket::supportsSsl()) {
        *why = QStringLiteral("本机的 Qt 没有 TLS 支持（缺少 OpenSSL）");
        return std::nullopt;
    }
    const QString certPath = config.inFolder(config.tlsCertificate);
    const QString keyPath = config.inFolder(config.tlsKey);
    // An empty list covers both a file that cannot be read and one that holds no PEM certificate.
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(certPath, QSsl::Pem);
    if (chain.isEmpty()) {
        *why = QStringLiteral("证书文件无法读取：%1").arg(certPath);
        return std::nullopt;
    }
    QFile keyFile(keyPath);
    if (!keyFile.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("私钥文件无法读取：%1").arg(keyPath);
        return std::nullopt;
    }
    const QByteArray pem = keyFile.readAll();
    QSslKey key(pem, QSsl::Rsa, QSsl::Pem);
    // The key's algorithm is not configured, so RSA is tried first and EC second. An encrypted key
    // fails both, since no passphrase is given.
    if (key.isNull()) key = QSslKey(pem, QSsl::Ec, QSsl::Pem);
    if (key.isNull()) {
        *why = QStringLiteral("私钥无法读取（需要不带口令的 PEM 格式 RSA 或 EC 私钥）：%1").arg(keyPath);
        return std::nullopt;
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(key);
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);  // clients prove themselves by logging in
    return tls;
}

}  // namespace server
