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

// True when `path` is an SQLite database that passes the quick integrity check and holds the
// system's version row.
bool IsSystemDatabase(const QString& path);

}  // namespace server
