#include "client/cards/tform_card_kl.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/core/remotecommands.h"
#include "common/dataset.h"
#include "common/dialogs.h"
#include "common/password.h"
#include "common/quoting.h"

namespace client {

namespace {

// The card's stored digest; nothing when there is no such card.
std::optional<QString> storedDigest(const QString& number)
{
    common::DataSet row;
    OpenQuery(QStringLiteral("select mm from s_card where bh=") + common::QuoteSql(number), row);
    if (row.isEmpty()) return std::nullopt;
    return row.text(u"mm").trimmed();
}

}  // namespace

bool CardPasswordMatches(const QString& number, const QString& typed)
{
    const auto digest = storedDigest(number);
    return digest && common::PasswordMatches(typed, *digest);
}

bool CardHasPassword(const QString& number)
{
    const auto digest = storedDigest(number);
    return digest && !digest->isEmpty();
}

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
    m_ok = new QPushButton(QStringLiteral("确定(F2)"), this);
    m_ok->setObjectName(QStringLiteral("save_Button"));
    m_cancel = new QPushButton(QStringLiteral("取消(Esc)"), this);
    m_cancel->setObjectName(QStringLiteral("cl_Button"));
    m_ok->setAutoDefault(false);
    m_cancel->setAutoDefault(false);

    auto* field = new QHBoxLayout;
    field->addWidget(label);
    field->addWidget(m_password, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(field);
    layout->addLayout(buttons);

    connect(m_ok, &QPushButton::clicked, this, common::Guard([this] { confirm(); }));
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Enter in the field confirms, as the only field of the window.
    connect(m_password, &QLineEdit::returnPressed, m_ok, &QPushButton::click);
}

bool TForm_card_kl::Verify(const QString& cardNumber, QWidget* parent)
{
    if (!CardHasPassword(cardNumber)) return true;
    TForm_card_kl dialog(cardNumber, parent);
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
    m_password->selectAll();
}

void TForm_card_kl::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F2) {
        m_ok->click();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        m_cancel->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace client
