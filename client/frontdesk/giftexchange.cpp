/*
 * Builds the SQL text of the gift exchange screen and computes line points: searching the gift
 * list, adding, deleting and voiding the operator's temporary lines in t_th_lp_tmp, summing their
 * points, and booking the exchange with p_save_th_lp. Every text value goes through QuoteSql;
 * numbers are written unquoted.
 */
#include "client/frontdesk/giftexchange.h"

#include <QStringList>

#include "common/dataset.h"
#include "common/quoting.h"

namespace client {

using common::Money;
using common::QuoteSql;

QString GiftsSql(bool goodsCatalogue, const QString& text)
{
    // The pattern wraps the text in % on both sides and is quoted once, then used for both the
    // mnemonic and the name; for "ab" both conditions test the quoted '%ab%'.
    const QString like = QuoteSql(QLatin1Char('%') + text + QLatin1Char('%'));
    if (goodsCatalogue) {
        // Goods without points (jf not above 0) are never offered from the goods catalogue.
        if (text.isEmpty()) return QStringLiteral("select * from v_s_goods where jf>0 order by bh");
        return QStringLiteral("select * from v_s_goods where (zjm like %1 or mch like %1) and jf>0 order by bh")
            .arg(like);
    }
    if (text.isEmpty()) return QStringLiteral("select * from s_lp_goods  order by bh");
    return QStringLiteral("select * from s_lp_goods where zjm like %1 or mch like %1 order by bh").arg(like);
}

QString GiftLinesSql(const QString& czy)
{
    // Only lines with jzh=0 are listed, in the order they were added.
    return QStringLiteral("select * from t_th_lp_tmp where czy=%1 and jzh=0 order by id").arg(QuoteSql(czy));
}

QString AddGiftLineSql(const QString& czy, const QString& gsbh, const QString& card, const QString& gift,
                       const QString& name, Money piecePoints, int quantity)
{
    // Values follow the column list: line points go into jf and piece points into dgjf, so
    // GiftTotal sums whole lines.
    return QStringLiteral("insert into t_th_lp_tmp (czy,gsbh,cardbh,jf,dgjf,sl,bh,mch) values (%1)")
        .arg(QStringList{QuoteSql(czy), QuoteSql(gsbh), QuoteSql(card),
                         GiftLinePoints(piecePoints, quantity).toPlainString(), piecePoints.toPlainString(),
                         QString::number(quantity), QuoteSql(gift), QuoteSql(name)}
                 .join(QLatin1Char(',')));
}

QString DeleteGiftLineSql(const QString& czy, qint64 id)
{
    return QStringLiteral("delete from t_th_lp_tmp where czy=%1 and id=%2").arg(QuoteSql(czy)).arg(id);
}

QString VoidGiftLinesSql(const QString& czy)
{
    return QStringLiteral("delete from t_th_lp_tmp where czy=%1 and jzh=0").arg(QuoteSql(czy));
}

std::optional<int> GiftQuantity(const QString& text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    // "0", "-2", "abc" and an empty text give nothing; " 4 " gives 4.
    if (!ok || n <= 0) return std::nullopt;
    return n;
}

Money GiftLinePoints(Money piecePoints, int quantity)
{
    // Rounded to two decimals after multiplying, so 0.333 points × 3 pieces gives 1.00.
    return (piecePoints * Money(quantity)).rounded(2);
}

Money GiftTotal(const common::DataSet& lines)
{
    Money total;
    const int column = lines.fieldIndex(u"jf");
    // Without a jf column the total is zero.
    if (column < 0) return total;
    // A text that does not parse adds zero instead of stopping the sum.
    for (int r = 0; r < lines.recordCount(); ++r) total += Money::parseOrZero(lines.text(r, column));
    return total;
}

QString ExchangeSql(const ExchangeArgs& a)
{
    // The procedure takes its arguments by position, so this order must match its parameter list;
    // total and stock go unquoted.
    return QStringLiteral("exec p_save_th_lp ") +
           QStringList{QuoteSql(a.gsbh),    QuoteSql(a.cardbh),
                       QuoteSql(a.czy),     a.total.toPlainString(),
                       QuoteSql(a.hybh),    QuoteSql(a.hyzjm),
                       QuoteSql(a.cardzjm), a.stock ? QStringLiteral("1") : QStringLiteral("0")}
               .join(QLatin1Char(','));
}

}  // namespace client
