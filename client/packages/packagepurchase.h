#pragma once

#include <QDialog>
#include <QString>

#include "client/packages/packagecard.h"
#include "common/dataset.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace client {

class ButtonEdit;
class CaptionBar;
class DataGrid;
class DatePicker;

// What sets the two purchase windows apart.
struct PackagePurchaseSetup {
    QString caption;           // "购置限次卡" / "购置限时卡"
    QString table;             // the table the rows are inserted into
    bool countPackage = true;  // quantity and unit price fields, end date with a tick box
};

// The purchase of prepaid packages for one card: rows are added from the fields ("增加(+)") to
// the list of this purchase and saved together ("确定(F2)") as one command text, which the
// server runs as one transaction: every row is written or none (the database checks each row,
// the card's state and the stored value for "卡现金", and keeps the balances).
class PackagePurchase : public QDialog {
    Q_OBJECT
public:
    PackagePurchase(const PackagePurchaseSetup& setup, const PackageCard& card, QWidget* parent);

    // The empty row list and the card's present packages; done when the window is first shown.
    void load();
    // "增加(+)": checks the fields and appends a row; abandons with a message when refused.
    void addRow();
    // "确定(F2)": checks and writes the rows, then closes; abandons (window open) when refused.
    void save();
    // Picks a goods as the lookup window gives it (code, name, unit price).
    void setGoods(const QString& code, const QString& name, const QString& price);
    // "删除" of the row list: the current row goes.
    void deleteRow();

    QWidget* form() const { return m_form; }
    common::DataSet& rows() { return m_rows; }
    common::DataSet& balances() { return m_balances; }
    QTabWidget* tabs() const { return m_tabs; }
    DataGrid* rowGrid() const { return m_rowGrid; }
    DataGrid* balanceGrid() const { return m_balanceGrid; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The checks of one window before a row is made; abandon to refuse.
    virtual void checkNewRow() = 0;
    // The statement that lists the card's packages in the second tab.
    virtual QString balanceSql() const = 0;
    // The fields emptied after a row was added.
    virtual void clearAfterAdd() = 0;
    // Field values of a row as written (id, payment method, flags).
    virtual void stampRow(int index, const QString& payment) = 0;

    QLineEdit* edit(const char* name) const;
    void checkAmount();
    void chooseGoods();

    PackagePurchaseSetup m_setup;
    PackageCard m_card;
    bool m_loaded = false;
    common::DataSet m_rows;
    common::DataSet m_balances;
    QWidget* m_form;
    ButtonEdit* m_goods;
    QComboBox* m_payment;
    DatePicker* m_endDate;
    QTabWidget* m_tabs;
    DataGrid* m_rowGrid;
    DataGrid* m_balanceGrid;
    QPushButton* m_add;
    QPushButton* m_save;
    QPushButton* m_cancel;
    QString m_price;  // unit price of the chosen goods
};

}  // namespace client
