#pragma once

#include "client/cards/cardservicedialog.h"

namespace client {

class ButtonEdit;

// "会员卡过户": the card passes to another member, chosen in the member lookup (shown as code-name).
// The server (p_card_gh) changes the card's member and answers the new member's name.
class TForm_card_gh : public CardServiceDialog {
    Q_OBJECT
public:
    TForm_card_gh(const QString& cardNumber, const QString& memberCode, QWidget* parent = nullptr);

    // The new member chosen (bh-mch), as the lookup would set it.
    void setNewMember(const QString& code, const QString& name);
    // The lookup of members for "新会员号：".
    void chooseMember();
    QString newMemberName() const { return m_newName; }

    void save() override;

private:
    QLineEdit* m_bh;
    QLineEdit* m_mm;
    QLineEdit* m_yhybh;
    ButtonEdit* m_xhybh;
    QString m_newName;
};

}  // namespace client
