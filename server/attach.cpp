/*
 * Attaches, opens and checks the server's working database for the SQLite or PostgreSQL engine.
 * AttachDatabase makes sure a database exists, either by copying SQLite template files into the
 * data folder or by loading the PostgreSQL schema into an empty database, and then confirms it can
 * be queried. OpenDatabase returns a working connection. CheckVersionAndClearSessions compares the
 * stored version with the program's and clears the session rows at startup. Attach failures come
 * back as an AttachResult with an optional message; the other two functions throw DbError.
 */
#include "server/attach.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "common/version.h"
#include "server/database.h"
#include "server/pgclientrules.h"
#include "server/pgdatabase.h"

namespace server {

std::unique_ptr<Database> OpenDatabase(const ServerConfig& config)
{
    if (config.engine == Engine::Postgres) return PgDatabase::connect(config.pgSettings());
    return Database::open(config.databasePath());
}

namespace {

AttachResult attachPostgres(const ServerConfig& config, QString* error)
{
    std::unique_ptr<PgDatabase> db;
    try {
        db = PgDatabase::connect(config.pgSettings());
    } catch (const DbError& e) {
        if (error) *error = e.message();
        return AttachResult::OpenFailed;
    }
    try {
        // A missing s_system_param table is taken to mean an empty database that still needs the
        // schema and seed rows.
        if (db->scalar(QStringLiteral("SELECT to_regclass('public.s_system_param') IS NULL")).toLongLong()) {
            QFile schema(config.pgSchemaPath());
            if (!schema.open(QIODevice::ReadOnly)) {
                if (error) *error = QStringLiteral("缺少模板数据库 %1").arg(config.pgSchemaPath());
                return AttachResult::CopyFailed;
            }
            // All of it or nothing: a database left half made would be taken for a made one.
            db->runScript(QStringLiteral("BEGIN;\n") + QString::fromUtf8(schema.readAll()) + QStringLiteral("\nCOMMIT;"));
        }
        // The grants are made on every attach, including attaches to a database that already had
        // its schema.
        PgGrantClientRole(*db);
    } catch (const DbError& e) {
        if (error) *error = e.message();
        // A failing schema script or grant is reported as OpenFailed, not CopyFailed.
        return AttachResult::OpenFailed;
    }
    return AttachResult::Ok;
}

}  // namespace

AttachResult AttachDatabase(const ServerConfig& config, QString* error)
{
    if (config.engine == Engine::Postgres) return attachPostgres(config, error);
    const QString target = config.attachPath();
    if (!QFileInfo::exists(target)) {
        const QString dataDir = config.dataDir();
        if (!QDir().mkpath(dataDir)) {
            if (error) *error = QStringLiteral("无法建立数据目录 %1").arg(dataDir);
            return AttachResult::CopyFailed;
        }
        const QDir templates(config.templateDir());
        for (const QFileInfo& f : templates.entryInfoList(QDir::Files | QDir::Hidden)) {
            const QString to = dataDir + QLatin1Char('/') + f.fileName();
            // Any existing file is removed first, because QFile::copy does not overwrite an
            // existing destination.
            QFile::remove(to);
            // The first file that cannot be copied stops the attach with CopyFailed.
            if (!QFile::copy(f.absoluteFilePath(), to)) {
                if (error) *error = QStringLiteral("无法复制 %1").arg(f.absoluteFilePath());
                return AttachResult::CopyFailed;
            }
            // Copied files get owner read-write and read-only access for group and others.
            QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        }
        // Without the template's database an empty file would be opened and taken for it.
        if (!QFileInfo::exists(target)) {
            if (error) *error = QStringLiteral("缺少模板数据库 %1").arg(config.templateDir());
            return AttachResult::CopyFailed;
        }
    }
    try {
        auto db = Database::open(target);
        // A query on sqlite_master makes a file that opens but is not a readable database fail
        // here.
        db->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    } catch (const DbError& e) {
        if (error) *error = e.message();
        return AttachResult::OpenFailed;
    }
    return AttachResult::Ok;
}

VersionCheck CheckVersionAndClearSessions(const ServerConfig& config)
{
    auto db = OpenDatabase(config);
    const auto rows = db->rows(QStringLiteral("SELECT paramvalue FROM s_system_param WHERE sn = -1"));
    // If several version rows exist, the last one returned is used; with none, the version is
    // empty.
    const QString version = rows.isEmpty() ? QString() : rows.last().value(0).toString().trimmed();
    const VersionCheck result = version == QString::fromLatin1(common::kVersionText) ? VersionCheck::Match : VersionCheck::Mismatch;
    // No client can be connected yet: every session row is stale.
    db->run(QStringLiteral("DELETE FROM FuWQDLMX"));
    db->optimize();
    return result;
}

}  // namespace server
