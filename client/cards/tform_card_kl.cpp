/*
 * Asks for one card's password in a modal dialog. Verify skips the dialog for a card without a
 * password; otherwise it opens the dialog and returns whether it was accepted. confirm runs from
 * the OK button or from Enter in the field. It accepts only when CardPasswordMatches holds, and
 * otherwise warns and lets the holder retype. keyPressEvent hands keys to PressSaveCancelKey
 * first.
 */
#include "client/cards/tform_card_kl.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/core/okcanceldialog.h"
#include "client/core/remotecommands.h"
#include "common/dataset.h"
#include "common/dialogs.h"
#include "common/quoting.h"

namespace client {

TForm_card_kl::TForm_card_kl(const QString& cardNumber, QWidget* parent) : QDialog(parent), m_number(cardNumber)
{
    setObjectName(QStringLiteral("Form_card_kl"));
    setWindowTitle(QStringLiteral("会员卡口令验证"));
    auto* label = new QLabel(QStringLiteral("请输入密码："), this);
    label->setObjectName(QStringLiteral("mm_Label"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("mm_Edit"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->installEventFilter(common::QuoteRefusal::instance());
    const SaveCancelButtons buttons = MakeSaveCancelButtons(this);
    m_ok = buttons.save;
    m_cancel = buttons.cancel;

    auto* field = new QHBoxLayout;
    field->addWidget(label);
    field->addWidget(m_password, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(field);
    layout->addLayout(buttons.row);

    connect(m_ok, &QPushButton::clicked, this, common::Guard([this] { confirm(); }));
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Enter in the field confirms, as the only field of the window.
    connect(m_password, &QLineEdit::returnPressed, m_ok, &QPushButton::click);
}

bool TForm_card_kl::Verify(const QString& cardNumber, QWidget* parent)
{
    if (!CardHasPassword(cardNumber)) return true;
    TForm_card_kl dialog(cardNumber, parent);
    // Cancel, or closing the window, gives a rejected result and so false.
    return dialog.exec() == QDialog::Accepted;
}

void TForm_card_kl::confirm()
{
    if (CardPasswordMatches(m_number, m_password->text())) {
        accept();
        return;
    }
    common::Dialogs::message(QStringLiteral("密码不对!"), QStringLiteral("提示"), common::DialogIcon::Warning);
    m_password->setFocus();
    // Selecting the wrong text lets the next typing replace it.
    m_password->selectAll();
}

void TForm_card_kl::keyPressEvent(QKeyEvent* event)
{
    // Keys that PressSaveCancelKey does not take get QDialog's own handling, such as Esc
    // rejecting.
    if (!PressSaveCancelKey(event, m_ok, m_cancel)) QDialog::keyPressEvent(event);
}

}  // namespace client
