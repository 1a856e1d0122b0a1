#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace common {
class DataSet;
}

namespace client {

class ButtonEdit;
class DatePicker;

// The card editor "会员卡". Modes: 1 issue a card (register "增加"), 2 edit the register's current
// card, 5 change its type and validity ("修改卡类型(+)"), 7 issue a card to the member just saved
// (the member editor's "发卡").
class TForm_card_edit : public QDialog {
    Q_OBJECT
public:
    // `list` is the register's data set (its current row is edited in modes 2 and 5, and the rows
    // follow every save); null in mode 7. `memberCode` is the member of mode 7.
    TForm_card_edit(int mode, common::DataSet* list, QWidget* parent = nullptr, const QString& memberCode = QString());

    // The save, in this order: mnemonics; required fields and lengths; (issue, IC management on)
    // a number the IC card can hold; the referrer; the daily limit; then by mode: issue — a
    // number not taken, the row inserted, the IC card written (a failing write removes the row
    // again); edit — a batch card's IC card written, the row updated; type change — the row
    // updated and logged. The register's row follows; then the editor is cleared for the next card
    // (issue, batch card) or closes.
    void save();
    // F7 in the issue modes with IC management on: the card number from the card in the reader.
    void readCardNumber();

    // What the lookups fill in (the member, the referrer card and the salesperson), from the
    // chosen row of the lookup window.
    void applyMember(const common::DataSet& row);
    void applyReferrer(const common::DataSet& row);
    void applySalesperson(const common::DataSet& row);

    // "充值", "购置限次卡", "购置限时卡" for the card saved last.
    void recharge();
    void buyCountPackage();
    void buyTimePackage();

    int mode() const { return m_mode; }
    QWidget* form() const { return m_form; }
    QString savedNumber() const { return m_savedNumber; }
    bool icManagementOn() const { return m_icOn; }
    QPushButton* rechargeButton() const { return m_rechargeButton; }
    QPushButton* countPackageButton() const { return m_countButton; }
    QPushButton* timePackageButton() const { return m_timeButton; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // A field and its label ("<column>_Label") in the form's grid.
    void place(QWidget* field, const QString& name, const QString& caption, int row, int col);
    QLineEdit* addEdit(const QString& name, const QString& caption, int row, int col);
    QLineEdit* addHidden(const QString& column);
    QComboBox* addList(const QString& column, const QString& caption, int row, int col);
    ButtonEdit* addLookup(const QString& name, const QString& caption, int row, int col);
    void pick(int lookupMode, void (TForm_card_edit::*apply)(const common::DataSet&));
    void loadMember(const QString& code);
    void resetForNextCard();
    bool batchCard() const;
    void checkReferrer(const QString& number, const QString& member);
    void issue(const QString& number);
    void update(const QString& number);
    // The card saved last, for the buttons that act on it: checks the state list and the
    // permission, then reads the card. Abandons when refused.
    void readSavedCard(const QString& permission, common::DataSet& card);
    // "购置限次卡" or "购置限时卡" (the permission of the same name) for the card saved last.
    void buyPackage(const QString& permission);

    int m_mode;
    common::DataSet* m_list;
    QString m_memberCode;  // mode 7
    bool m_icOn = false;
    bool m_passwordTyped = false;
    QString m_savedNumber;

    QWidget* m_form;
    QLineEdit* m_bh;
    ButtonEdit* m_xxbh;
    QLineEdit* m_mch;
    QLineEdit* m_sjtel;
    QLineEdit* m_mm;
    QComboBox* m_type;
    QComboBox* m_state;
    DatePicker* m_endrq;
    ButtonEdit* m_jsr;
    ButtonEdit* m_xsy;
    QLineEdit* m_maxje;
    QCheckBox* m_dzhflag;
    QLineEdit* m_bzh;
    QLineEdit* m_gsbh;
    QLineEdit* m_rq;
    QLineEdit* m_cardzjm;
    QLineEdit* m_hyzjm;
    QLabel* m_note;
    QPushButton* m_rechargeButton;
    QPushButton* m_countButton;
    QPushButton* m_timeButton;
    QPushButton* m_saveButton;
    QPushButton* m_cancelButton;
};

}  // namespace client
