#pragma once

#include <QStringList>

#include "client/core/okcanceldialog.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace client {

class DataGrid;

// "导入": appends the rows of a spreadsheet (.xls, .xlsx) to `table` (s_hy_ren or s_card),
// sheet column i + 1 into the field of the grid's column i. The server writes the whole import
// in one transaction, parsing every cell by its column's type; a bad row is named and nothing is
// written. "重新导入数据" empties the table first, after a confirmation and a server backup.
class TForm_dr_data : public OkCancelDialog {
    Q_OBJECT
public:
    TForm_dr_data(const QString& table, const QStringList& fields, QWidget* parent = nullptr);

    void save() override;
    void browse();

    QLineEdit* fileEdit() const { return m_file; }
    QCheckBox* reimportBox() const { return m_reimport; }

private:
    QString m_table;
    QStringList m_fields;
    QLineEdit* m_file;
    QPushButton* m_browse;
    QCheckBox* m_reimport;
};

// The fields of a grid's columns in display order, for the import.
QStringList ImportFields(const DataGrid* grid);

}  // namespace client
