/*
 * Composes the quick channel's item statements and parses typed amounts; running the statements is
 * left to the caller.
 */
#include "client/checkout/quickitems.h"

#include "common/quoting.h"

namespace client {

using common::QuoteSql;

QString QuickItemsSql(const QString& text)
{
    if (text.isEmpty()) return QStringLiteral("select * from t_kstd_sp order by cs desc");
    // The % signs are added before quoting, so one literal matches anywhere in zjm or mch and
    // fills both %1 markers.
    const QString like = QuoteSql(QLatin1Char('%') + text + QLatin1Char('%'));
    return QStringLiteral("select * from t_kstd_sp where zjm like %1 or mch like %1  order by cs desc").arg(like);
}

QString AddQuickItemSql(const QString& name, const QString& mnemonic)
{
    const QString quoted = QuoteSql(name);
    // The select yields a row only when no name matches case-insensitively, so adding an existing
    // item inserts nothing; a new item starts at cs 0.
    return QStringLiteral(
               "insert into t_kstd_sp (mch,zjm,cs) select %1,%2,0 where not exists "
               "(select 1 from t_kstd_sp where lower(mch)=lower(%1))")
        .arg(quoted, QuoteSql(mnemonic));
}

QString CountQuickItemSql(const QString& name)
{
    return QStringLiteral("update t_kstd_sp set cs=cs+1 where lower(mch)=lower(%1)").arg(QuoteSql(name));
}

std::optional<common::Money> QuickAmount(const QString& text)
{
    const QString t = text.trimmed();
    // A lone "." is refused here rather than passed to Money::parse.
    if (t.isEmpty() || t == QLatin1String(".")) return std::nullopt;
    return common::Money::parse(t);
}

}  // namespace client
