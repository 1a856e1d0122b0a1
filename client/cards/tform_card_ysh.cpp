/*
 * Applies a leave or an extension of days to one card and to its limited goods. The constructor
 * keeps the trimmed number, member code and state. It lays out the kind radios, three boxes and
 * the days field, and two slots keep the goods boxes in line with the card box and the kind. save
 * checks the request and refuses a leave for a card that is not active. It then calls the server
 * and logs the kind on success.
 */
#include "client/cards/tform_card_ysh.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>

#include "client/cards/cardrules.h"
#include "client/core/remotecommands.h"
#include "client/core/sysinfo.h"
#include "common/dataset.h"
#include "common/dialogs.h"

namespace client {

TForm_card_ysh::TForm_card_ysh(const QString& cardNumber, const QString& memberCode, const QString& state,
                               bool hasEndDate, QWidget* parent)
    : CardServiceDialog(QStringLiteral("Form_card_ysh"),
                        QStringLiteral("会员卡延时") + QStringLiteral("    会员卡号：") + cardNumber.trimmed(), parent),
      m_number(cardNumber.trimmed()),
      m_member(memberCode.trimmed()),
      m_state(state.trimmed())
{
    auto* kinds = new QWidget(this);
    auto* kindRow = new QHBoxLayout(kinds);
    kindRow->setContentsMargins(0, 0, 0, 0);
    m_leave = new QRadioButton(QStringLiteral("请假"), kinds);
    m_leave->setObjectName(QStringLiteral("qj_RadioButton"));
    m_leave->setChecked(true);
    m_extension = new QRadioButton(QStringLiteral("延时"), kinds);
    m_extension->setObjectName(QStringLiteral("ys_RadioButton"));
    kindRow->addWidget(m_leave);
    kindRow->addWidget(m_extension);
    kindRow->addStretch();
    addRow(QString(), kinds);
    // Each box gets its own row in the form.
    auto box = [this](const char* name, const QString& caption) {
        auto* b = new QCheckBox(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        addRow(QString(), b);
        return b;
    };
    m_card = box("card_CheckBox", QStringLiteral("会员卡"));
    m_count = box("xc_CheckBox", QStringLiteral("会员卡限次商品"));
    m_time = box("xs_CheckBox", QStringLiteral("会员卡限时商品"));
    // Without a validity date there is nothing of the card itself to move.
    m_card->setEnabled(hasEndDate);
    m_days = addField(QStringLiteral("ts_Edit"), QStringLiteral("天数："));
    // At most five digits; the validator accepts empty text, so CheckLeave decides on a missing
    // count.
    m_days->setMaxLength(5);
    m_days->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_days));
    finishLayout();
    connect(m_card, &QCheckBox::toggled, this, [this] { cardBoxChanged(); });
    connect(m_leave, &QRadioButton::toggled, this, [this] { kindChanged(); });
}

void TForm_card_ysh::cardBoxChanged()
{
    // For example, a leave with the card ticked ticks and disables both goods boxes. Unticking the
    // card clears and enables them. Under an extension, a ticked card leaves them as they are and
    // enabled.
    const bool lock = m_leave->isChecked() && m_card->isChecked();
    for (QCheckBox* b : {m_count, m_time}) {
        if (lock)
            b->setChecked(true);
        else if (!m_card->isChecked())
            b->setChecked(false);
        b->setEnabled(!lock);
    }
}

void TForm_card_ysh::kindChanged()
{
    for (QCheckBox* b : {m_count, m_time}) {
        // Either radio toggles m_leave, so any change of kind clears and enables both goods boxes
        // while the card box keeps its tick.
        b->setChecked(false);
        b->setEnabled(true);
    }
}

void TForm_card_ysh::save()
{
    LeaveRequest request{m_leave->isChecked(), m_card->isChecked(), m_count->isChecked(), m_time->isChecked(),
                         m_days->text()};
    int days = 0;
    if (const auto refusal = CheckLeave(request, &days)) Refuse(this, *refusal);
    // A lost or stopped card does not become usable through a leave and its end.
    if (request.leave && m_state != QString::fromUtf8(kCardActive)) Refuse(this, {QStringLiteral("该卡没有启用"), {}});
    common::DataSet answer;
    OpenQuery(LeaveCall(request, days, m_number, m_member), answer);
    if (!ProcedureSucceeded(answer)) Refuse(this, {QStringLiteral("数据保存失败"), {}});
    // The log row follows only a successful call, with the kind as its text.
    ExecSql(CardLogSql(m_number, Sysinfo().czymch, request.leave ? QStringLiteral("请假") : QStringLiteral("延时")));
    succeed();
}

}  // namespace client
