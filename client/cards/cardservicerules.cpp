/*
 * Turns the operator's input for loss reports, password changes, reissue, transfer, leave, batch
 * issue and cash withdrawal into refusals or command texts. Each Check function runs its tests in
 * the dialog's order and returns the first Refusal, naming the field to focus. It writes parsed
 * values through its optional out pointers only when every test passes. The matching Call or Sql
 * function then builds the statement: typed text goes through QuoteSql, and numbers go in bare
 * only after a check has parsed them.
 */
#include "client/cards/cardservicerules.h"

#include <QDate>

#include "client/cards/cardrules.h"
#include "common/dataset.h"
#include "common/password.h"
#include "common/quoting.h"

namespace client {

using common::Money;
using common::QuoteSql;

namespace {

QString Flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

}  // namespace

QString CardLogSql(const QString& card, const QString& operatorName, const QString& text)
{
    // %3 appears twice, so the log text fills both czjl and flag.
    return QStringLiteral("insert into t_card_jl (bh,mch,czjl,rq,flag) values (%1,%2,%3,getdate(),%3)")
        .arg(QuoteSql(card), QuoteSql(operatorName), QuoteSql(text));
}

bool ProcedureSucceeded(const common::DataSet& answer)
{
    // An empty answer counts as failure; otherwise a trimmed result of 0 fails and any other text
    // succeeds.
    return !answer.isEmpty() && answer.text(u"result").trimmed() != QLatin1String("0");
}

QString CardGsCaption(CardGsMode mode)
{
    switch (mode) {
        case CardGsMode::LossReport:
            return QStringLiteral("会员卡挂失");
        case CardGsMode::CancelLoss:
            return QStringLiteral("会员卡解挂");
        case CardGsMode::ChangePassword:
            // Breaks out to the final return, which gives the password caption.
            break;
    }
    return QStringLiteral("修改卡密码");
}

std::optional<QString> CardGsStateRefusal(CardGsMode mode, const QString& state)
{
    if (mode == CardGsMode::LossReport && state != QString::fromUtf8(kCardActive))
        return QStringLiteral("该卡没有启用");
    if (mode == CardGsMode::CancelLoss && state != QString::fromUtf8(kCardLost))
        return QStringLiteral("该卡没有没有挂失");
    return std::nullopt;
}

QString CardGsStateSql(CardGsMode mode, const QString& card)
{
    // The where clause repeats the state checked in the dialog, so a card another counter changed
    // meanwhile is left alone and the update touches no row.
    if (mode == CardGsMode::LossReport)
        return QStringLiteral("update s_card set state='挂失' where bh=%1 and state='启用' and qjflag=0")
            .arg(QuoteSql(card));
    return QStringLiteral("update s_card set state='启用' where bh=%1 and state='挂失'").arg(QuoteSql(card));
}

QString CardPasswordChangeSql(const QString& card, const QString& newPassword)
{
    // A whitespace-only password is not digested; any other password is digested untrimmed, so its
    // spaces count.
    const QString digest = newPassword.trimmed().isEmpty() ? QString() : common::PasswordDigest(newPassword);
    return QStringLiteral("update s_card set mm=%1 where bh=%2").arg(QuoteSql(digest), QuoteSql(card));
}

QString ServiceDay()
{
    // Only the date comes from the clock; the time is always midnight.
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00");
}

QString ReissueCall(const QString& oldCard, const QString& newCard, const QString& operatorCode,
                    const QString& operatorName)
{
    return QStringLiteral("exec p_card_bf %1,%2,%3,%4,%5")
        .arg(QuoteSql(oldCard), QuoteSql(newCard), QuoteSql(ServiceDay()), QuoteSql(operatorCode),
             QuoteSql(operatorName));
}

QString TransferCall(const QString& oldMember, const QString& card, const QString& newMember,
                     const QString& operatorCode, const QString& operatorName)
{
    return QStringLiteral("exec p_card_gh %1,%2,%3,%4,%5,%6")
        .arg(QuoteSql(oldMember), QuoteSql(card), QuoteSql(newMember), QuoteSql(ServiceDay()), QuoteSql(operatorCode),
             QuoteSql(operatorName));
}

std::optional<Refusal> CheckLeave(const LeaveRequest& request, int* days)
{
    const QString field = QStringLiteral("ts_Edit");
    const QString text = request.days.trimmed();
    // The empty-days test runs before the choice test, so a form with neither filled in gets only
    // the days message.
    if (text.isEmpty()) return Refusal{QStringLiteral("天数不能为空！"), field};
    if (!request.card && !request.countGoods && !request.timeGoods)
        return Refusal{QStringLiteral("会员卡、会员卡限次商品、会员卡限时商品必须选择一个!"), QString()};
    bool ok = false;
    // toInt refuses text such as 1.5; 0 and 36501 parse but fail the range, while 1 and 36500
    // pass.
    const int value = text.toInt(&ok);
    if (!ok || value < 1 || value > 36500) return Refusal{QStringLiteral("天数必须是1到36500之间的整数！"), field};
    if (days) *days = value;
    return std::nullopt;
}

QString LeaveCall(const LeaveRequest& request, int days, const QString& card, const QString& member)
{
    // Kind 1 is leave and 2 is extension. The three choices go as 1 or 0, and the days go as a
    // bare number already bounded by CheckLeave.
    return QStringLiteral("exec p_card_ys %1,%2,%3,%4,%5,%6,%7")
        .arg(request.leave ? QStringLiteral("1") : QStringLiteral("2"), Flag(request.card), Flag(request.countGoods),
             Flag(request.timeGoods), QString::number(days), QuoteSql(card), QuoteSql(member));
}

std::optional<Refusal> CheckBatchIssue(const BatchIssueInput& input, Money* amount, Money* received)
{
    if (input.type.trimmed().isEmpty()) return Refusal{QStringLiteral("请选择卡类型"), QStringLiteral("type_ComboBox")};
    if (input.skipTicked && input.numbering.skip.trimmed().isEmpty())
        return Refusal{QStringLiteral("跳号不能为空！"), QStringLiteral("th_Edit")};
    if (const auto problem = common::BatchNumberingProblem(input.numbering))
        return Refusal{*problem, QStringLiteral("qsbh_Edit")};
    Money paid;
    if (input.active) {
        if (input.paymentMethod.trimmed().isEmpty())
            return Refusal{QStringLiteral("付款方式不能为空"), QStringLiteral("fkfsh_ComboBox")};
        if (input.received.trimmed().isEmpty())
            return Refusal{QStringLiteral("实收金额不能为空"), QStringLiteral("sjje_Edit")};
    }
    // An empty amount is 0; one that is only "." is empty.
    QString amountText = input.amount.trimmed();
    // Rewriting blank to 0 lets CheckAmount accept it instead of reporting it empty.
    if (amountText.isEmpty()) amountText = QStringLiteral("0");
    if (amountText == QLatin1String("."))
        return Refusal{QStringLiteral("充值金额不能为空！"), QStringLiteral("je_Edit")};
    Money preset;
    if (const auto refusal = CheckAmount(amountText, QStringLiteral("充值金额"), QStringLiteral("je_Edit"), &preset))
        return refusal;
    // The received amount is parsed only for active cards; otherwise paid, and so *received, stays
    // a default Money.
    if (input.active) {
        if (const auto refusal =
                CheckAmount(input.received, QStringLiteral("实收金额"), QStringLiteral("sjje_Edit"), &paid))
            return refusal;
    }
    if (amount) *amount = preset;
    if (received) *received = paid;
    return std::nullopt;
}

QString BatchIssueCall(const BatchIssueInput& input, Money amount, Money received, const QString& branch,
                       const QString& operatorCode)
{
    const common::BatchNumbering& n = input.numbering;
    // The nine-argument arg fills %1 to %9, and the second call then replaces the lowest
    // placeholders left, %10 to %14. For an inactive batch the payment method is sent empty and
    // the received amount as a default Money.
    return QStringLiteral("exec p_card_pl %1,%2,%3,%4,%5,%6,%7,%8,%9,%10,%11,%12,%13,%14")
        .arg(QuoteSql(n.prefix.trimmed()), QuoteSql(n.suffix.trimmed()), QuoteSql(n.start.trimmed()),
             QuoteSql(n.end.trimmed()), QuoteSql(input.skipTicked ? n.skip.trimmed() : QString()), Flag(n.tailOnly),
             amount.toPlainString(), QuoteSql(input.type.trimmed()), QuoteSql(input.salesperson.trimmed()))
        .arg(Flag(input.active), QuoteSql(input.active ? input.paymentMethod.trimmed() : QString()),
             (input.active ? received : Money()).toPlainString(), QuoteSql(branch), QuoteSql(operatorCode));
}

QString ExistingBatchNumbersSql(const QStringList& numbers)
{
    // An empty list still yields a statement, one that returns no rows.
    if (numbers.isEmpty()) return QStringLiteral("select bh from s_card where 1=0");
    // Takes the first and last entries as the range ends and the first entry's length as every
    // number's length. The length test keeps out text that sorts inside the range: for A001 to
    // A100, A0015 lies between them as a string but has five characters.
    return QStringLiteral("select bh from s_card where bh between %1 and %2 and length(bh)=%3 order by bh")
        .arg(QuoteSql(numbers.first()), QuoteSql(numbers.last()))
        .arg(numbers.first().size());
}

std::optional<Refusal> CheckWithdrawal(const QString& amountText, Money shownBalance, Money* amount)
{
    const QString field = QStringLiteral("je_Edit");
    if (amountText.trimmed().isEmpty()) return Refusal{QStringLiteral("取款金额不能为空"), field};
    Money value;
    if (const auto refusal = CheckAmount(amountText, QStringLiteral("取款金额"), field, &value)) return refusal;
    // CheckAmount accepts 0, so a zero withdrawal is refused here; an amount equal to the shown
    // balance passes.
    if (value.isZero()) return Refusal{QStringLiteral("取款金额必须大于零"), field};
    if (value > shownBalance) return Refusal{QStringLiteral("取款金额不能大于卡余额！"), field};
    if (amount) *amount = value;
    return std::nullopt;
}

QString WithdrawalCall(const QString& card, Money amount, const QString& operatorCode, const QString& branch)
{
    return QStringLiteral("exec p_card_qxj %1,%2,%3,%4")
        .arg(QuoteSql(card), amount.toPlainString(), QuoteSql(operatorCode), QuoteSql(branch));
}

VoucherTexts WithdrawalSlip(const QString& card, const QString& operatorName, Money amount, const QString& branch)
{
    VoucherTexts slip;
    // Values and labels pair by index. Both lists are padded to 13 entries, and the last label
    // slot carries the slip title.
    slip.values = QStringList{card, operatorName, amount.toString(2), branch};
    slip.labels = QStringList{QStringLiteral("会员卡号："), QStringLiteral("操 作 员："), QStringLiteral("取款金额："),
                              QStringLiteral("分支机构")};
    while (slip.values.size() < 13) slip.values << QString();
    while (slip.labels.size() < 13) slip.labels << QString();
    slip.labels[12] = QStringLiteral("取 款 单");
    return slip;
}

}  // namespace client
