/*
 * SQL text builders and an operator rights check shared by the member windows.
 */
#include "client/members/memberhelpers.h"

#include "client/core/remotecommands.h"
#include "client/core/sysinfo.h"
#include "common/dataset.h"
#include "common/quoting.h"

namespace client {


bool OperatorHasRight(const QString& right)
{
    // Admin passes without a query; anyone else needs at least one matching S_czy_qx row.
    if (Sysinfo().isAdmin()) return true;
    common::DataSet rows;
    OpenQuery(QStringLiteral("select * from S_czy_qx where bh=%1 and mch=%2")
                  .arg(common::QuoteSql(Sysinfo().czy), common::QuoteSql(right)),
              rows);
    return rows.recordCount() > 0;
}

QString QuoteIdentifier(const QString& name)
{
    QString inner = name;
    // So a"b becomes "a""b".
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QString BlobLiteral(const QByteArray& bytes)
{
    // A null array gives SQL null, but an empty non-null one gives X''.
    if (bytes.isNull()) return QStringLiteral("null");
    return QStringLiteral("X'") + QString::fromLatin1(bytes.toHex()) + QLatin1Char('\'');
}

const char* PhotoFormatHint(const QString& storedName)
{
    // The comparison is case-sensitive, so ".BMP" hints JPEG.
    return storedName.right(4) == QLatin1String(".bmp") ? "BMP" : "JPEG";
}

}  // namespace client
