/*
 * Writes each log line to standard error behind a local timestamp. It holds a function-wide mutex
 * so that lines from different threads never interleave.
 */
#include "server/serverlog.h"

#include <QDateTime>
#include <QMutex>
#include <QTextStream>

namespace server {

void ServerLog(const QString& text)
{
    static QMutex lock;
    QMutexLocker locker(&lock);
    QTextStream(stderr) << "vmhygl_server: " << QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss "))
                        << text << Qt::endl;
}

}  // namespace server
