#pragma once

#include <QString>

#include "client/core/okcanceldialog.h"
#include "common/dataset.h"
#include "common/money.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace client {

class DataGrid;
class WalletGoodsPage;

// "赠电子钱包 会员卡号：<number>": a gift to a card's electronic wallet bound to a list of goods.
// The goods are kept on the server per card (t_dzqb_sp_tmp) while the gift is prepared; saving
// records the gift (t_dzqb), and the database raises the wallet and binds those goods to it.
class TForm_dzqb : public OkCancelDialog {
    Q_OBJECT
public:
    explicit TForm_dzqb(const QString& cardNumber, QWidget* parent = nullptr);
    ~TForm_dzqb() override;

    bool saved() const { return m_saved; }
    // The amount given.
    common::Money amount() const { return m_amount; }

    // Reads the wallet balance, this gift's goods and the goods of earlier gifts (done when the
    // window is first shown).
    void load();
    // Appends a goods chosen in the lookup window to this gift's goods. Abandons on a refusal.
    void addGoods(const QString& code, const QString& name);
    // The lookup window in its goods mode; the chosen goods is appended.
    void chooseGoods();
    // "确定(F2)". Abandons on a refusal.
    void save() override;

    common::DataSet& goods();
    common::DataSet& earlierGoods() { return m_earlier; }
    WalletGoodsPage* goodsPage() const { return m_goodsPage; }
    QTabWidget* pages() const { return m_pages; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString m_card;
    bool m_loaded = false;
    bool m_saved = false;
    common::Money m_amount;
    common::DataSet m_earlier;

    QTabWidget* m_pages;
    QLineEdit* m_bh;
    QLineEdit* m_dzye;
    QLineEdit* m_je;
    WalletGoodsPage* m_goodsPage;
    DataGrid* m_earlierGrid;
    QPushButton* m_choose;
};

}  // namespace client
