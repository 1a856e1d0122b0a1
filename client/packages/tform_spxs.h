#pragma once

#include "client/packages/packagepurchase.h"

namespace client {

// "购置限时卡": limited-time entitlements (use of one goods until an end date) bought for one
// card; saved into t_spxs, one row per card and goods, numbered by the database.
class TForm_spxs : public PackagePurchase {
    Q_OBJECT
public:
    TForm_spxs(const PackageCard& card, QWidget* parent = nullptr);

protected:
    void checkNewRow() override;
    QString balanceSql() const override;
    void clearAfterAdd() override;
    void stampRow(int index, const QString& payment) override;
};

}  // namespace client
