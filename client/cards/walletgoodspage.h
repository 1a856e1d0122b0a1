#pragma once

#include <QString>

#include "client/masterdata/grideditpage.h"

namespace client {

struct WalletCounter;

// The goods of the wallet gift being prepared for one card at this counter (operator `czy`),
// edited in a grid ("商品编号", "名称") and written to t_dzqb_sp_tmp row by row, keyed by card,
// operator and goods code. A typed code
// must name a goods (its name is taken from the catalogue) and appear once per gift.
class WalletGoodsPage : public GridEditPage {
    Q_OBJECT
public:
    WalletGoodsPage(QString card, QString branch, QString czy, QWidget* parent = nullptr);

    // Appends a goods; refused (message, nothing written) when it is listed already.
    void append(const QString& code, const QString& name);
    // Posts a row being edited; false when the row was refused and is still being edited.
    bool postPending();

protected:
    QString listQuery() const override;
    QList<std::pair<QString, QString>> columns() const override;
    void commitRow(const common::DataSet::Change& change) override;
    void deleteRow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WalletCounter counter() const;

    QString m_card;
    QString m_branch;
    QString m_czy;
};

}  // namespace client
