#pragma once

#include "client/packages/packagepurchase.h"

namespace client {

// "购置限次卡": limited-count packages (a number of uses of one goods, with or without an end
// date) bought for one card; saved into t_spxc_mx, which the database turns into the card's
// balances in t_spxc.
class TForm_xcsp : public PackagePurchase {
    Q_OBJECT
public:
    TForm_xcsp(const PackageCard& card, QWidget* parent = nullptr);

protected:
    void checkNewRow() override;
    QString balanceSql() const override;
    void clearAfterAdd() override;
    void stampRow(int index, const QString& payment) override;

private:
    void quantityChanged();
};

}  // namespace client
