#pragma once

#include <QDialog>

#include "client/cards/cardservicedialog.h"
#include "client/checkout/holdercheck.h"
#include "common/money.h"

class QCheckBox;

namespace client {

// "会员卡取现金" (the administrator's): pays cash out of a card's stored value. Leaving the card
// number shows the card's balance; "确定(F2)" checks the holder (by fingerprint when the member's
// record asks for it, else by the card password) and the amount against the balance; the server (p_card_qxj) writes the withdrawal and lowers the balance in
// one transaction. Then the slip "取 款 单" prints or previews through the shift-handover module
// and, with IC management on, the card is written with the balance read back after the commit.
class TForm_card_qxj : public CardServiceDialog {
    Q_OBJECT
public:
    explicit TForm_card_qxj(const QString& cardNumber, QWidget* parent = nullptr);

    // Reads the typed card's balance and member into the window ("卡金额："); false when there
    // is no such card.
    bool loadCard();
    common::Money amount() const { return m_amount; }

    void save() override;
    // How the fingerprint window is shown: modal by default; tests answer it in place.
    void setModalRunner(HolderModalRunner run) { m_runModal = std::move(run); }

private:
    void checkHolder(const QString& number);
    void finish();

    HolderModalRunner m_runModal = [](QDialog& dialog) { return dialog.exec(); };
    common::Money m_amount;
    common::Money m_balance;
    QLineEdit* m_bh;
    QLineEdit* m_kje;
    QLineEdit* m_mm;
    QLineEdit* m_je;
    QCheckBox* m_print;
    QCheckBox* m_preview;
};

}  // namespace client
