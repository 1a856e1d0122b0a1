#pragma once

#include <QWidget>

#include <functional>

#include "common/dataset.h"

class QPushButton;

namespace client {

class CatalogueEditor;
class DataGrid;

// A catalogue list on a page of the settings window: a grid with add, edit (also double
// click) and delete buttons that open the catalogue's editor.
class CatalogueListPage : public QWidget {
    Q_OBJECT
public:
    struct Setup {
        QString table;          // the table rows are deleted from
        QString listQuery;      // what the grid lists
        QString keyColumn;      // "bh", or "mch" for card types
        QString itemLabel;      // "商品类别编号：" …
        QStringList captions;   // the three button captions: add, edit, delete
        QList<std::pair<QString, QString>> columns;  // grid columns: caption, field
        std::function<CatalogueEditor*(QWidget* parent)> editor;
        QString protectedKey;   // a key that can never be deleted ("001" for branches)
    };

    explicit CatalogueListPage(const Setup& setup, QWidget* parent = nullptr);

    void refresh();
    void add();
    void edit();
    void remove();

    common::DataSet& rows() { return m_rows; }
    DataGrid* grid() const { return m_grid; }

private:
    void openEditor(int mode);

    Setup m_setup;
    common::DataSet m_rows;
    DataGrid* m_grid;
};

// The catalogue lists of the settings window.
CatalogueListPage* CreateGoodsTypePage(QWidget* parent);
CatalogueListPage* CreateCardTypePage(QWidget* parent);
CatalogueListPage* CreateBranchPage(QWidget* parent);
CatalogueListPage* CreateDepartmentPage(QWidget* parent);

}  // namespace client
