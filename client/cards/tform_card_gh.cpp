/*
 * A dialog that passes a card to another member. The constructor shows the card number and the old
 * member code read-only, a password field, and a read-only button edit for the new member that
 * only the member lookup fills. save checks that the card exists, that the password matches and
 * that a new member was chosen. It then runs the transfer call on the server. If that call fails,
 * it shows a message and rejects the dialog; otherwise it keeps the answered name for
 * newMemberName and calls succeed.
 */
#include "client/cards/tform_card_gh.h"

#include <QLineEdit>

#include "client/cards/cardservicerules.h"
#include "client/cards/tform_card_kl.h"
#include "client/core/bindwidgets.h"
#include "client/core/inputhelpers.h"
#include "client/core/lookupwindow.h"
#include "client/core/remotecommands.h"
#include "client/core/sysinfo.h"
#include "common/dataset.h"
#include "common/dialogs.h"
#include "common/quoting.h"

namespace client {

TForm_card_gh::TForm_card_gh(const QString& cardNumber, const QString& memberCode, QWidget* parent)
    : CardServiceDialog(QStringLiteral("Form_card_gh"), QStringLiteral("会员卡过户"), parent)
{
    m_bh = addField(QStringLiteral("bh_Edit"), QStringLiteral("卡    号："), FieldKind::ReadOnly);
    m_bh->setText(cardNumber.trimmed());
    m_mm = addField(QStringLiteral("mm_Edit"), QStringLiteral("密    码："), FieldKind::Password);
    m_yhybh = addField(QStringLiteral("yhybh_Edit"), QStringLiteral("原会员号："), FieldKind::ReadOnly);
    m_yhybh->setText(memberCode.trimmed());
    m_xhybh = new ButtonEdit(this);
    m_xhybh->setObjectName(QStringLiteral("xhybh_ButtonEdit"));
    // Read-only, so the new member comes only through chooseMember or setNewMember in the
    // "code-name" form that save splits again.
    m_xhybh->setReadOnly(true);
    addRow(QStringLiteral("新会员号："), m_xhybh);
    connect(m_xhybh, &ButtonEdit::buttonClicked, this, common::Guard([this] { chooseMember(); }));
    finishLayout();
    m_mm->setFocus();
}

void TForm_card_gh::setNewMember(const QString& code, const QString& name)
{
    // For example, code " 0012 " and name " Li " give "0012-Li"; CodeBeforeDash in save takes
    // "0012" back out of it.
    m_xhybh->setText(code.trimmed() + QLatin1Char('-') + name.trimmed());
}

void TForm_card_gh::chooseMember()
{
    TForm_help help(this);
    help.setMode(kLookupMembers);
    // recNo() == 0 means the lookup has no current row, so cancelling or an empty result leaves
    // the field as it was.
    if (help.exec() != QDialog::Accepted || help.rows().recNo() == 0) return;
    setNewMember(help.rows().text(u"bh"), help.rows().text(u"mch"));
}

void TForm_card_gh::save()
{
    const QString number = m_bh->text().trimmed();
    if (CountWhere(QStringLiteral("s_card"), QStringLiteral("bh=") + common::QuoteSql(number)) == 0)
        Refuse(this, {QStringLiteral("该卡不存在！"), {}});
    if (!CardPasswordMatches(number, m_mm->text())) Refuse(this, {QStringLiteral("密码不对！"), m_mm->objectName()});
    // Only the code before the dash is sent; an unchosen field gives an empty code and is refused.
    const QString newMember = CodeBeforeDash(m_xhybh->text()).trimmed();
    if (newMember.isEmpty()) Refuse(this, {QStringLiteral("新会员号不能为空！"), m_xhybh->objectName()});
    common::DataSet answer;
    // The server gets the old member code, the card number, the new member code, and the
    // operator's code and name from Sysinfo.
    OpenQuery(TransferCall(m_yhybh->text().trimmed(), number, newMember, Sysinfo().czy, Sysinfo().czymch), answer);
    if (!ProcedureSucceeded(answer)) {
        common::Dialogs::message(QStringLiteral("操作失败,请稍候再试"));
        // On failure the dialog closes as rejected, so the caller sees no accepted transfer and
        // newMemberName stays empty.
        reject();
        return;
    }
    // The server's "result" column carries the new member's name.
    m_newName = answer.text(u"result").trimmed();
    succeed();
}

}  // namespace client
