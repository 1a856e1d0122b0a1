/*
 * Decides card actions for the client from a card's state and leave flag, and builds the SQL and
 * dataset updates that follow. CardActionRefusal returns the message that blocks an action, or
 * nothing. CardStateAfter gives the state that Stop, Enable and Cancel lead to, and
 * CardStateChangeSql writes it only if the row still shows what the user saw. CardSearchStatement
 * builds queries on V_card_gl, two checks match permission names, and RefreshCardRow, AddToCardRow
 * and SetCardRowValue bring a loaded card list in line after a change.
 */
#include "client/cards/cardrules.h"

#include "client/core/pinyin.h"
#include "client/core/remotecommands.h"
#include "common/dataset.h"
#include "common/quoting.h"
#include "common/searchgrams.h"

namespace client {

namespace {

QString state(const char* name)
{
    return QString::fromUtf8(name);
}

const QString kNotActive = QStringLiteral("该卡没有启用");
const QString kOnLeave = QStringLiteral("该卡处于请假状态");

}  // namespace

QStringList CardStates()
{
    // Returns all five states, in this order, built from the state name constants.
    return {state(kCardActive), state(kCardStopped), state(kCardLost), state(kCardOnLeave), state(kCardCancelled)};
}

std::optional<QString> CardActionRefusal(CardAction action, const QString& cardState, bool onLeave)
{
    // States compare as exact strings, so a stored state with stray spaces counts as neither
    // active nor lost.
    const bool active = cardState == state(kCardActive);
    const bool lost = cardState == state(kCardLost);
    // The order of checks decides the message when both fail: a stopped card on leave is told it
    // is not active for Recharge but that it is on leave for Points. std::nullopt means the action
    // may go ahead.
    switch (action) {
        case CardAction::Recharge:
        case CardAction::WalletGift:
        case CardAction::CountPackage:
        case CardAction::TimePackage:
            if (!active) return kNotActive;
            if (onLeave) return kOnLeave;
            break;
        case CardAction::Points:
            if (onLeave) return kOnLeave;
            if (!active) return kNotActive;
            break;
        case CardAction::LossReport:
        case CardAction::Transfer:
            if (!active) return kNotActive;
            break;
        case CardAction::CancelLoss:
            if (!lost) return QStringLiteral("该卡没有挂失,不能解挂！");
            break;
        case CardAction::Reissue:
            // Reissue is allowed from both the active and the lost state.
            if (!active && !lost) return QStringLiteral("该卡不能补卡");
            break;
        case CardAction::Stop:
            if (!active) return QStringLiteral("该卡已经停用");
            if (onLeave) return QStringLiteral("该卡处于请假状态，请进行取消请假操作");
            break;
        case CardAction::Enable:
            if (cardState != state(kCardStopped)) return QStringLiteral("该卡没有停用");
            if (onLeave) return kOnLeave;
            break;
        case CardAction::Cancel:
            if (!lost) return QStringLiteral("该卡没有挂失,不能注销！");
            break;
        case CardAction::Leave:
            if (onLeave) return kOnLeave;
            break;
        case CardAction::CancelLeave:
            if (!onLeave) return QStringLiteral("该卡没有请假");
            break;
    }
    return std::nullopt;
}

QString CardStateAfter(CardAction action)
{
    switch (action) {
        case CardAction::Stop:
            return state(kCardStopped);
        case CardAction::Enable:
            return state(kCardActive);
        case CardAction::Cancel:
            return state(kCardCancelled);
        default:
            // Every other action returns an empty string.
            return {};
    }
}

QString CardStateChangeSql(const QString& number, const QString& shownState, bool shownOnLeave, const QString& to)
{
    // The where clause also matches the state and leave flag the user was shown, so if the card
    // has changed in between, the update matches no row and nothing is overwritten.
    return QStringLiteral("update s_card set state=%1 where bh=%2 and state=%3 and qjflag=%4")
        .arg(common::QuoteSql(to), common::QuoteSql(number), common::QuoteSql(shownState), shownOnLeave ? "1" : "0");
}

QString CardSearchStatement(CardSearchKind kind, const QString& text)
{
    const QString base = QStringLiteral("select * from V_card_gl ");
    // Empty search text returns the view unfiltered.
    if (text.isEmpty()) return base;
    QString condition;
    switch (kind) {
        case CardSearchKind::Number:
            condition = QStringLiteral("bh=") + common::QuoteSql(text);
            break;
        case CardSearchKind::Member:
            condition = QStringLiteral("xxbh=") + common::QuoteSql(text);
            break;
        case CardSearchKind::Name: {
            // The cards holding the initials' grams first (docs/scale.md), then the comparison.
            const QString initials = PinyinInitials(text);
            const QString grams =
                common::SearchGramCondition(QStringLiteral("bh"), QStringLiteral("t_search_card"), initials);
            condition = (grams.isEmpty() ? QString() : grams + QStringLiteral(" and ")) + QStringLiteral("hyzjm like ") +
                        common::QuoteSql(QLatin1Char('%') + initials + QLatin1Char('%'));
            break;
        }
        case CardSearchKind::Type:
            condition = QStringLiteral("type=") + common::QuoteSql(text);
            break;
        case CardSearchKind::State:
            condition = QStringLiteral("state=") + common::QuoteSql(text);
            break;
    }
    return base + QStringLiteral("where ") + condition;
}

bool RegisterCommandAllowed(RegisterCommand command, const QStringList& permissions)
{
    auto has = [&](const char* name) { return permissions.contains(QString::fromUtf8(name)); };
    switch (command) {
        case RegisterCommand::Add:
        case RegisterCommand::Export:
            // Export needs the same permission as Add, and Import the same as Edit.
            return has("增加");
        case RegisterCommand::Edit:
        case RegisterCommand::Import:
            return has("修改");
        case RegisterCommand::Delete:
            return has("删除");
    }
    // Reached only for a value outside the enum, which grants nothing.
    return false;
}

bool RegisterActionAllowed(const QString& caption, const QStringList& permissions)
{
    for (const QString& name : permissions) {
        // A blank name is contained in every caption: it grants nothing.
        const QString trimmed = name.trimmed();
        // A permission grants the action when its trimmed name appears anywhere in the caption.
        if (!trimmed.isEmpty() && caption.contains(trimmed)) return true;
    }
    return false;
}

bool ReferrerIsSelf(const QString& cardNumber, const QString& memberCode, const QString& referrerNumber,
                    const QString& referrerMember)
{
    // Equal card numbers after trimming count as self-reference, whatever the member codes are.
    if (referrerNumber.trimmed() == cardNumber.trimmed()) return true;
    // Two cards without a member are not the same person.
    return !memberCode.trimmed().isEmpty() && referrerMember.trimmed() == memberCode.trimmed();
}

bool RefreshCardRow(common::DataSet& list, const QString& number, bool append)
{
    common::DataSet row;
    OpenQuery(QStringLiteral("select * from V_card_gl where bh=") + common::QuoteSql(number), row);
    // Returns false when the card is no longer in the view or the list is not open, and the list
    // is left unchanged.
    if (row.isEmpty() || !list.isOpen()) return false;
    if (append) {
        list.append();
    } else if (!list.edit()) {
        return false;
    }
    // Only fields present in both the view row and the list are copied, so a list with fewer
    // columns still refreshes.
    for (const common::FieldDef& field : row.fields())
        if (list.fieldIndex(field.name) >= 0) list.setValue(field.name, row.value(field.name));
    list.post();
    return true;
}

void AddToCardRow(common::DataSet& list, const QString& field, common::Money amount)
{
    // Adds to the row's current money value and stores the sum as plain text; the change is
    // dropped without notice if the row cannot be edited.
    SetCardRowValue(list, field, (list.money(field) + amount).toPlainString());
}

void SetCardRowValue(common::DataSet& list, const QString& field, const QVariant& value)
{
    // Does nothing, and reports nothing, when the list cannot enter edit mode.
    if (!list.edit()) return;
    list.setValue(field, value);
    list.post();
}

}  // namespace client
