/*
 * Builds the SQL of the shift handover and the two parallel lists of its printed voucher. The last
 * document row is read first; the shift figures and the saved handover both use that row number,
 * so documents added later fall into the next shift. Amounts are written with two decimals.
 */
#include "client/frontdesk/handover.h"

#include <utility>

#include "common/quoting.h"

namespace client {

using common::Money;
using common::QuoteSql;

QString LastDocumentRowSql()
{
    // ifnull gives 0 on an empty table.
    return QStringLiteral("select ifnull(max(rowid),0) as lastid from t_sale_hz");
}

QString ShiftFiguresSql(const QString& czy, qint64 lastId)
{
    // In whole cents; 0 over no documents.
    QStringList columns;
    // Each pair is a document expression and its column name; cash is net of zhl.
    for (const auto& [expression, name] :
         {std::pair{"xj-zhl", "xj"}, std::pair{"yinlian", "yinlian"}, std::pair{"chzh", "chzh"},
          std::pair{"yhq", "yhq"}, std::pair{"jck", "jck"}, std::pair{"xsk", "xsk"}, std::pair{"qd", "qd"}})
        columns << QStringLiteral("ifnull(sum(cast(round((%1)*100) as integer)),0) as %2")
                       .arg(QLatin1String(expression), QLatin1String(name));
    // Each document's amount is rounded to whole cents before summing, so the sums are exact
    // integers: a document with xj 12.30 and zhl 2.05 adds 1025 to xj. ifnull gives 0 when no
    // document qualifies.
    return QStringLiteral("select %1 from t_sale_hz where czy=%2 and jbflag=0 and rowid<=%3")
        .arg(columns.join(QLatin1Char(',')), QuoteSql(czy))
        .arg(lastId);
}

QString PreviousHandoverSql(const QString& computer)
{
    // Only the latest handover saved for this computer is returned, by highest id.
    return QStringLiteral("select * from t_jbgl where IP=%1 order by id desc limit 1").arg(QuoteSql(computer));
}

QString HandoverHistorySql(const QDateTime& until, const QString& branch, bool admin)
{
    const QString when = QuoteSql(until.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    // An administrator sees handovers of every branch; anyone else only those of the given branch.
    if (admin) return QStringLiteral("select * from t_jbgl where endrq<=%1 order by begrq").arg(when);
    return QStringLiteral("select * from t_jbgl where endrq<=%1 and gsbh=%2 order by begrq")
        .arg(when, QuoteSql(branch));
}

QString HandoverSql(const HandoverArgs& a)
{
    const auto n = [](Money m) { return m.toString(2); };
    const ShiftFigures& f = a.figures;
    // Positional arguments of p_save_jbgl: chzh comes before yinlian here while the voucher lists
    // yinlian first, so each list must keep its own order.
    return QStringLiteral("exec p_save_jbgl ") + QStringList{QuoteSql(a.czy),
                                                             QuoteSql(a.gsbh),
                                                             n(f.xj),
                                                             n(f.chzh),
                                                             n(f.yinlian),
                                                             n(f.yhq),
                                                             n(f.jck),
                                                             n(f.xsk),
                                                             n(f.qd),
                                                             n(f.total()),
                                                             n(a.sjje),
                                                             n(a.xfje),
                                                             QuoteSql(a.sbrq),
                                                             QuoteSql(a.computer),
                                                             QString::number(a.lastId)}
                                                     .join(QLatin1Char(','));
}

QStringList HandoverVoucherLabels()
{
    // Thirteen labels, matched by position with HandoverVoucherValues; the last is a heading with
    // an empty value.
    return {QStringLiteral("前班交接："),   QStringLiteral("现金收入："),   QStringLiteral("银联刷卡："),
            QStringLiteral("储 值 卡："),   QStringLiteral("优 惠 券："),   QStringLiteral("计 次 卡："),
            QStringLiteral("限 时 卡："),   QStringLiteral("签单金额："),   QStringLiteral("营业款总额："),
            QStringLiteral("上交营业款："), QStringLiteral("下放营业款："), QStringLiteral("交班按员工："),
            QStringLiteral("交班票据")};
}

QStringList HandoverVoucherValues(const Money& previous, const ShiftFigures& f, const Money& handedIn,
                                  const Money& leftOver, const QString& operatorName)
{
    const auto n = [](Money m) { return m.toString(2); };
    // Same order and count as the labels: the operator's name sits under its label and the heading
    // gets an empty text.
    return {n(previous), n(f.xj),      n(f.yinlian), n(f.chzh),   n(f.yhq),     n(f.jck), n(f.xsk),
            n(f.qd),     n(f.total()), n(handedIn),  n(leftOver), operatorName, QString()};
}

}  // namespace client
