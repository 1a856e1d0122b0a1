/*
 * Backs up, restores and checks SQLite database files through the sqlite3 C API. Backup and
 * restore share one process-wide mutex, so they never overlap. Each uses SQLite's online backup to
 * copy all pages in a single step, retrying while the source or destination is busy or locked. A
 * backup is written to a ".part" file and renamed onto the target only once it is complete. A
 * restore first requires IsSystemDatabase to accept the file and its version row to equal the
 * given version. Connections are held in Handle, so every exit path closes them.
 */
#include "server/backup.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include "common/datetext.h"
#include "server/sqlitedatabase.h"

namespace server {
namespace {

// Function-local static, created on first use and shared by BackupDatabase and RestoreDatabase.
QMutex& backupMutex()
{
    static QMutex m;
    return m;
}

// Closes its connection when it leaves scope. sqlite3_close_v2 on a null handle does nothing, so a
// failed or skipped open is harmless.
struct Handle {
    sqlite3* db = nullptr;
    ~Handle() { sqlite3_close_v2(db); }
};

}  // namespace

QString DailyBackupPath(const QString& backDir, const QDate& date)
{
    return backDir + QLatin1Char('/') + common::DateText(date) + QStringLiteral("备份数据.bak");
}

bool BackupDatabase(const QString& databasePath, const QString& target, QString* error)
{
    QMutexLocker lock(&backupMutex());
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (!QFileInfo(databasePath).isFile()) return fail(QStringLiteral("数据库文件不存在"));
    QDir().mkpath(QFileInfo(target).absolutePath());
    const QString temp = target + QStringLiteral(".part");
    // Clears a leftover partial file from an earlier failed attempt before writing a new one.
    QFile::remove(temp);

    bool ok = false;
    QString why;
    {
        Handle src, dst;
        if (sqlite3_open_v2(databasePath.toUtf8().constData(), &src.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            return fail(QString::fromUtf8(sqlite3_errmsg(src.db)));
        HardenConnection(src.db);
        // Waits up to 60 seconds on a locked source before a busy error is returned.
        sqlite3_busy_timeout(src.db, 60000);
        if (sqlite3_open_v2(temp.toUtf8().constData(), &dst.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            return fail(QString::fromUtf8(sqlite3_errmsg(dst.db)));
        HardenConnection(dst.db);
        sqlite3_backup* b = sqlite3_backup_init(dst.db, "main", src.db, "main");
        if (!b) {
            why = QString::fromUtf8(sqlite3_errmsg(dst.db));
        } else {
            // All pages in one step: one read snapshot, so the copy is consistent.
            int rc;
            while ((rc = sqlite3_backup_step(b, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED) sqlite3_sleep(50);
            sqlite3_backup_finish(b);
            ok = rc == SQLITE_DONE;
            if (!ok) why = QString::fromUtf8(sqlite3_errstr(rc));
        }
        // The copy is a plain single file: no WAL beside it.
        if (ok) ok = sqlite3_exec(dst.db, "PRAGMA journal_mode=DELETE;", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    if (!ok) {
        QFile::remove(temp);
        return fail(why.isEmpty() ? QStringLiteral("备份失败") : why);
    }
    // If the rename fails, the partial file is removed and an error is reported.
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(temp);
        return fail(QStringLiteral("无法写入备份文件"));
    }
    return true;
}

bool RestoreDatabase(const QString& databasePath, const QString& backupFile, const QString& version, QString* error)
{
    QMutexLocker lock(&backupMutex());
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (!IsSystemDatabase(backupFile)) return fail(QStringLiteral("不是本系统的数据库备份"));
    Handle src, dst;
    if (sqlite3_open_v2(backupFile.toUtf8().constData(), &src.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return fail(QString::fromUtf8(sqlite3_errmsg(src.db)));
    HardenConnection(src.db);
    {
        sqlite3_stmt* st = nullptr;
        QString stored;
        if (sqlite3_prepare_v2(src.db, "SELECT paramvalue FROM s_system_param WHERE sn=-1", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            stored = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))).trimmed();
        sqlite3_finalize(st);
        // stored stays empty when the query fails or returns no row, and it is then compared like
        // any other text.
        if (stored != version) return fail(QStringLiteral("备份的版本 %1 与服务器版本 %2 不一致").arg(stored, version));
    }
    // The live file is opened without CREATE, so a missing database fails here instead of being
    // created empty.
    if (sqlite3_open_v2(databasePath.toUtf8().constData(), &dst.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return fail(QString::fromUtf8(sqlite3_errmsg(dst.db)));
    HardenConnection(dst.db);
    sqlite3_busy_timeout(dst.db, 60000);
    sqlite3_backup* b = sqlite3_backup_init(dst.db, "main", src.db, "main");
    if (!b) return fail(QString::fromUtf8(sqlite3_errmsg(dst.db)));
    int rc;
    while ((rc = sqlite3_backup_step(b, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED) sqlite3_sleep(50);
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE) return fail(QString::fromUtf8(sqlite3_errstr(rc)));
    return true;
}

bool CheckpointAndClose(const QString& databasePath, QString* error)
{
    Handle h;
    if (sqlite3_open_v2(databasePath.toUtf8().constData(), &h.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        if (error) *error = QString::fromUtf8(sqlite3_errmsg(h.db));
        return false;
    }
    HardenConnection(h.db);
    sqlite3_busy_timeout(h.db, 60000);
    char* message = nullptr;
    // The TRUNCATE checkpoint copies the write-ahead log into the main file and empties it; DELETE
    // mode then stops using a WAL file.
    const bool ok = sqlite3_exec(h.db, "PRAGMA wal_checkpoint(TRUNCATE); PRAGMA journal_mode=DELETE;", nullptr, nullptr, &message) == SQLITE_OK;
    // Uses the message from sqlite3_exec when it gives one, and otherwise the connection's last
    // error.
    if (!ok && error) *error = QString::fromUtf8(message ? message : sqlite3_errmsg(h.db));
    sqlite3_free(message);
    return ok;
}

bool IsSystemDatabase(const QString& path)
{
    if (!QFileInfo(path).isFile()) return false;
    Handle h;
    if (sqlite3_open_v2(path.toUtf8().constData(), &h.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return false;
    HardenConnection(h.db);
    sqlite3_stmt* st = nullptr;
    bool ok = false;
    if (sqlite3_prepare_v2(h.db, "PRAGMA quick_check", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        ok = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) == "ok";
    sqlite3_finalize(st);
    if (!ok) return false;
    // Only the presence of a version row is checked here; its value is compared by the caller.
    ok = sqlite3_prepare_v2(h.db, "SELECT paramvalue FROM s_system_param WHERE sn=-1", -1, &st, nullptr) == SQLITE_OK &&
         sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
    return ok;
}

}  // namespace server
