#pragma once

#include "client/cards/cardservicedialog.h"

namespace client {

// "会员补卡": a new number for a card in use or reported lost. The server (p_card_bf) moves the
// member, balances, points, wallet, packages and validity to the new card and cancels the old
// one; with IC management on, the new card is written with the balance it then holds.
class TForm_card_bf : public CardServiceDialog {
    Q_OBJECT
public:
    explicit TForm_card_bf(const QString& cardNumber, QWidget* parent = nullptr);

    QString newCard() const { return m_newCard; }

    void save() override;

private:
    void writeCard();

    QString m_newCard;
    QLineEdit* m_bh;
    QLineEdit* m_mm;
    QLineEdit* m_xbh;
};

}  // namespace client
