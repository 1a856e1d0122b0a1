#pragma once

#include <QDialog>
#include <QString>

#include "common/money.h"

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace client {

// How a checkout line is paid: a normal line, or from a limited-count package, a limited-time
// entitlement or the electronic wallet.
enum PackageLineKind { kLineNormal = 0, kLineCount = 1, kLineTime = 2, kLineWallet = 3 };

// What the checkout hands the payment-kind window for one goods of one card.
struct PaymentKindInput {
    QString card;                             // card number
    QString goods;                            // goods code
    common::Money price;                      // the goods' unit price
    common::Money factor = common::Money(1);  // discount factor (the checkout passes 1)
    int quantity = 1;
};

// "限时商品---限次商品-电子钱包": what the card holds for one goods (wallet, limited-time
// entitlement, limited-count package) and which of them pays the line. Use:
//   TForm_spxs_xzh w(input, parent);
//   w.load();            // reads the card; abandons (common::Abort) after the network message
//   if (w.exec() == QDialog::Accepted) { w.lineKind(); w.quantity(); }
//   w.walletDiscount();  // set by load(), whatever the result
class TForm_spxs_xzh : public QDialog {
    Q_OBJECT
public:
    explicit TForm_spxs_xzh(const PaymentKindInput& input, QWidget* parent = nullptr);

    // Reads the wallet-discount parameter and what the card holds; selects the default kind.
    void load();
    // "保存(PgDn)": checks the chosen kind against what the card holds, then closes confirmed;
    // abandons with a message (window open) when refused.
    void save();

    // Outputs.
    int lineKind() const { return m_kind; }                   // PackageLineKind; 0 when none was chosen
    bool walletDiscount() const { return m_walletDiscount; }  // parameter 26 is "1"
    int quantity() const { return m_quantity; }

    // What the window shows.
    QString amountText() const;
    QLineEdit* quantityEdit() const { return m_quantityEdit; }
    QRadioButton* walletChoice() const { return m_wallet; }
    QRadioButton* timeChoice() const { return m_time; }
    QRadioButton* countChoice() const { return m_count; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void quantityChanged();
    common::Money walletAmount(common::Money quantity) const;

    PaymentKindInput m_input;
    bool m_loaded = false;
    int m_kind = kLineNormal;
    bool m_walletDiscount = false;
    int m_quantity = 0;
    common::Money m_walletBalance;
    QLineEdit* m_quantityEdit;
    QLineEdit* m_amount;
    QLineEdit* m_walletShown;
    QLineEdit* m_timeShown;
    QLineEdit* m_countShown;
    QRadioButton* m_wallet;
    QRadioButton* m_time;
    QRadioButton* m_count;
    QPushButton* m_save;
    QPushButton* m_cancel;
};

}  // namespace client
