#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

#include "tests/support/serverfixture.h"

namespace client {
class Tfrom_DM;
}

namespace testsupport {

// The start-up every client window suite shares: a settings folder of its own
// (VMHYGL_SETTINGS_DIR), a real server, a connection logged in as admin for the test's own
// statements, and the data module the windows send through (on that connection, until a test
// seats an operator). Sysinfo starts as admin of branch "001".
class ClientFixture {
public:
    ClientFixture();
    ~ClientFixture();
    ClientFixture(const ClientFixture&) = delete;
    ClientFixture& operator=(const ClientFixture&) = delete;

    // Points the settings folder here, starts the server and connects. False with the reason.
    bool start(QString* error = nullptr);

    ServerFixture& server() { return m_server; }
    QString settingsPath() const { return m_settings.path(); }
    // The test's own connection (admin), for preparing and checking rows.
    common::RemoteConnection& admin() { return *m_admin; }
    // The connection the windows use (through the data module): the test's own until an
    // operator other than admin is seated.
    common::RemoteConnection& windows() { return m_windows ? *m_windows : *m_admin; }

    // Seats `code` at the windows: the data module's connection logs in as that operator (admin
    // goes back to the test's own connection) and Sysinfo names it (name read from s_czy).
    // False when the server refuses the login.
    bool logIn(const QString& code, const QString& password = QString(), const QString& branch = QStringLiteral("001"));

    // Statements straight on the database file (ServerFixture::maintain).
    bool maintain(const QString& text) { return m_server.maintain(text); }

    // Statements on the test's own connection; the command prefix is added here.
    bool sql(const QString& text);
    bool sql(const char* text) { return sql(QString::fromUtf8(text)); }
    // The first value of the first row as text ("ERROR ..." when the query fails).
    QString value(const QString& text);
    // The first column of every row as text.
    QStringList column(const QString& text);
    int count(const QString& tableAndCondition);

private:
    QTemporaryDir m_settings;
    ServerFixture m_server;
    std::unique_ptr<common::RemoteConnection> m_admin;
    std::unique_ptr<common::RemoteConnection> m_windows;
    std::unique_ptr<client::Tfrom_DM> m_dataModule;
};

}  // namespace testsupport
