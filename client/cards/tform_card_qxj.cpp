#include "client/cards/tform_card_qxj.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>

#include "client/cards/cardrules.h"
#include "client/cards/cardservicerules.h"
#include "client/cards/tform_card_kl.h"
#include "client/core/iccard.h"
#include "client/core/inputhelpers.h"
#include "client/core/remotecommands.h"
#include "client/core/sysinfo.h"
#include "client/core/voucherprint.h"
#include "client/fingerprint/fingertemplates.h"
#include "client/fingerprint/tform_yzhcjzw.h"
#include "common/dataset.h"
#include "common/dialogs.h"
#include "common/quoting.h"

namespace client {

TForm_card_qxj::TForm_card_qxj(const QString& cardNumber, QWidget* parent)
    : CardServiceDialog(QStringLiteral("Form_card_qxj"), QStringLiteral("会员卡取现金"), parent)
{
    m_bh = addField(QStringLiteral("bh_Edit"), QStringLiteral("卡  号："));
    m_kje = addField(QStringLiteral("kje_Edit"), QStringLiteral("卡金额："), FieldKind::ReadOnly);
    m_mm = addField(QStringLiteral("mm_Edit"), QStringLiteral("卡密码："), FieldKind::Password);
    m_je = addField(QStringLiteral("je_Edit"), QStringLiteral("取  款："));
    NumberKeyFilter::install(m_je, kUnsignedDecimalKeys);
    auto* boxes = new QWidget(this);
    auto* boxRow = new QHBoxLayout(boxes);
    boxRow->setContentsMargins(0, 0, 0, 0);
    m_print = new QCheckBox(QStringLiteral("打印"), boxes);
    m_print->setObjectName(QStringLiteral("dy_CheckBox"));
    m_preview = new QCheckBox(QStringLiteral("预览"), boxes);
    m_preview->setObjectName(QStringLiteral("yl_CheckBox"));
    boxRow->addWidget(m_print);
    boxRow->addWidget(m_preview);
    boxRow->addStretch();
    addRow(QString(), boxes);
    finishLayout();
    connect(m_bh, &QLineEdit::editingFinished, this, common::Guard([this] {
                if (!m_bh->text().trimmed().isEmpty()) loadCard();
            }));
    m_bh->setText(cardNumber.trimmed());
    if (!cardNumber.trimmed().isEmpty()) {
        common::Guarded([this] { loadCard(); });
        m_mm->setFocus();
    }
}

bool TForm_card_qxj::loadCard()
{
    common::DataSet row;
    OpenQuery(
        QStringLiteral("select bh,ye,state,qjflag from s_card where bh=") + common::QuoteSql(m_bh->text().trimmed()),
        row);
    m_balance = row.isEmpty() ? common::Money() : row.money(u"ye");
    m_kje->setText(row.isEmpty() ? QString() : m_balance.toString(2));
    return !row.isEmpty();
}

void TForm_card_qxj::save()
{
    // Paying out cash is the administrator's.
    if (!Sysinfo().isAdmin()) Refuse(this, {QStringLiteral("你无权进行取现操作！"), {}});
    if (m_print->isChecked() && m_preview->isChecked()) Refuse(this, {QStringLiteral("打印和预览不能同时选！"), {}});
    const QString number = m_bh->text().trimmed();
    // The balance checked is the one of the card typed, as the database holds it now.
    if (!loadCard()) Refuse(this, {QStringLiteral("输入卡号不存在！"), m_bh->objectName()});
    checkHolder(number);
    common::Money amount;
    if (const auto refusal = CheckWithdrawal(m_je->text(), m_balance, &amount)) Refuse(this, *refusal);
    common::DataSet answer;
    OpenQuery(WithdrawalCall(number, amount, Sysinfo().czy, Sysinfo().gsbh), answer);
    if (!ProcedureSucceeded(answer)) {
        // Why: another counter took from the card meanwhile, or its state changed.
        common::DataSet row;
        OpenQuery(QStringLiteral("select ye,state,qjflag from s_card where bh=") + common::QuoteSql(number), row);
        loadCard();
        if (!row.isEmpty() && amount > row.money(u"ye"))
            Refuse(this, {QStringLiteral("取款金额不能大于卡余额！"), m_je->objectName()});
        if (!row.isEmpty() &&
            (row.text(u"state").trimmed() != QString::fromUtf8(kCardActive) || row.value(u"qjflag").toInt() != 0))
            Refuse(this, {QStringLiteral("该卡没有启用"), {}});
        Refuse(this, {QStringLiteral("取款失败，稍后再操作"), {}});
    }
    m_amount = amount;
    // The money is paid out: a failing slip or card write is shown, and the dialog still closes
    // as done, so that nobody pays the same withdrawal twice.
    common::Guarded([this] { finish(); });
    succeed();
}

// A member whose record asks for fingerprint checks proves it by fingerprint once a template is
// stored; until then by the card password when the card has one, and is refused otherwise rather
// than paid unchecked (the counter's rule). Everyone else gives the card password, if any.
void TForm_card_qxj::checkHolder(const QString& number)
{
    common::DataSet row;
    OpenQuery(QStringLiteral("select xxbh,(select zwflag from s_hy_ren where bh=s_card.xxbh) as zwflag from s_card "
                             "where bh=") +
                  common::QuoteSql(number),
              row);
    const QString member = row.isEmpty() ? QString() : row.text(u"xxbh").trimmed();
    const bool fingerprint = !row.isEmpty() && !member.isEmpty() && row.value(u"zwflag").toInt() != 0;
    switch (ChooseHolderCheck(fingerprint, member, number)) {
        case HolderCheck::Fingerprint: {
            // The verification window says "指纹验证失败" itself; closing it stops the withdrawal.
            TForm_yzhcjzw check(member, this);
            if (m_runModal(check) != QDialog::Accepted) common::Abandon();
            return;
        }
        case HolderCheck::NoTemplate:
            Refuse(this, {NoTemplateText(), {}});
        case HolderCheck::CardPassword:
        case HolderCheck::None:
            if (!CardPasswordMatches(number, m_mm->text()))
                Refuse(this, {QStringLiteral("密码不对！"), m_mm->objectName()});
            return;
    }
}

void TForm_card_qxj::finish()
{
    const QString number = m_bh->text().trimmed();
    common::DataSet row;
    OpenQuery(QStringLiteral("select ye from s_card where bh=") + common::QuoteSql(number), row);
    if (m_print->isChecked() || m_preview->isChecked()) {
        const VoucherTexts slip = WithdrawalSlip(number, Sysinfo().czymch, m_amount, Sysinfo().gsbh);
        common::Guarded([&] { PrintVoucher(slip.values, slip.labels, m_preview->isChecked(), this); });
    }
    // The card gets the balance the database holds after the withdrawal.
    if (IcCardManagementOn()) WriteIcCard(number, row.text(u"ye"));
}

}  // namespace client
