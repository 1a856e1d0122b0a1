/*
 * Carries out the service window's commands against the database and the shared ServerState. Each
 * operation opens its own connection through OpenDatabase, which lasts only for the call, and
 * turns a DbError into false plus the message. m_sessions holds the session table as last loaded.
 * stopService and loggedInCount judge from it, and refresh reloads it whenever the client count
 * changes.
 */
#include "server/servicecontroller.h"

#include <QDate>

#include "common/version.h"
#include "server/backup.h"
#include "server/channel.h"
#include "server/attach.h"
#include "server/pgclientrules.h"
#include "server/pgdatabase.h"
#include "server/database.h"
#include "server/serverstate.h"

namespace server {

ServiceController::ServiceController(const ServerConfig& config, ServerState* state, QObject* parent)
    : QObject(parent), m_config(config), m_state(state)
{
    // Count changes come from the connection threads; the list is reloaded here, one at a time.
    connect(m_state, &ServerState::countChanged, this, &ServiceController::onCountChanged, Qt::QueuedConnection);
    // Forwarded queued, so a stop made on any thread reaches the window on the controller's
    // thread.
    connect(m_state, &ServerState::stoppedChanged, this, &ServiceController::stateChanged, Qt::QueuedConnection);
}

void ServiceController::onCountChanged()
{
    // The count itself is not used, and a failed reload is silent and leaves the old list.
    refresh();
}

bool ServiceController::refresh(QString* error)
{
    try {
        // The window keeps no connection open while idle: one per task.
        auto db = OpenDatabase(m_config);
        QList<SessionRow> rows;
        for (const auto& r : db->rows(QStringLiteral("SELECT DengLSJ, IPDiZ, YongHBM, YongHM FROM FuWQDLMX")))
            rows << SessionRow{r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString()};
        // The list is replaced only after every row has converted, so an exception keeps the old
        // list and emits nothing.
        m_sessions = rows;
        m_state->setSessionListCount(static_cast<int>(rows.size()));
    } catch (const DbError& e) {
        if (error) *error = e.message();
        return false;
    }
    emit sessionsChanged();
    return true;
}

bool ServiceController::deleteSession(const QString& code, QString* error)
{
    try {
        auto db = OpenDatabase(m_config);
        // Removes every row of that operator code. The local list is updated only after the delete
        // succeeds, without reloading.
        db->run(QStringLiteral("DELETE FROM FuWQDLMX WHERE YongHBM = ?1"), {code});
    } catch (const DbError& e) {
        if (error) *error = e.message();
        return false;
    }
    m_sessions.removeIf([&](const SessionRow& r) { return r.code == code; });
    m_state->setSessionListCount(static_cast<int>(m_sessions.size()));
    emit sessionsChanged();
    return true;
}

ServiceController::StopResult ServiceController::stopService()
{
    // Judged on the list loaded last, not on a fresh query.
    if (!m_sessions.isEmpty()) return StopResult::ClientsConnected;
    m_state->setStopped(true);
    return StopResult::Stopped;
}

void ServiceController::startService()
{
    m_state->setStopped(false);
}

bool ServiceController::stopped() const
{
    return m_state->stopped();
}

bool ServiceController::backupTo(const QString& file, QString* error)
{
    // SQLite copies the file through BackupDatabase; PostgreSQL lets the opened connection write
    // the backup. OpenDatabase may throw, hence the try.
    if (m_config.engine == Engine::Sqlite) return BackupDatabase(m_config.databasePath(), file, error);
    try {
        return OpenDatabase(m_config)->backup(file, error);
    } catch (const DbError& e) {
        if (error) *error = e.message();
        return false;
    }
}

bool ServiceController::backupToday()
{
    // The file name comes from DailyBackupPath for today's date under back/; any error message is
    // discarded.
    return backupTo(DailyBackupPath(m_config.backDir(), QDate::currentDate()));
}

ServiceController::RestoreResult ServiceController::restoreFrom(const QString& file, QString* error)
{
    // Reloads first so the refusal rests on the current table; if the reload fails, the previous
    // list decides.
    refresh();
    if (!m_sessions.isEmpty()) return RestoreResult::SessionsOpen;
    // The program's version text goes to both restore routines.
    const QString version = QString::fromLatin1(common::kVersionText);
    if (m_config.engine == Engine::Postgres) {
        if (!PgRestoreDump(m_config.pgSettings(), file, version, error)) return RestoreResult::Failed;
        try {
            // The restored tables get the client role's grants again.
            auto db = PgDatabase::connect(m_config.pgSettings());
            // Grants are made on a fresh connection after the dump has been restored.
            PgGrantClientRole(*db);
        } catch (const DbError& e) {
            if (error) *error = e.message();
            return RestoreResult::Failed;
        }
    } else if (!RestoreDatabase(m_config.databasePath(), file, version, error)) {
        return RestoreResult::Failed;
    }
    // Reloading shows whatever session rows the restored database holds.
    refresh();
    return RestoreResult::Restored;
}

bool ServiceController::detach(QString* error)
{
    // The stopped flag is set first, so clientConnected refuses new connections while the existing
    // ones are closed. Without a channel only the flag is set.
    m_state->setStopped(true);
    if (m_channel) m_channel->closeAll();
    // PostgreSQL keeps its own files: detaching there is only ending the service.
    if (m_config.engine == Engine::Postgres) return true;
    // SQLite: checkpoints the database file and closes it.
    return CheckpointAndClose(m_config.databasePath(), error);
}

}  // namespace server
