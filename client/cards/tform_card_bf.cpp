/*
 * Reissues a card under a new number. The dialog takes the current number, the password and the
 * new number, and checks them against s_card. It then runs the reissue call on the server with the
 * operator from Sysinfo. m_newCard is set only after the server reports success, and writeCard
 * reads the new card's balance by that number, so writeCard depends on save having set it first.
 */
#include "client/cards/tform_card_bf.h"

#include <QLineEdit>

#include "client/cards/cardrules.h"
#include "client/cards/cardservicerules.h"
#include "client/cards/tform_card_kl.h"
#include "client/core/iccard.h"
#include "client/core/remotecommands.h"
#include "client/core/sysinfo.h"
#include "common/dataset.h"
#include "common/dialogs.h"
#include "common/quoting.h"

namespace client {

TForm_card_bf::TForm_card_bf(const QString& cardNumber, QWidget* parent)
    : CardServiceDialog(QStringLiteral("Form_card_bf"), QStringLiteral("会员补卡"), parent)
{
    m_bh = addField(QStringLiteral("bh_Edit"), QStringLiteral("卡  号："));
    m_bh->setText(cardNumber.trimmed());
    m_mm = addField(QStringLiteral("mm_Edit"), QStringLiteral("密  码："), FieldKind::Password);
    m_xbh = addField(QStringLiteral("xbh_Edit"), QStringLiteral("新卡号："));
    m_xbh->setMaxLength(30);
    finishLayout();
    // Focus starts on the password, because the card number arrives already filled in.
    m_mm->setFocus();
}

void TForm_card_bf::save()
{
    const QString number = m_bh->text().trimmed();
    common::DataSet row;
    OpenQuery(QStringLiteral("select bh,state,qjflag from s_card where bh=") + common::QuoteSql(number), row);
    const QString state = row.isEmpty() ? QString() : row.text(u"state").trimmed();
    // An empty query result leaves the state empty, and CardActionRefusal judges that empty state.
    if (CardActionRefusal(CardAction::Reissue, state, false)) Refuse(this, {QStringLiteral("该卡不能补卡"), {}});
    if (!CardPasswordMatches(number, m_mm->text())) Refuse(this, {QStringLiteral("密码不对！"), m_mm->objectName()});
    const QString newNumber = m_xbh->text().trimmed();
    if (newNumber.isEmpty()) Refuse(this, {QStringLiteral("新卡号不能为空！"), m_xbh->objectName()});
    // The new number must not already belong to any card row.
    if (CountWhere(QStringLiteral("s_card"), QStringLiteral("bh=") + common::QuoteSql(newNumber)) > 0)
        Refuse(this, {QStringLiteral("新卡号已经存在！"), m_xbh->objectName()});
    const bool ic = IcCardManagementOn();
    if (ic && !IcCardNumberFits(newNumber))
        Refuse(this, {QStringLiteral("卡号太长，IC卡写不下!"), m_xbh->objectName()});

    common::DataSet answer;
    OpenQuery(ReissueCall(number, newNumber, Sysinfo().czy, Sysinfo().czymch), answer);
    // A failed call closes the dialog as rejected and leaves m_newCard unset.
    if (!ProcedureSucceeded(answer)) {
        common::Dialogs::message(QStringLiteral("补卡失败，稍后再操作"));
        reject();
        return;
    }
    m_newCard = newNumber;
    // The reissue is done: a failing card write is shown, and the dialog still closes as done.
    if (ic) common::Guarded([this] { writeCard(); });
    succeed();
}

void TForm_card_bf::writeCard()
{
    // The old card holds nothing now: the new card gets the balance moved onto it.
    common::DataSet row;
    // Reads by m_newCard, so this must run after save has stored the new number.
    OpenQuery(QStringLiteral("select ye from s_card where bh=") + common::QuoteSql(m_newCard), row);
    WriteIcCard(m_newCard, row.text(u"ye"));
}

}  // namespace client
