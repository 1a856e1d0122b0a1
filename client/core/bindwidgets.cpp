/*
 * Small input helpers shared by forms: a line edit with a lookup button, a date picker whose
 * optional check box means "no date", and a masked "yyyy-mm-dd" line edit that undoes the key
 * completing an impossible date. The masked-date functions work as a set: MakeMaskedDateEdit
 * installs the mask, IsMaskedDateEdit recognises it, and MaskedDateText reads it.
 */
#include "client/core/bindwidgets.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QStyle>

#include <memory>

#include "common/dialogs.h"

namespace client {

ButtonEdit::ButtonEdit(QWidget* parent) : QLineEdit(parent)
{
    QAction* button = addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
    button->setToolTip(QStringLiteral("查找"));
    connect(button, &QAction::triggered, this, &ButtonEdit::buttonClicked);
}

DatePicker::DatePicker(QWidget* parent, bool checkable) : QWidget(parent)
{
    // The box exists even when not checkable, starting checked; toggling it enables or disables
    // the date edit.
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
    // isHidden reflects the explicit setVisible above, while isVisible would stay false until the
    // picker is shown.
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

bool ImpossibleDateText(const QString& text)
{
    QString digits = text;
    digits.remove(QLatin1Char('-'));
    // The mask's blank is a space, so "2023-02-3 " is still being typed and passes; "2023-02-30"
    // has eight digits and fails to parse, giving true.
    if (digits.size() != 8 || digits.contains(QLatin1Char(' '))) return false;  // still being typed
    return !QDate::fromString(text, QStringLiteral("yyyy-MM-dd")).isValid();
}

void MakeMaskedDateEdit(QLineEdit* edit)
{
    edit->setInputMask(QString::fromLatin1(kDateMask) + QStringLiteral("; "));
    // A date typed in full that cannot be ("2023-02-30") is refused as it is typed: the field
    // goes back to what it held before that key.
    auto lastGood = std::make_shared<QString>(edit->text());
    // lastGood is shared by both lambdas and only ever takes acceptable texts, so whichever signal
    // comes first it never holds an impossible date.
    QObject::connect(edit, &QLineEdit::textChanged, edit, [lastGood](const QString& text) {
        if (!ImpossibleDateText(text)) *lastGood = text;
    });
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, lastGood](const QString& text) {
        if (!ImpossibleDateText(text)) return;
        const int cursor = edit->cursorPosition();
        edit->setText(*lastGood);
        // The cursor steps back one place, onto the key that was undone.
        edit->setCursorPosition(qMax(0, cursor - 1));
        common::Dialogs::message(QString::fromUtf8(kInvalidDate), QStringLiteral("提示"), common::DialogIcon::Warning);
    });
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
    // An untouched field reads "    -  -  "; removing dashes and trimming leaves nothing, so it
    // reads as empty, while a partial date is returned as typed.
    return digits.trimmed().isEmpty() ? QString() : edit->text();
}

}  // namespace client
