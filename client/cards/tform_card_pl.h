#pragma once

#include "client/cards/cardservicedialog.h"
#include "client/cards/cardservicerules.h"

class QCheckBox;
class QComboBox;
class QProgressBar;
class QRadioButton;

namespace client {

class ButtonEdit;

// "批量发卡": numbered cards from a start to an end number with a prefix, a suffix and skipped
// digit groups, each with a preset stored value, a type, a salesperson and, when "启   用：" is
// ticked, the payment received; otherwise the cards are stopped. The server (p_card_pl) issues
// all of them in one transaction or none.
class TForm_card_pl : public CardServiceDialog {
    Q_OBJECT
public:
    explicit TForm_card_pl(QWidget* parent = nullptr);

    // The salesperson chosen (bh-mch), as the staff lookup would set it.
    void setSalesperson(const QString& code, const QString& name);
    void chooseSalesperson();
    // The numbers issued by the last save.
    int issued() const { return m_issued; }
    BatchIssueInput input() const;

    void save() override;

private:
    void loadTypes();
    void showPayment();

    int m_issued = 0;
    QLineEdit* m_prefix;
    QLineEdit* m_suffix;
    QCheckBox* m_skip;
    QLineEdit* m_skipList;
    QRadioButton* m_tail;
    QRadioButton* m_anywhere;
    QLineEdit* m_start;
    QLineEdit* m_end;
    QLineEdit* m_amount;
    QComboBox* m_type;
    ButtonEdit* m_salesperson;
    QCheckBox* m_active;
    QWidget* m_paymentRow;
    QComboBox* m_payment;
    QLineEdit* m_received;
    QProgressBar* m_progress;
};

}  // namespace client
