#pragma once

#include <QString>

#include "client/core/okcanceldialog.h"
#include "common/money.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace client {

// The card a recharge is for, as its opener read it: number, balance, member code and the card
// and member mnemonics.
struct RechargeCard {
    QString bh, ye, xxbh, cardzjm, hyzjm;
};

// Normal: the operator types the amount. BatchCard: the payment of a batch-issued card's preset
// balance; the amount is that balance and cannot be changed.
enum class RechargeMode { Normal = 1, BatchCard = 2 };

// "会员卡充值": records one recharge of the stored value (t_chzh; the database credits the card),
// writes the new balance read back from the database onto the IC card and prints or previews the
// slip. Closes after one save.
class TForm_chzh : public OkCancelDialog {
    Q_OBJECT
public:
    TForm_chzh(const RechargeCard& card, RechargeMode mode, QWidget* parent = nullptr);

    // True once the recharge is recorded (also when the card write or the slip failed after it).
    bool saved() const { return m_saved; }
    // The amount paid of the recorded recharge.
    common::Money amount() const { return m_amount; }
    // The converted amount of the recorded recharge (what a normal recharge credits).
    common::Money convertedAmount() const { return m_converted; }
    // The card's balance read from the database after the recharge.
    QString balanceAfter() const { return m_balanceAfter; }

    // "确定(F2)": checks, records, writes the card, prints, closes. Abandons on a refusal.
    void save() override;

private:
    void amountChanged();
    void writeCard();
    void printSlip();

    RechargeCard m_card;
    RechargeMode m_mode;
    common::Money m_ratio{1};
    bool m_saved = false;
    common::Money m_amount;
    common::Money m_converted;
    QString m_balanceAfter;

    QWidget* m_form;  // the fields the recharge row is inserted from
    QLineEdit* m_bh;
    QLabel* m_ye;
    QLineEdit* m_je;
    QComboBox* m_fkfsh;
    QLineEdit* m_zhdje;
    QLineEdit* m_bl;
    QLineEdit* m_rq;
    QCheckBox* m_print;
    QCheckBox* m_preview;
};

}  // namespace client
