#pragma once

#include <QDate>
#include <QLineEdit>
#include <QWidget>

class QCheckBox;
class QDateEdit;

namespace client {

// A look-up field: a line edit showing "code-name" with a button that opens a lookup.
class ButtonEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit ButtonEdit(QWidget* parent = nullptr);

signals:
    void buttonClicked();
};

// A date picker, optionally with a check box in front: unchecked means "no date".
class DatePicker : public QWidget {
    Q_OBJECT
public:
    explicit DatePicker(QWidget* parent = nullptr, bool checkable = false);

    bool isCheckable() const;
    // Always true without a check box.
    bool isChecked() const;
    void setChecked(bool checked);
    QDate date() const;
    void setDate(const QDate& date);

private:
    QCheckBox* m_check;
    QDateEdit* m_date;
};

// The input mask of a date typed as "yyyy-mm-dd"; an empty field shows "    -  -  ".
inline constexpr char kDateMask[] = "9999-99-99";

// What a masked date field says when a date typed in full cannot be.
inline constexpr char kInvalidDate[] = "无效日期";
// True for a text with every digit of the mask typed that is not a date ("2023-02-30").
bool ImpossibleDateText(const QString& text);

// A line edit for a date typed in the mask above; a date typed in full that cannot be is refused
// with kInvalidDate and the key is undone.
void MakeMaskedDateEdit(QLineEdit* edit);
bool IsMaskedDateEdit(const QLineEdit* edit);
// The masked field's text, or an empty text while nothing is typed in the mask.
QString MaskedDateText(const QLineEdit* edit);

}  // namespace client
