/*
 * Pure arithmetic for sale lines: rounding modes from the parameters, a line's discount rate and
 * amount, the panel totals, the change and the next line number.
 */
#include "client/checkout/salecalc.h"

#include <algorithm>

namespace client {

using common::Money;
using common::Rounding;

QString LineKindName(LineKind kind)
{
    switch (kind) {
        case LineKind::Normal:
            return QStringLiteral("正常消费");
        case LineKind::LimitedCount:
            return QStringLiteral("计次卡消费");
        case LineKind::LimitedTime:
            return QStringLiteral("限时卡消费");
        case LineKind::Wallet:
            return QStringLiteral("电子钱包");
    }
    return {};
}

Rounding RoundingSettings::lineMode() const
{
    return common::CounterRounding(truncate, position);
}

Rounding RoundingSettings::swipeMode() const
{
    return truncate ? Rounding::Truncate : Rounding::Tenths;
}

Money DiscountRate(const DiscountInput& in)
{
    if (!in.cardIdentified || in.walletLineUndiscounted) return 1;
    const bool goodsRateSet = !in.goodsLowestRate.isZero();
    if (!in.cardDiscountOn) return goodsRateSet ? in.goodsLowestRate : Money(1);
    Money r = in.cardRate > Money() ? in.cardRate : Money(1);
    // Example: card rate 0.8 with goods lowest 0.9 gives 0.9; a card rate of 0 becomes 1, and a
    // goods rate of 0.9 leaves that 1.
    if (goodsRateSet && in.goodsLowestRate > r) r = in.goodsLowestRate;
    return r;
}

Money LineAmount(Money price, Money rate, Money quantity, Rounding mode)
{
    // The product is rounded once, at the end, with no intermediate rounding.
    return (price * rate * quantity).apply(mode);
}

SaleTotals ComputeTotals(const QList<LineFigures>& lines, Rounding receivableMode)
{
    SaleTotals t;
    Money payable;
    for (const LineFigures& l : lines) {
        switch (l.kind) {
            case LineKind::Normal:
                payable += l.amount;
                break;
            case LineKind::Wallet:
                payable += l.amount;
                t.walletAmount += l.amount;
                break;
            // Limited-count and limited-time lines stay out of the receivable; only their own
            // totals grow.
            case LineKind::LimitedCount:
                t.countQuantity += l.quantity;
                t.countLineAmount += l.amount;
                break;
            case LineKind::LimitedTime:
                t.timeAmount += l.amount;
                break;
        }
    }
    t.receivable = payable.apply(receivableMode);
    // A negative receivable resets every figure to zero, the wallet and count totals included.
    if (t.receivable.isNegative()) {
        t = SaleTotals{};
        t.cleared = true;
    }
    return t;
}

Money ComputeChange(const PaymentFigures& p)
{
    const Money e = p.receivable - (p.unionPay + p.storedValue + p.coupon + p.signedBill + p.wallet);
    // Example: receivable 100, UnionPay 30 and cash 80 give e 70 and change 10; if the other
    // payments reach 110, e is −10 and is returned as the change.
    const Money change = e > Money() ? p.cash - e : e;
    return change.rounded(1);
}

int NextLineId(const QList<int>& ids)
{
    return ids.isEmpty() ? 1 : *std::max_element(ids.begin(), ids.end()) + 1;
}

}  // namespace client
