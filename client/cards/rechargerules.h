#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

#include "client/core/refusal.h"
#include "common/money.h"

class QWidget;

namespace client {

// The checks and computations of the recharge, points and wallet dialogs, without widgets.


// The time the transaction rows record, to the minute ("yyyy-MM-dd HH:mm:00").
QString RecordTime(const QDateTime& now);

// A typed amount named `label` ("取款金额"): whole cents within common::kMaxTypedAmount, not
// negative. Refusals: label + "不能为空！", "不能为负", "必须输入数字", "最多两位小数", "不能大于…",
// with the focus on `field`.
std::optional<Refusal> CheckAmount(const QString& text, const QString& label, const QString& field,
                                   common::Money* amount);

// --- Recharge

// The conversion ratio: parameter 17 while parameter 16 is on; 1 when off, empty, not a number
// or not above zero.
common::Money RechargeRatio(bool conversionOn, const QString& ratioText);
// Amount × ratio, rounded to cents.
common::Money ConvertedAmount(common::Money amount, common::Money ratio);
// The converted amount shown while the amount is typed, in its shortest form; nothing (the
// field stays as it is) while the amount is empty or not a number.
std::optional<QString> ConvertedAmountText(const QString& amountText, common::Money ratio);

struct RechargeInput {
    QString amount;     // "充值金额："
    QString converted;  // "折对金额："
    bool print = false;
    bool preview = false;
};
struct RechargeAmounts {
    common::Money amount;
    common::Money converted;
};
// The save's checks in order; the amounts (rounded to cents) when they pass. 0 is accepted,
// 100000 or more is refused.
std::optional<Refusal> CheckRecharge(const RechargeInput& input, RechargeAmounts* amounts);

// The slip's thirteen values and labels (label 12 is the title "充 值 单"); the branch label
// has its colon only in the preview.
struct VoucherTexts {
    QStringList values;
    QStringList labels;
};
struct RechargeSlipData {
    QString card, operatorName, paymentMethod, branch;
    common::Money amount, converted, ratio;
};
VoucherTexts RechargeSlip(const RechargeSlipData& data, bool preview);

// --- Manual points

// Points must be a whole number, positive or negative.
std::optional<Refusal> CheckPoints(const QString& text, common::Money* points);
// Points taken off may not take the card's current points below zero.
std::optional<Refusal> CheckPointsBalance(common::Money current, common::Money points);
// The points row and the card log line, one command so that both are written or neither.
QString PointsSql(const QString& card, common::Money points, const QString& branch, const QString& operatorCode,
                  const QString& operatorName, const QString& time);

// --- Wallet gift

std::optional<Refusal> CheckWalletAmount(const QString& text, common::Money* amount);
QString WalletGiftSql(const QString& card, common::Money amount, const QString& branch, const QString& operatorCode,
                      const QString& time);
// The pending goods of a gift belong to the counter preparing it: the card and the operator, so
// two counters preparing gifts for one card keep their own choices. Keyed by goods code within.
struct WalletCounter {
    QString card;
    QString czy;
};
QString WalletGoodsWhere(const WalletCounter& counter);
QString WalletGoodsInsertSql(const WalletCounter& counter, const QString& code, const QString& name,
                             const QString& branch);
QString WalletGoodsUpdateSql(const WalletCounter& counter, const QString& oldCode, const QString& code,
                             const QString& name);
QString WalletGoodsDeleteSql(const WalletCounter& counter, const QString& code);

}  // namespace client
