/*
 * Connects the card register to the windows it opens: the register itself, the card editor for a
 * new member, and the service dialogs, which are registered as factories by name. Each factory
 * reads the register's current row only when its window is opened, so a dialog serves whichever
 * card is selected at that moment.
 */
#include "client/cards/cardwindows.h"

#include "client/cards/tform_card_bf.h"
#include "client/cards/tform_card_edit.h"
#include "client/cards/tform_card_gh.h"
#include "client/cards/tform_card_gl.h"
#include "client/cards/tform_card_gs.h"
#include "client/cards/tform_card_pl.h"
#include "client/cards/tform_card_qxj.h"
#include "client/cards/tform_card_ysh.h"
#include "client/core/windowregistry.h"

namespace client {

namespace {

// The register's current card as the services need it; empty when opened elsewhere.
struct CurrentCard {
    QString bh, xxbh, state, endrq;
};

CurrentCard CurrentOf(QWidget* parent)
{
    auto* reg = qobject_cast<TForm_card_gl*>(parent);
    // When the parent is not the register, or the register has no current row (recNo 0), no card
    // is passed and every field is an empty string.
    if (!reg || reg->cards().recNo() == 0) return {};
    const common::DataSet& row = reg->cards();
    return {row.text(u"bh").trimmed(), row.text(u"xxbh").trimmed(), row.text(u"state").trimmed(),
            row.text(u"endrq").trimmed()};
}

}  // namespace

QDialog* CreateCardRegisterWindow(QWidget* parent)
{
    return new TForm_card_gl(parent);
}

void IssueCardForMember(QWidget* parent, const QString& memberCode)
{
    // Created on the stack and run with exec, so the call returns only after the editor closes.
    TForm_card_edit editor(7, nullptr, parent, memberCode);
    editor.exec();
}

void RegisterCardServiceWindows()
{
    auto name = [](const char* n) { return QString::fromUtf8(n); };
    const auto gs = [](CardGsMode mode) {
        return [mode](QWidget* parent) -> QDialog* { return new TForm_card_gs(mode, CurrentOf(parent).bh, parent); };
    };
    RegisterWindow(name(windownames::kCardLoss), gs(CardGsMode::LossReport));
    RegisterWindow(name(windownames::kCardCancelLoss), gs(CardGsMode::CancelLoss));
    RegisterWindow(name(windownames::kCardPassword), gs(CardGsMode::ChangePassword));
    RegisterWindow(name(windownames::kCardReissue),
                   [](QWidget* parent) { return new TForm_card_bf(CurrentOf(parent).bh, parent); });
    RegisterWindow(name(windownames::kCardTransfer), [](QWidget* parent) {
        const CurrentCard c = CurrentOf(parent);
        return new TForm_card_gh(c.bh, c.xxbh, parent);
    });
    RegisterWindow(name(windownames::kCardLeave), [](QWidget* parent) {
        const CurrentCard c = CurrentOf(parent);
        // The leave flag given to the dialog is true whenever the row's endrq is non-empty.
        return new TForm_card_ysh(c.bh, c.xxbh, c.state, !c.endrq.isEmpty(), parent);
    });
    RegisterWindow(name(windownames::kCardBatchIssue), [](QWidget* parent) { return new TForm_card_pl(parent); });
    RegisterWindow(name(windownames::kCardWithdrawal),
                   [](QWidget* parent) { return new TForm_card_qxj(CurrentOf(parent).bh, parent); });
}

}  // namespace client
