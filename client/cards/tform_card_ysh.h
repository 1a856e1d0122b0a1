#pragma once

#include "client/cards/cardservicedialog.h"
#include "client/cards/cardservicerules.h"

class QCheckBox;
class QRadioButton;

namespace client {

// "会员卡延时    会员卡号：<number>": leave ("请假", the default) or extension ("延时") of a card
// not on leave by a number of days, for the card's own validity ("会员卡", only when it has a
// date) and/or its limited-count and limited-time goods. Ticking "会员卡" for a leave also ticks
// and locks both goods boxes. The server (p_card_ys) moves the dates, and for a leave (only of
// a card in use) sets the card on leave; the log row is written once that succeeded.
class TForm_card_ysh : public CardServiceDialog {
    Q_OBJECT
public:
    // `state` and `hasEndDate` as the register shows the card.
    TForm_card_ysh(const QString& cardNumber, const QString& memberCode, const QString& state, bool hasEndDate,
                   QWidget* parent = nullptr);

    QRadioButton* leaveChoice() const { return m_leave; }
    QRadioButton* extensionChoice() const { return m_extension; }
    QCheckBox* cardBox() const { return m_card; }
    QCheckBox* countGoodsBox() const { return m_count; }
    QCheckBox* timeGoodsBox() const { return m_time; }
    QLineEdit* daysField() const { return m_days; }

    void save() override;

private:
    // The goods boxes follow the card box while a leave is chosen.
    void cardBoxChanged();
    void kindChanged();

    QString m_number;
    QString m_member;
    QString m_state;
    QRadioButton* m_leave;
    QRadioButton* m_extension;
    QCheckBox* m_card;
    QCheckBox* m_count;
    QCheckBox* m_time;
    QLineEdit* m_days;
};

}  // namespace client
