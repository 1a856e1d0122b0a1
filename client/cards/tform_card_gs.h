#pragma once

#include "client/cards/cardservicedialog.h"
#include "client/cards/cardservicerules.h"

namespace client {

// "会员卡挂失", "会员卡解挂" or "修改卡密码" (modes 1, 2, 3) for a typed card number: the card's
// state for the mode, then its password (an operator other than "admin" must type the card's
// password; a card without one cannot be served by them), then the state change or the new
// password and a line in the card's log.
class TForm_card_gs : public CardServiceDialog {
    Q_OBJECT
public:
    TForm_card_gs(CardGsMode mode, const QString& cardNumber, QWidget* parent = nullptr);

    CardGsMode mode() const { return m_mode; }
    // The card served, once done.
    QString card() const { return m_card; }

    void save() override;

private:
    CardGsMode m_mode;
    QString m_card;
    QLineEdit* m_bh;
    QLineEdit* m_mm;
    QLineEdit* m_xmm = nullptr;
};

}  // namespace client
