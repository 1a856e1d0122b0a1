#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "common/money.h"

namespace common {
class DataSet;
}

namespace client {

// Card states. Only an active card pays, is recharged or buys packages.
inline constexpr char kCardActive[] = "启用";
inline constexpr char kCardStopped[] = "停用";
inline constexpr char kCardLost[] = "挂失";
inline constexpr char kCardOnLeave[] = "请假";
inline constexpr char kCardCancelled[] = "注销";
QStringList CardStates();

// What the card register does to its current card.
enum class CardAction {
    Recharge,      // 会员卡充值(F2)
    Points,        // 会员卡加分(F5)
    WalletGift,    // 单卡赠送
    CountPackage,  // 购置限次卡(F8)
    TimePackage,   // 购置限时卡(F9)
    LossReport,    // 会员卡挂失(F10)
    CancelLoss,    // 会员卡解挂(F11)
    Reissue,       // 会员卡补卡
    Stop,          // 会员卡停用
    Enable,        // 会员卡启用(/)
    Transfer,      // 会员卡过户(*)
    Cancel,        // 卡注销
    Leave,         // 延时/请假
    CancelLeave,   // 取消请假
};

// The register's checks of a card in `state` with the leave flag `onLeave`, in the order it runs
// them: the message that refuses the action, or nothing when the action may go on.
std::optional<QString> CardActionRefusal(CardAction action, const QString& state, bool onLeave);

// The state a state command leaves (stop, enable, cancel); empty for other actions.
QString CardStateAfter(CardAction action);

// The state change of card `number` from the state and leave flag the register showed to `to`.
// It changes nothing when the card is no longer as shown (another counter changed it meanwhile).
QString CardStateChangeSql(const QString& number, const QString& shownState, bool shownOnLeave, const QString& to);

// Shown when a conditional change found the card changed.
inline constexpr char kCardChangedMeanwhile[] = "该卡状态已改变，请刷新后再试";

// The register's list statement and its searches.
inline constexpr char kCardListSql[] = "select * from V_card_gl where state<>'注销'";
enum class CardSearchKind { Number, Member, Name, Type, State };
// "select * from V_card_gl where " + the condition of the kind for `text` (a name is matched by
// its mnemonic code against the member mnemonic); an empty text lists every card.
QString CardSearchStatement(CardSearchKind kind, const QString& text);

// The register's commands an operator other than "admin" may use, from the names of the
// operator's permission rows: "增加" gives add and export, "修改" edit and import, "删除" delete.
enum class RegisterCommand { Add, Edit, Delete, Export, Import };
bool RegisterCommandAllowed(RegisterCommand command, const QStringList& permissions);
// An action button is allowed when its caption contains one of the (non-blank) names.
bool RegisterActionAllowed(const QString& caption, const QStringList& permissions);

// True when the referrer card is this card, or belongs to this card's member.
bool ReferrerIsSelf(const QString& cardNumber, const QString& memberCode, const QString& referrerNumber,
                    const QString& referrerMember);

// --- The register's list rows

// Reads card `number` from V_card_gl into `list`: a new row when `append`, otherwise the current
// row. False when the card is not there (any more). Failing: abandons after the message.
bool RefreshCardRow(common::DataSet& list, const QString& number, bool append);
// Adds `amount` to a money field of the current row (a display update after a posting).
void AddToCardRow(common::DataSet& list, const QString& field, common::Money amount);
// Sets a field of the current row.
void SetCardRowValue(common::DataSet& list, const QString& field, const QVariant& value);

}  // namespace client
