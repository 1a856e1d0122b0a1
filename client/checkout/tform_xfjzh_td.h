#pragma once

#include "client/checkout/tform_xfjzh.h"

namespace client {

// "快速通道": a quick sale of named items of an amount, not taken from the goods catalogue.
// Everything else is the checkout's: card identification and verification, settlement, posting
// (the lines of window kind 1), printing (the quick-channel receipt) and reprinting. The item
// list shows the quick items most-used first; a new name becomes an item the first time it sells.
class TForm_xfjzh_td : public TForm_xfjzh {
    Q_OBJECT
public:
    static constexpr char kCaption[] =
        "快速通道   快捷键  IC卡：F7   结算：F6  签单：F4  介绍人：F5  现金：F9 银联：F10 储值：F11 优惠券：F12";

    explicit TForm_xfjzh_td(QWidget* parent = nullptr);

    // The item (the first listed match, or the typed name) with the typed amount.
    void addLine() override;
    // F4: the signed-bill panel, without passing through the receivable.
    void openSignedBill() override;
    // The signer's stored password is always compared, and the panel stays open afterwards.
    void confirmSignedBill(const QString& user, const QString& password, const QString& amount) override;

protected:
    // The item list (t_kstd_sp rows, most-used first) narrowed by the item field's text.
    QString goodsSql(const QString& text) const override;
    void goodsChosen() override;
    bool handleKey(QObject* watched, int key, Qt::KeyboardModifiers modifiers) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The window as the main window opens it ("快速通道").
QDialog* CreateQuickChannelWindow(QWidget* parent);

}  // namespace client
