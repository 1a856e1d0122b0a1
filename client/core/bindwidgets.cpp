#include "client/core/bindwidgets.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QStyle>

namespace client {

ButtonEdit::ButtonEdit(QWidget* parent) : QLineEdit(parent)
{
    QAction* button = addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
    button->setToolTip(QStringLiteral("查找"));
    connect(button, &QAction::triggered, this, &ButtonEdit::buttonClicked);
}

DatePicker::DatePicker(QWidget* parent, bool checkable) : QWidget(parent)
{
    m_check = new QCheckBox(this);
    m_check->setVisible(checkable);
    m_check->setChecked(true);
    m_date = new QDateEdit(QDate::currentDate(), this);
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_date->setCalendarPopup(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_check);
    layout->addWidget(m_date, 1);
    setFocusProxy(m_date);
    connect(m_check, &QCheckBox::toggled, m_date, &QWidget::setEnabled);
}

bool DatePicker::isCheckable() const
{
    return !m_check->isHidden();
}

bool DatePicker::isChecked() const
{
    return !isCheckable() || m_check->isChecked();
}

void DatePicker::setChecked(bool checked)
{
    m_check->setChecked(checked);
}

QDate DatePicker::date() const
{
    return m_date->date();
}

void DatePicker::setDate(const QDate& date)
{
    m_date->setDate(date);
}

void MakeMaskedDateEdit(QLineEdit* edit)
{
    edit->setInputMask(QString::fromLatin1(kDateMask) + QStringLiteral("; "));
}

bool IsMaskedDateEdit(const QLineEdit* edit)
{
    const QString mask = edit->inputMask().section(QLatin1Char(';'), 0, 0);
    return mask == QLatin1String(kDateMask) || mask == QLatin1String("0000-00-00");
}

QString MaskedDateText(const QLineEdit* edit)
{
    QString digits = edit->text();
    digits.remove(QLatin1Char('-'));
    return digits.trimmed().isEmpty() ? QString() : edit->text();
}

}  // namespace client
