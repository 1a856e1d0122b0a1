#pragma once

#include <QString>

#include "client/core/okcanceldialog.h"
#include "common/money.h"

class QLineEdit;

namespace client {

// "<card number>会员卡加分": records manual points for a card (t_jjf; the database applies them)
// with a line in the card's operation log. Points may be negative. Closes after one save.
class TForm_jjf : public OkCancelDialog {
    Q_OBJECT
public:
    explicit TForm_jjf(const QString& cardNumber, QWidget* parent = nullptr);

    bool saved() const { return m_saved; }
    // The points recorded.
    common::Money points() const { return m_points; }

    // "确定(F2)". Abandons on a refusal.
    void save() override;

private:
    QString m_card;
    bool m_saved = false;
    common::Money m_points;
    QLineEdit* m_jf;
};

}  // namespace client
