#pragma once

#include <QWidget>

#include "common/dataset.h"

namespace client {

class DataGrid;

// A catalogue edited in place in a grid: each row is written to the server as soon as it is
// posted (leaving the row, Enter on the last column). A refused row keeps what was typed, stays
// in edit with the cursor on the field at fault, and nothing of it is written.
class GridEditPage : public QWidget {
    Q_OBJECT
public:
    explicit GridEditPage(QWidget* parent = nullptr);

    // Reads the list again.
    void refresh();
    common::DataSet& rows() { return m_rows; }
    DataGrid* grid() const { return m_grid; }

    // Deletes the current row after "确定删除吗！".
    void removeCurrent();

protected:
    // The list query and the grid columns (caption, field); called once on the first refresh.
    virtual QString listQuery() const = 0;
    virtual QList<std::pair<QString, QString>> columns() const = 0;
    // Writes one posted row (the data set is on it); abandon to refuse, after `refuse(...)`.
    virtual void commitRow(const common::DataSet::Change& change) = 0;
    // Deletes the current row on the server; abandon to refuse.
    virtual void deleteRow() = 0;

    // Shows a refusal and names the field the cursor goes back to, then abandons.
    [[noreturn]] void refuse(const QString& message, const QString& field);

private:
    void onStateChanged();

    common::DataSet m_rows;
    DataGrid* m_grid;
    int m_editRow = -1;
    bool m_busy = false;
    bool m_columnsAdded = false;
    QString m_focusField;
};

// The supplier list (page "供应商设置").
GridEditPage* CreateSupplierPage(QWidget* parent);
// Custom member fields and follow-up service items (page "会员档案自定义信息"), each with its
// "提交" button.
QWidget* CreateCustomFieldPage(QWidget* parent);
QWidget* CreateFollowUpItemPage(QWidget* parent);

}  // namespace client
