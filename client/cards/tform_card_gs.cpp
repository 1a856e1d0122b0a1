/*
 * Serves one card in one of three modes: loss report, release, or password change. The constructor
 * adds the number and password fields, plus a new-password field only for a password change, and
 * puts the focus on the password when a number was passed in. save looks the card up and checks
 * its state for the mode. Unless the operator is admin, it also checks the password. It then
 * applies the change, writes a log line and keeps the number for card().
 */
#include "client/cards/tform_card_gs.h"

#include <QLineEdit>

#include "client/cards/cardrules.h"
#include "client/cards/tform_card_kl.h"
#include "client/core/remotecommands.h"
#include "client/core/sysinfo.h"
#include "common/dataset.h"
#include "common/quoting.h"

namespace client {

TForm_card_gs::TForm_card_gs(CardGsMode mode, const QString& cardNumber, QWidget* parent)
    : CardServiceDialog(QStringLiteral("Form_card_gs"), CardGsCaption(mode), parent), m_mode(mode)
{
    m_bh = addField(QStringLiteral("bh_Edit"), QStringLiteral("卡  号："));
    m_bh->setText(cardNumber.trimmed());
    m_mm = addField(QStringLiteral("mm_Edit"), QStringLiteral("密  码："), FieldKind::Password);
    // m_xmm stays null in the other modes; save reads it only for a password change.
    if (mode == CardGsMode::ChangePassword)
        m_xmm = addField(QStringLiteral("xmm_Edit"), QStringLiteral("新密码："), FieldKind::Password);
    finishLayout();
    (cardNumber.trimmed().isEmpty() ? m_bh : m_mm)->setFocus();
}

void TForm_card_gs::save()
{
    const QString number = m_bh->text().trimmed();
    common::DataSet row;
    OpenQuery(QStringLiteral("select bh,state from s_card where bh=") + common::QuoteSql(number), row);
    if (row.isEmpty()) Refuse(this, {QStringLiteral("输入卡号不存在！"), m_bh->objectName()});
    // The state is trimmed before the mode's rule judges it, and this refusal names no field.
    if (const auto refusal = CardGsStateRefusal(m_mode, row.text(u"state").trimmed())) Refuse(this, {*refusal, {}});
    // A typed password's digest never equals an empty one: only "admin" serves a card without.
    if (!Sysinfo().isAdmin() && !(CardHasPassword(number) && CardPasswordMatches(number, m_mm->text())))
        Refuse(this, {QStringLiteral("密码不对！"), m_mm->objectName()});
    QString log;
    if (m_mode == CardGsMode::ChangePassword) {
        ExecSql(CardPasswordChangeSql(number, m_xmm->text()));
        log = QStringLiteral("修改密码");
    } else {
        // Changed only while the card is as checked: another counter may have served it.
        if (ExecSqlCount(CardGsStateSql(m_mode, number)) == 0)
            Refuse(this, {QString::fromUtf8(kCardChangedMeanwhile), {}});
        log = m_mode == CardGsMode::LossReport ? QStringLiteral("挂失") : QStringLiteral("解挂");
    }
    // The log line is written in every mode, after the change itself.
    ExecSql(CardLogSql(number, Sysinfo().czymch, log));
    m_card = number;
    succeed();
}

}  // namespace client
