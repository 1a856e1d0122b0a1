#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "client/cards/rechargerules.h"
#include "common/cardnumbers.h"
#include "common/money.h"

namespace common {
class DataSet;
}

namespace client {

// The texts, checks and calls of the card service dialogs, without widgets. Every value typed by
// the operator reaches a command text through common::QuoteSql or as a checked number.

// The card log row: `text` in both `czjl` and `flag` ("挂失", "解挂", "修改密码", "请假", "延时").
QString CardLogSql(const QString& card, const QString& operatorName, const QString& text);

// Whether a procedure's answer (its `result`) is a success: a row whose result is not "0".
bool ProcedureSucceeded(const common::DataSet& answer);

// --- Loss report, its cancellation, password change (TForm_card_gs)

enum class CardGsMode { LossReport = 1, CancelLoss = 2, ChangePassword = 3 };
QString CardGsCaption(CardGsMode mode);
// The state the card must have ("启用" for a loss report, "挂失" for its cancellation) and the
// refusal when it has not; nothing for the password change.
std::optional<QString> CardGsStateRefusal(CardGsMode mode, const QString& state);
// The state change, only while the card is still as checked (the loss report also only while it
// is not on leave); the register shows "该卡状态已改变" when it changed nothing.
QString CardGsStateSql(CardGsMode mode, const QString& card);
// The new password's digest for the card ("" when the new password is blank: no password).
QString CardPasswordChangeSql(const QString& card, const QString& newPassword);

// --- Procedure calls

// "yyyy-mm-dd 00:00" of today, as the reissue and transfer calls pass it.
QString ServiceDay();
QString ReissueCall(const QString& oldCard, const QString& newCard, const QString& operatorCode,
                    const QString& operatorName);
QString TransferCall(const QString& oldMember, const QString& card, const QString& newMember,
                     const QString& operatorCode, const QString& operatorName);

// Leave (kind 1) or extension (kind 2).
struct LeaveRequest {
    bool leave = true;
    bool card = false;
    bool countGoods = false;
    bool timeGoods = false;
    QString days;
};
// "天数不能为空！", "会员卡、会员卡限次商品、会员卡限时商品必须选择一个!" and a day count that is
// no whole number from 1 to 36500 ("天数必须是1到36500之间的整数！"); the days as a number when
// they pass.
std::optional<Refusal> CheckLeave(const LeaveRequest& request, int* days);
QString LeaveCall(const LeaveRequest& request, int days, const QString& card, const QString& member);

// --- Batch issue (TForm_card_pl)

struct BatchIssueInput {
    common::BatchNumbering numbering;
    bool skipTicked = false;
    QString amount;  // "充值金额："
    QString type;
    QString salesperson;  // the code
    bool active = false;
    QString paymentMethod;
    QString received;  // "实收金额："
};
// The window's checks in order (no type, empty skip list, the numbering, payment method and
// received amount when enabled, the amounts); the amounts when they pass.
std::optional<Refusal> CheckBatchIssue(const BatchIssueInput& input, common::Money* amount, common::Money* received);
QString BatchIssueCall(const BatchIssueInput& input, common::Money amount, common::Money received,
                       const QString& branch, const QString& operatorCode);
// The statement listing the cards of the batch's range that exist already (the range's numbers
// sort between its first and last number; the caller keeps those the batch would issue).
QString ExistingBatchNumbersSql(const QStringList& numbers);

// --- Cash withdrawal (TForm_card_qxj)

// Empty amount: "取款金额不能为空"; not above 0 or not whole cents: the amount's own refusal;
// above the shown card amount: "取款金额不能大于卡余额！".
std::optional<Refusal> CheckWithdrawal(const QString& amountText, common::Money shownBalance, common::Money* amount);
QString WithdrawalCall(const QString& card, common::Money amount, const QString& operatorCode, const QString& branch);
// The slip "取 款 单": card number, operator name, amount and branch.
VoucherTexts WithdrawalSlip(const QString& card, const QString& operatorName, common::Money amount,
                            const QString& branch);

}  // namespace client
