/*
 * Validates the money and point values typed into the recharge, points and wallet-gift dialogs,
 * and builds their statements and slips. Every amount field goes through parseAmount; CheckAmount
 * and the dedicated checks turn its problem kinds into Refusals worded for their field. The
 * recharge check parses both of its fields before it applies the recharge limit. Statements take
 * typed text through QuoteSql and numbers as plain strings of already parsed Money.
 */
#include "client/cards/rechargerules.h"

#include <QWidget>

#include "client/core/sqlvalues.h"
#include "common/dialogs.h"
#include "common/quoting.h"

namespace client {
namespace {

using common::Money;
using common::QuoteSql;

// The recharge ceiling, applied by CheckRecharge on top of the shared typed maximum.
const Money kRechargeLimit = Money(100000);

// An amount typed into a field that takes no negative values. Nothing for an empty text;
// `negative` for a minus anywhere or a negative number, `bad` for the rest that is no number.
// An amount is whole cents and within the typed bound: the database stores exactly what the
// operator confirmed, never a rounded neighbour.
enum class AmountProblem { None, Empty, Negative, NotANumber, Decimals, TooLarge };

AmountProblem parseAmount(const QString& text, Money* value)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return AmountProblem::Empty;
    // The minus test comes before parsing, so any text with a minus, even 1-2, is reported as
    // negative rather than as no number.
    if (t.contains(QLatin1Char('-'))) return AmountProblem::Negative;
    const auto parsed = Money::parse(t);
    if (!parsed) return AmountProblem::NotANumber;
    // A value with more than two decimals, such as 1.005, is refused instead of rounded.
    if (!parsed->isWholeCents()) return AmountProblem::Decimals;
    if (*parsed > common::kMaxTypedAmount) return AmountProblem::TooLarge;
    *value = *parsed;
    return AmountProblem::None;
}

// The limit message is built once, from the shared maximum shown with two decimals.
const QString kTooLarge = QStringLiteral("不能大于") + common::kMaxTypedAmount.toString(2);

}  // namespace

std::optional<Refusal> CheckAmount(const QString& text, const QString& label, const QString& field, Money* amount)
{
    Money value;
    switch (parseAmount(text, &value)) {
        case AmountProblem::Empty:
            // The label begins each message; for example, 取款金额 gives 取款金额不能为空！.
            return Refusal{label + QStringLiteral("不能为空！"), field};
        case AmountProblem::Negative:
            return Refusal{label + QStringLiteral("不能为负"), field};
        case AmountProblem::NotANumber:
            return Refusal{label + QStringLiteral("必须输入数字"), field};
        case AmountProblem::Decimals:
            return Refusal{label + QStringLiteral("最多两位小数"), field};
        case AmountProblem::TooLarge:
            return Refusal{label + kTooLarge, field};
        case AmountProblem::None:
            break;
    }
    if (amount) *amount = value;
    return std::nullopt;
}

QString RecordTime(const QDateTime& now)
{
    // Keeps the minutes and sets the seconds to 00.
    return now.toString(QStringLiteral("yyyy-MM-dd HH:mm")) + QStringLiteral(":00");
}

// --- Recharge

Money RechargeRatio(bool conversionOn, const QString& ratioText)
{
    // A ratio that is turned off, unparsable, zero or negative falls back to 1, which leaves the
    // amount unconverted.
    if (!conversionOn) return Money(1);
    const auto ratio = Money::parse(ratioText.trimmed());
    if (!ratio || *ratio <= Money(0)) return Money(1);
    return *ratio;
}

Money ConvertedAmount(Money amount, Money ratio)
{
    // Rounded to cents; for example, 100 at ratio 0.95 gives 95.
    return (amount * ratio).rounded(2);
}

std::optional<QString> ConvertedAmountText(const QString& amountText, Money ratio)
{
    const auto amount = Money::parse(amountText.trimmed());
    if (!amount) return std::nullopt;
    // Returns nothing for text that is no number; otherwise the amount is rounded to cents before
    // it is converted.
    return ConvertedAmount(amount->rounded(2), ratio).toPlainString();
}

std::optional<Refusal> CheckRecharge(const RechargeInput& input, RechargeAmounts* amounts)
{
    const QString amountField = QStringLiteral("je_Edit");
    const QString convertedField = QStringLiteral("zhdje_Edit");
    // Printing and previewing at once is refused before either amount is read, with no field to
    // focus.
    if (input.print && input.preview) return Refusal{QStringLiteral("打印和预览不能同时选！"), QString()};
    Money amount;
    switch (parseAmount(input.amount, &amount)) {
        case AmountProblem::Empty:
            return Refusal{QStringLiteral("充值金额不能为空！"), amountField};
        case AmountProblem::Negative:
            return Refusal{QStringLiteral("充值金额不能为负"), amountField};
        case AmountProblem::NotANumber:
            return Refusal{QStringLiteral("充值金额必须输入数字"), amountField};
        case AmountProblem::Decimals:
            return Refusal{QStringLiteral("充值金额最多两位小数"), amountField};
        case AmountProblem::TooLarge:
            return Refusal{QStringLiteral("充值金额不能大于10万"), amountField};
        case AmountProblem::None:
            break;
    }
    Money converted;
    switch (parseAmount(input.converted, &converted)) {
        case AmountProblem::Empty:
            return Refusal{QStringLiteral("折对金额不能为空！"), convertedField};
        case AmountProblem::Negative:
            return Refusal{QStringLiteral("折对金额不能为负"), convertedField};
        case AmountProblem::NotANumber:
            return Refusal{QStringLiteral("折对金额必须输入数字"), convertedField};
        case AmountProblem::Decimals:
            return Refusal{QStringLiteral("折对金额最多两位小数"), convertedField};
        case AmountProblem::TooLarge:
            return Refusal{QStringLiteral("折对金额") + kTooLarge, convertedField};
        case AmountProblem::None:
            break;
    }
    // Runs only after both fields parse, so a bad converted amount is reported before an
    // over-limit recharge; amounts at or above 100000 are refused.
    if (amount >= kRechargeLimit) return Refusal{QStringLiteral("充值金额不能大于10万"), amountField};
    if (amounts) *amounts = {amount, converted};
    return std::nullopt;
}

VoucherTexts RechargeSlip(const RechargeSlipData& data, bool preview)
{
    VoucherTexts slip;
    // Values and labels pair by index and are padded to 13 entries, with the title in the last
    // label. Only the preview puts a colon after the branch label.
    slip.values = QStringList{data.card,          data.operatorName,          data.amount.toString(2),
                              data.paymentMethod, data.converted.toString(2), data.ratio.toPlainString(),
                              data.branch};
    slip.labels = QStringList{QStringLiteral("会员卡号："),
                              QStringLiteral("收 银 员："),
                              QStringLiteral("充值金额："),
                              QStringLiteral("付款方式："),
                              QStringLiteral("折对金额："),
                              QStringLiteral("折对比例："),
                              preview ? QStringLiteral("分支机构：") : QStringLiteral("分支机构")};
    while (slip.values.size() < 13) slip.values << QString();
    while (slip.labels.size() < 13) slip.labels << QString();
    slip.labels[12] = QStringLiteral("充 值 单");
    return slip;
}

// --- Manual points

std::optional<Refusal> CheckPoints(const QString& text, Money* points)
{
    const QString field = QStringLiteral("jf_Edit");
    if (text.trimmed().isEmpty()) return Refusal{QStringLiteral("分值不能为空！"), field};
    // Points do not go through parseAmount, so there is no negative check here; CheckPointsBalance
    // covers a deduction. Text that CanonicalInteger or the parse rejects is refused as not whole.
    const auto canonical = CanonicalInteger(text);
    const auto value = canonical ? Money::parse(*canonical) : std::nullopt;
    if (!value) return Refusal{QStringLiteral("分值必须是整数！"), field};
    if (points) *points = *value;
    return std::nullopt;
}

std::optional<Refusal> CheckPointsBalance(Money current, Money points)
{
    // A deduction may bring the balance to zero but not below: with 10 current points, -10 passes
    // and -15 is refused.
    if (current + points < Money(0))
        return Refusal{QStringLiteral("当前积分不足，不能减分！"), QStringLiteral("jf_Edit")};
    return std::nullopt;
}

QString PointsSql(const QString& card, Money points, const QString& branch, const QString& operatorCode,
                  const QString& operatorName, const QString& time)
{
    const QString value = points.toPlainString();
    // Two statements in one text, the points row and the card log entry. They share the card in
    // %1, and the log records the points value after its label.
    return QStringLiteral(
               "insert into t_jjf (bh,jf,gsbh,czy,rq) values (%1,%2,%3,%4,%5);"
               "insert into t_card_jl (bh,mch,czjl,rq,flag) values (%1,%6,%7,getdate(),'加分')")
        .arg(QuoteSql(card), value, QuoteSql(branch), QuoteSql(operatorCode), QuoteSql(time), QuoteSql(operatorName),
             QuoteSql(QStringLiteral("会员卡卡加分：") + value));
}

// --- Wallet gift

std::optional<Refusal> CheckWalletAmount(const QString& text, Money* amount)
{
    const QString field = QStringLiteral("je_Edit");
    Money value;
    switch (parseAmount(text, &value)) {
        case AmountProblem::Empty:
            return Refusal{QStringLiteral("赠送金额不能为空！"), field};
        case AmountProblem::Negative:
            return Refusal{QStringLiteral("赠送金额不能为负"), field};
        case AmountProblem::NotANumber:
            return Refusal{QStringLiteral("赠送金额必须输入数字"), field};
        case AmountProblem::Decimals:
            return Refusal{QStringLiteral("赠送金额最多两位小数"), field};
        case AmountProblem::TooLarge:
            return Refusal{QStringLiteral("赠送金额") + kTooLarge, field};
        case AmountProblem::None:
            break;
    }
    // parseAmount accepts 0, so a zero gift is refused here.
    if (value.isZero()) return Refusal{QStringLiteral("赠送金额必须大于零"), field};
    if (amount) *amount = value;
    return std::nullopt;
}

QString WalletGiftSql(const QString& card, Money amount, const QString& branch, const QString& operatorCode,
                      const QString& time)
{
    // The amount goes in unquoted, as its plain string.
    return QStringLiteral("insert into t_dzqb (bh,je,gsbh,czy,rq) values (%1,%2,%3,%4,%5)")
        .arg(QuoteSql(card), amount.toPlainString(), QuoteSql(branch), QuoteSql(operatorCode), QuoteSql(time));
}

QString WalletGoodsWhere(const WalletCounter& counter)
{
    // Rows of the temporary goods table belong to one card and one operator, so the updates and
    // deletes below touch only that pair's rows.
    return QStringLiteral("bh=%1 and czy=%2").arg(QuoteSql(counter.card), QuoteSql(counter.czy));
}

QString WalletGoodsInsertSql(const WalletCounter& counter, const QString& code, const QString& name,
                             const QString& branch)
{
    return QStringLiteral("insert into t_dzqb_sp_tmp (bh,spbh,mch,gsbh,czy) values (%1,%2,%3,%4,%5)")
        .arg(QuoteSql(counter.card), QuoteSql(code), QuoteSql(name), QuoteSql(branch), QuoteSql(counter.czy));
}

QString WalletGoodsUpdateSql(const WalletCounter& counter, const QString& oldCode, const QString& code,
                             const QString& name)
{
    // The old code selects the row, so a changed code replaces the row rather than adding one.
    return QStringLiteral("update t_dzqb_sp_tmp set spbh=%1,mch=%2 where %3 and spbh=%4")
        .arg(QuoteSql(code), QuoteSql(name), WalletGoodsWhere(counter), QuoteSql(oldCode));
}

QString WalletGoodsDeleteSql(const WalletCounter& counter, const QString& code)
{
    return QStringLiteral("delete from t_dzqb_sp_tmp where %1 and spbh=%2")
        .arg(WalletGoodsWhere(counter), QuoteSql(code));
}

}  // namespace client
