// The channel over TLS, with certificates made at test time by openssl: a client trusting the
// server's certificate logs in and works; a plain client at a TLS server, a TLS client at a
// plain server and a client trusting another certificate are refused with a message saying so;
// a server whose certificate cannot be read does not start.
#include <QtTest>

#include <QCborArray>
#include <QProcess>
#include <QTemporaryDir>

#include "common/channeltls.h"
#include "tests/support/serverfixture.h"

using common::RemoteConnection;
using testsupport::QueryValue;
using testsupport::ServerFixture;

// Reading the TLS keys happens when a server starts, so both certificates are made and the TLS
// server's config is written before `m_tlsServer.start`. The plain server gets no TlsCert or
// TlsKey and serves unencrypted. The "stranger" certificate only exists so that a client can trust
// a certificate other than the server's.
class TestTls : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty(), "openssl is needed");
        QVERIFY(makeCertificate(QStringLiteral("server")));
        QVERIFY(makeCertificate(QStringLiteral("stranger")));
        m_tlsServer.setConfigValue(QStringLiteral("TlsCert"), path(QStringLiteral("server.crt")));
        m_tlsServer.setConfigValue(QStringLiteral("TlsKey"), path(QStringLiteral("server.key")));
        QString error;
        QVERIFY2(m_tlsServer.start(&error), qPrintable(error));
        QVERIFY2(m_plainServer.start(&error), qPrintable(error));
    }

    // Runs after every test function and every data row, putting the process-wide client TLS
    // settings back to their default. A test that calls no `trust()`, such as
    // `plainClientAtTlsServerIsTold`, therefore starts as a plain client.
    void cleanup() { common::ClientChannelTls() = {}; }

    void trustedClientWorksOverTls()
    {
        trust(QStringLiteral("server.crt"));
        // Logging in through the fixture, a query returning the admin's name from s_czy and the
        // version reply of `getmaxcount` show that requests round-trip over the encrypted channel.
        auto c = m_tlsServer.connect();
        QVERIFY2(c, "TLS login failed");
        QCOMPARE(QueryValue(*c, QStringLiteral("select mch from s_czy where bh='admin'")), QStringLiteral("系统管理员"));
        QString version;
        QVERIFY(c->getmaxcount(&version, nullptr));
        QVERIFY(!version.isEmpty());
    }

    void plainClientAtTlsServerIsTold()
    {
        RemoteConnection c;
        // The TCP connection succeeds even though the server wants TLS. The refusal only shows on
        // the first request, which fails with the shared `kTlsRequiredText`; a login afterwards
        // then reports Failed.
        QVERIFY(c.connectTo(QStringLiteral("127.0.0.1"), m_tlsServer.port()));
        QString version;
        QVERIFY(!c.getmaxcount(&version, nullptr));
        QCOMPARE(c.lastError(), QString::fromUtf8(common::kTlsRequiredText));
        QCOMPARE(c.login(QStringLiteral("admin"), QString()), common::LoginOutcome::Failed);
    }

    void mismatchesAreRefused_data()
    {
        QTest::addColumn<QString>("trusted");
        QTest::addColumn<bool>("plainServer");
        // Each row pairs the file to trust with the server to reach. The first trusts the right
        // certificate but dials the plain server, and "missing.crt" names a file `makeCertificate`
        // never wrote.
        QTest::newRow("TLS client at a plain server") << "server.crt" << true;
        QTest::newRow("another certificate trusted") << "stranger.crt" << false;
        QTest::newRow("no certificate to trust") << "missing.crt" << false;
    }
    void mismatchesAreRefused()
    {
        QFETCH(QString, trusted);
        QFETCH(bool, plainServer);
        trust(trusted);
        RemoteConnection c;
        // The 5000 ms timeout bounds a handshake that never completes, so a refused row fails fast
        // instead of stalling.
        QVERIFY(!c.connectTo(QStringLiteral("127.0.0.1"), (plainServer ? m_plainServer : m_tlsServer).port(), 5000));
        QVERIFY2(c.lastError().contains(QStringLiteral("TLS")), qPrintable(c.lastError()));
        // The servers serve on.
        common::ClientChannelTls() = {};
        // With the client settings reset to plain, a fresh login shows that the plain server still
        // accepts connections after the refused handshake.
        auto plain = m_plainServer.connect();
        QVERIFY(plain);
    }

    void serverWithoutItsKeyDoesNotStart()
    {
        ServerFixture server;
        server.setConfigValue(QStringLiteral("TlsCert"), path(QStringLiteral("server.crt")));
        server.setConfigValue(QStringLiteral("TlsKey"), path(QStringLiteral("nowhere.key")));
        // A key path that does not exist makes the server exit on its own. `runToExit` returns its
        // exit code, and that code must be non-zero; the captured output must carry the server's
        // TLS message.
        QVERIFY(server.runToExit() != 0);
        QVERIFY2(server.output().contains(QStringLiteral("加密连接（TLS）无法启用")), qPrintable(server.output()));
    }

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // A self-signed certificate for the loopback address, and its key.
    bool makeCertificate(const QString& name)
    {
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                       QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-keyout"),
                       path(name + QStringLiteral(".key")), QStringLiteral("-out"), path(name + QStringLiteral(".crt")),
                       QStringLiteral("-subj"), QStringLiteral("/CN=") + name, QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost")});
        // Waits up to 60 s. A timeout or a non-zero exit logs openssl's stderr and fails
        // `initTestCase`.
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
            qWarning("%s", openssl.readAllStandardError().constData());
            return false;
        }
        return QFile::exists(path(name + QStringLiteral(".crt")));
    }
    // Replaces the process-wide client TLS settings that `cleanup` resets, turning TLS on with
    // `certificate` as the one to trust.
    void trust(const QString& certificate)
    {
        common::ChannelTls tls;
        tls.enabled = true;
        tls.trustedCertificate = path(certificate);
        common::ClientChannelTls() = tls;
    }

    // Members are destroyed in reverse order, so both servers stop before the temporary folder
    // holding their certificates is removed.
    QTemporaryDir m_dir;
    ServerFixture m_tlsServer;
    ServerFixture m_plainServer;
};

QTEST_MAIN(TestTls)
#include "test_tls.moc"
