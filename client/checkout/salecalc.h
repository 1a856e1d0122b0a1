#pragma once

#include <QList>
#include <QString>

#include "common/money.h"

namespace client {

// The computations of a sale's lines and totals, without widgets or server. All amounts are
// common::Money; nothing goes through double.

// Kinds of sale line, as stored in t_sale_mx_tmp.flag and shown by the sales reports.
enum class LineKind {
    Normal = 0,        // "正常消费"
    LimitedCount = 1,  // "计次卡消费": paid by a limited-count package, counts only
    LimitedTime = 2,   // "限时卡消费": paid by a limited-time entitlement
    Wallet = 3,        // "电子钱包": paid from the electronic wallet
};
QString LineKindName(LineKind kind);

// The rounding switches of the parameters: 12 truncate, 36 the rounding position ("个位" or
// "十分位").
struct RoundingSettings {
    bool truncate = false;
    QString position;

    // A line's amount: truncate; else whole numbers when a position other than "十分位" is set;
    // else one decimal.
    common::Rounding lineMode() const;
    // The receivable computed from the lines: the same rule as a line.
    common::Rounding receivableMode() const { return lineMode(); }
    // Lines of the quick swipe (packages used today): truncate, else one decimal.
    common::Rounding swipeMode() const;
};

// The discount rate r of a new line, a multiplier (1 = none).
//  - no card identified: 1;
//  - a wallet line while wallet amounts are not discounted: 1;
//  - the card's discount switch on: the card type's rate, raised to the goods' lowest rate when
//    that is set (not 0) and higher, so no line is discounted deeper than its goods allows;
//  - the switch off: the goods' lowest rate when set, else 1.
// A card type without a rate (0 or less) counts as no discount.
struct DiscountInput {
    bool cardIdentified = false;
    bool walletLineUndiscounted = false;
    common::Money cardRate = 1;
    bool cardDiscountOn = true;
    common::Money goodsLowestRate;  // 0: none
};
common::Money DiscountRate(const DiscountInput& in);

// dj × r × sl, rounded by `mode`.
common::Money LineAmount(common::Money price, common::Money rate, common::Money quantity, common::Rounding mode);

// What the totals need of one line.
struct LineFigures {
    LineKind kind = LineKind::Normal;
    common::Money quantity;
    common::Money amount;
};

// The running totals of the payment panel, all from the lines.
struct SaleTotals {
    common::Money receivable;       // 应收金额: normal and wallet lines, rounded
    common::Money countQuantity;    // 计次卡: the quantities of limited-count lines
    common::Money timeAmount;       // 限时卡: the amounts of limited-time lines
    common::Money walletAmount;     // 电子钱包: the amounts of wallet lines
    common::Money countLineAmount;  // the amounts of limited-count lines (passed to posting)
    // A sale whose receivable came out below zero (negative quantities): every figure shows 0.
    bool cleared = false;
};
SaleTotals ComputeTotals(const QList<LineFigures>& lines, common::Rounding receivableMode);

// The payment fields that the change depends on.
struct PaymentFigures {
    common::Money receivable;
    common::Money cash;
    common::Money unionPay;
    common::Money storedValue;
    common::Money coupon;
    common::Money signedBill;
    common::Money wallet;
};
// The change: e = receivable − (UnionPay + stored value + coupon + signed + wallet); cash − e
// when e > 0, else e; one decimal. Only cash gives change; a negative change means the payment
// does not fit the receivable.
common::Money ComputeChange(const PaymentFigures& p);

// The number of a new line: one more than the largest among the lines (1 for none).
int NextLineId(const QList<int>& ids);

}  // namespace client
