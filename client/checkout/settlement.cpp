/*
 * Holds a sale's settlement rules and the statements around its posting, all without widgets.
 * CheckSettlement runs its checks in a fixed order and answers the first refusal, ending with
 * PaymentFits, which bounds the typed payments. The *Sql and *Text functions compose the
 * daily-limit query, the posting call, the receipt header select and the status texts, quoting
 * strings with QuoteSql.
 */
#include "client/checkout/settlement.h"

#include <QDate>
#include <QStringList>

#include "common/dataset.h"
#include "common/quoting.h"

namespace client {

using common::Money;
using common::QuoteSql;

SettlementRefusal CheckSettlement(const SettlementInput& in, const std::function<bool()>& countsShort)
{
    const PaymentFigures& p = in.pay;
    if (in.storedEntered && p.storedValue > in.balance)
        return {QString::fromUtf8(kStoredValueShort), SettlementFocus::StoredValue};
    // Applies only when stored value is the sole payment besides the wallet, which this test
    // ignores.
    if (p.cash.isZero() && p.unionPay.isZero() && p.coupon.isZero() && p.signedBill.isZero() &&
        p.storedValue > p.receivable)
        return {QString::fromUtf8(kStoredBeyondReceivable), SettlementFocus::StoredValue};
    // Without a card neither the wallet nor the counts are checked, and countsShort is never
    // called.
    if (in.card) {
        if (p.wallet > in.walletBalance) return {QString::fromUtf8(kWalletShort)};
        // An empty countsShort counts as not short.
        if (countsShort && countsShort()) return {QString::fromUtf8(kCountsShort)};
    }
    if (!PaymentFits(p, in.change)) return {QString::fromUtf8(kPaymentWrong)};
    return {};
}

bool PaymentFits(const PaymentFigures& p, Money change)
{
    // Every payment is whole cents within the bound: the posting stores exactly what was typed.
    for (Money m : {p.cash, p.unionPay, p.storedValue, p.coupon, p.signedBill, p.wallet})
        if (m.isNegative() || !m.isWholeCents() || m > common::kMaxTypedAmount) return false;
    const Money kept = p.cash + p.unionPay + p.storedValue + p.coupon + p.signedBill + p.wallet - change;
    // Example: receivable 100 and cash 120 with change 20 keep 100 and fit; change 10 keeps 110,
    // above the receivable, and is refused; change 30 keeps 90 and still fits.
    return !change.isNegative() && !kept.isNegative() && kept <= p.receivable;
}

bool DailyLimitReached(Money limit, Money soldToday, Money receivable)
{
    // A limit of 0 means no limit; landing exactly on the limit passes because the test is
    // strictly greater.
    return !limit.isZero() && receivable + soldToday > limit;
}

QString DailySalesSql(const QString& card, const QDate& today)
{
    // The range runs from today's to tomorrow's date, both bounds inclusive, written as yyyy-MM-dd
    // text.
    return QStringLiteral("select sum(ysje) as je from t_sale_hz where xxrq>=%1 and xxrq<=%2 and cardbh=%3")
        .arg(QuoteSql(today.toString(QStringLiteral("yyyy-MM-dd"))),
             QuoteSql(today.addDays(1).toString(QStringLiteral("yyyy-MM-dd"))), QuoteSql(card));
}

QString SignedBillRefusal(bool userFound, bool passwordRight, Money amount, Money limit)
{
    if (!userFound) return QStringLiteral("输入用户编号不存在");
    if (!passwordRight) return QStringLiteral("密码不对！");
    if (amount > limit) return QStringLiteral("签单金额超出允许的最大值");
    return {};
}

QString PostingSql(const PostingArgs& a)
{
    const auto n = [](Money m) { return m.toPlainString(); };
    // The list order is p_save_jzh's parameter order; jckje alone is written with toString(2)
    // instead of toPlainString.
    return QStringLiteral("exec p_save_jzh ") + QStringList{QuoteSql(a.czy),
                                                            QuoteSql(a.gsbh),
                                                            n(a.xj),
                                                            n(a.chzh),
                                                            n(a.yinlian),
                                                            n(a.yhq),
                                                            n(a.jck),
                                                            n(a.xsk),
                                                            n(a.qd),
                                                            n(a.ysje),
                                                            n(a.ssje),
                                                            n(a.dzje),
                                                            a.jckje.toString(2),
                                                            QuoteSql(a.qdr),
                                                            QuoteSql(a.cardbh),
                                                            QuoteSql(a.hybh),
                                                            QuoteSql(a.hyzjm),
                                                            QuoteSql(a.cardzjm),
                                                            QuoteSql(a.cardjsr),
                                                            QString::number(a.bs),
                                                            QuoteSql(a.jsr),
                                                            n(a.zhl)}
                                                    .join(QLatin1Char(','));
}

QString HeaderFieldList(const common::DataSet& tailItems)
{
    QStringList items;
    const int column = tailItems.fieldIndex(u"zhi");
    // A tail table without a zhi column gives an empty list, which HeaderRowSql turns into select
    // *.
    if (column < 0) return {};
    for (int r = 0; r < tailItems.recordCount(); ++r) {
        const QString item = tailItems.text(r, column).trimmed();
        if (!item.isEmpty()) items << item;
    }
    return items.join(QLatin1Char(','));
}

QString HeaderRowSql(const QString& fieldList, const QString& documentNumber)
{
    return QStringLiteral("select %1 from t_sale_hz where dh=%2")
        .arg(fieldList.isEmpty() ? QStringLiteral("*") : fieldList, QuoteSql(documentNumber));
}

QString PostedSaleText(const QString& documentNumber, const QString& amount, const QString& change)
{
    return QStringLiteral("结帐完成  单号：%1  金额：%2  找零：%3")
        .arg(documentNumber, amount.isEmpty() ? QStringLiteral("0") : amount,
             change.isEmpty() ? QStringLiteral("0") : change);
}

QString RemainingCountText(bool found, Money usesLeft)
{
    const QString text = QStringLiteral("剩余次数:");
    // truncated(0) drops the fraction, so 2.7 uses left shows as 2.
    return found ? text + usesLeft.truncated(0).toPlainString() : text;
}

}  // namespace client
