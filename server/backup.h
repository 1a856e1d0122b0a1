#pragma once

#include <QDate>
#include <QString>

namespace server {

// "back/yyyy-MM-dd备份数据.bak": one backup per day, a later one of the same day replaces it.
QString DailyBackupPath(const QString& backDir, const QDate& date);

// Copies a live database into `target` with SQLite's online backup (a consistent snapshot
// while clients keep writing). The file appears complete or not at all. Backups of the
// process run one at a time.
bool BackupDatabase(const QString& databasePath, const QString& target, QString* error = nullptr);

// Replaces the content of the live database with a backup file's, in one transaction on the
// live file (other connections see either the old or the new content). The file must be a
// database of this system with the given version; anything else is refused and the live
// database stays as it was.
bool RestoreDatabase(const QString& databasePath, const QString& backupFile, const QString& version, QString* error = nullptr);

// Makes a database file self-contained and closed: its write-ahead log folded in and the
// journal switched back to a plain rollback journal.
bool CheckpointAndClose(const QString& databasePath, QString* error = nullptr);

// True when `path` is an SQLite database that passes the quick integrity check and holds the
// system's version row.
bool IsSystemDatabase(const QString& path);

}  // namespace server
