#include "server/ledgeraudit.h"

#include <QStringList>

#include "server/database.h"

namespace server {
namespace {

// An amount column summed in cents: every stored amount is whole cents, so the sum of the
// rounded cents is exact (doubles hold whole numbers exactly far beyond any balance).
QString Cents(const QString& sum)
{
    return QStringLiteral("ifnull((%1), 0)").arg(sum);
}

// What reissues moved onto the card minus what they moved off it, for one balance column.
QString Reissued(const QString& column)
{
    return QStringLiteral("(%1 - %2)")
        .arg(Cents(QStringLiteral("SELECT sum(round(%1 * 100)) FROM t_card_bf WHERE newbh = c.bh").arg(column)),
             Cents(QStringLiteral("SELECT sum(round(%1 * 100)) FROM t_card_bf WHERE oldbh = c.bh").arg(column)));
}

// Every movement of stock, in hundredths, per goods `bh` and branch `gsbh`: purchases, purchase
// returns, sales returns, stocktaking differences, transfers out and in, stock goods sold and
// gifts taken from the stock.
QString StockMovements()
{
    return QStringLiteral(
        "SELECT bh, gsbh, round(sl * 100) AS q FROM t_jxc_cgd "
        "UNION ALL SELECT bh, gsbh, -round(sl * 100) FROM t_jxc_thd "
        "UNION ALL SELECT bh, gsbh, round(sl * 100) FROM t_jxc_xsthd "
        "UNION ALL SELECT bh, gsbh, round(sl * 100) FROM t_jxc_pdd "
        "UNION ALL SELECT bh, gsbh, -round(sl * 100) FROM t_jxc_dbd "
        "UNION ALL SELECT bh, drgsbh, round(sl * 100) FROM t_jxc_dbd "
        "UNION ALL SELECT bh, gsbh, -round(sl * 100) FROM t_sale_mx WHERE kcflag = 1 "
        "UNION ALL SELECT bh, gsbh, -round(sl * 100) FROM t_th_lp WHERE kcflag = 1");
}

}  // namespace

const QList<LedgerSection>& LedgerSections()
{
    static const QList<LedgerSection> sections{
        // Stored value: opening + recharges credited − stored value paid at sales − packages paid
        // from the stored value ("卡现金") − cash withdrawals ± reissues.
        {QStringLiteral("ye"),
         QStringLiteral("SELECT c.bh AS bh, '' AS spbh, round(c.ye * 100) AS zhye, round(c.qcye * 100) + %1 - %2 - %3 - %4 "
                        "- %5 + %6 AS mxye FROM s_card c")
             .arg(Cents(QStringLiteral("SELECT sum(round(zhdje * 100)) FROM t_chzh WHERE bh = c.bh AND plflag = 0")),
                  Cents(QStringLiteral("SELECT sum(round(chzh * 100)) FROM t_sale_hz WHERE cardbh = c.bh")),
                  Cents(QStringLiteral(
                      "SELECT sum(round(je * 100)) FROM t_spxc_mx WHERE bh = c.bh AND fkfsh = '卡现金'")),
                  Cents(QStringLiteral("SELECT sum(round(je * 100)) FROM t_spxs WHERE bh = c.bh AND fkfsh = '卡现金'")),
                  Cents(QStringLiteral("SELECT sum(round(je * 100)) FROM T_Card_qxj WHERE bh = c.bh")),
                  Reissued(QStringLiteral("ye")))},
        // Wallet: opening + gifts − wallet paid at sales ± reissues.
        {QStringLiteral("dzye"),
         QStringLiteral("SELECT c.bh AS bh, '' AS spbh, round(c.dzye * 100) AS zhye, round(c.qcdzye * 100) + %1 - %2 "
                        "+ %3 AS mxye FROM s_card c")
             .arg(Cents(QStringLiteral("SELECT sum(round(je * 100)) FROM t_dzqb WHERE bh = c.bh")),
                  Cents(QStringLiteral("SELECT sum(round(dzqb * 100)) FROM t_sale_hz WHERE cardbh = c.bh")),
                  Reissued(QStringLiteral("dzye")))},
        // Current points: opening + manual points (either sign) + recharge points + points earned
        // by sales + introducer rewards − points exchanged for gifts − points sales returns took
        // back ± reissues.
        {QStringLiteral("jf"),
         QStringLiteral("SELECT c.bh AS bh, '' AS spbh, round(c.jf * 100) AS zhye, round(c.qcjf * 100) + %1 + %2 + %3 + %4 "
                        "- ifnull((SELECT sum(round(jf * 100)) FROM t_th_lp WHERE cardbh = c.bh), 0) "
                        "- ifnull((SELECT sum(round(jf * 100)) FROM t_jxc_xsthd WHERE cardbh = c.bh), 0) + %5 AS mxye "
                        "FROM s_card c")
             .arg(Cents(QStringLiteral("SELECT sum(round(jf * 100)) FROM t_jjf WHERE bh = c.bh")),
                  Cents(QStringLiteral("SELECT sum(round(jf * 100)) FROM t_chzh WHERE bh = c.bh")),
                  Cents(QStringLiteral("SELECT sum(round(jf * 100)) FROM t_sale_hz WHERE cardbh = c.bh")),
                  Cents(QStringLiteral("SELECT sum(round(jljf * 100)) FROM t_sale_hz WHERE jljsr = c.bh")),
                  Reissued(QStringLiteral("jf")))},
        // Accumulated points: as the current points, but points taken off never lower them.
        {QStringLiteral("ljjf"),
         QStringLiteral("SELECT c.bh AS bh, '' AS spbh, round(c.ljjf * 100) AS zhye, round(c.qcljjf * 100) + %1 + %2 + %3 "
                        "+ %4 + %5 AS mxye FROM s_card c")
             .arg(Cents(QStringLiteral("SELECT sum(round(jf * 100)) FROM t_jjf WHERE bh = c.bh AND jf > 0")),
                  Cents(QStringLiteral("SELECT sum(round(jf * 100)) FROM t_chzh WHERE bh = c.bh")),
                  Cents(QStringLiteral("SELECT sum(round(jf * 100)) FROM t_sale_hz WHERE cardbh = c.bh")),
                  Cents(QStringLiteral("SELECT sum(round(jljf * 100)) FROM t_sale_hz WHERE jljsr = c.bh")),
                  Reissued(QStringLiteral("ljjf")))},
        // Limited-count uses: the purchase lines since the balance last started anew − the uses
        // posted since then (counted in hundredths like every other section).
        {QStringLiteral("spxc"),
         QStringLiteral("SELECT x.bh AS bh, x.spbh AS spbh, x.sl * 100 AS zhye, %1 - %2 AS mxye FROM t_spxc x")
             .arg(Cents(QStringLiteral("SELECT sum(m.sl) * 100 FROM t_spxc_mx m WHERE m.bh = x.bh AND m.spbh = x.spbh "
                                       "AND m.rowid >= x.qsid")),
                  Cents(QStringLiteral("SELECT sum(round(s.sl * 100)) FROM t_sale_mx s WHERE s.cardbh = x.bh AND s.bh = "
                                       "x.spbh AND s.flag = 1 AND s.rowid > x.qsxs")))},
        // Stock on hand per goods and branch (bh the branch, spbh the goods): its opening stock and
        // the sum of its movements; a branch and goods with movements but no balance row holds 0.
        {QStringLiteral("kc"),
         QStringLiteral("SELECT k.gsbh AS bh, k.bh AS spbh, round(ifnull(s.sl, 0) * 100) AS zhye, round(ifnull(s.qcsl, 0) * 100) + ifnull(m.q, 0) AS mxye "
                        "FROM (SELECT bh, gsbh FROM t_jxc_spye UNION SELECT bh, gsbh FROM (%1) AS r) k "
                        "LEFT JOIN t_jxc_spye s ON s.bh = k.bh AND s.gsbh = k.gsbh "
                        "LEFT JOIN (SELECT bh, gsbh, sum(q) AS q FROM (%1) AS r GROUP BY bh, gsbh) m "
                        "ON m.bh = k.bh AND m.gsbh = k.gsbh")
             .arg(StockMovements())},
    };
    return sections;
}

QCborMap p_ledger_audit(Database& db, const ExecCall&)
{
    QStringList parts;
    for (const LedgerSection& s : LedgerSections())
        parts << QStringLiteral("SELECT '%1' AS lx, bh, spbh, zhye, mxye FROM (%2) AS d WHERE zhye <> mxye").arg(s.kind, s.sql);
    const QString sql = QStringLiteral(
                            "SELECT lx, bh, spbh, CAST(zhye AS DOUBLE PRECISION) / 100 AS zhye, "
                            "CAST(mxye AS DOUBLE PRECISION) / 100 AS mxye, "
                            "CAST(zhye - mxye AS DOUBLE PRECISION) / 100 AS ce FROM (%1) AS a ORDER BY bh, lx, spbh")
                            .arg(parts.join(QStringLiteral(" UNION ALL ")));
    return db.query(sql);
}

}  // namespace server
