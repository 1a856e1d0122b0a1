#pragma once

#include <QGroupBox>

#include "common/dataset.h"

class QComboBox;
class QLineEdit;

namespace client {

class DataGrid;

// The staff list of the settings window (group "人员"): filter by branch, search, add, edit,
// delete. The built-in administrator is never listed, so it can be neither edited nor deleted
// from here.
class StaffGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit StaffGroup(QWidget* parent = nullptr);

    // Reads the list and the branch filter.
    void load();
    // "所有分支机构" (or an empty text) does nothing; otherwise lists the branch's staff.
    void filterBranch(const QString& item);
    void search(const QString& text);
    // Opens the editor (modal) to add, or to edit the current row.
    void addStaff();
    void editStaff();
    // Deletes the current staff member after confirmation; true when deleted.
    bool deleteStaff();

    common::DataSet& rows() { return m_rows; }
    DataGrid* grid() const { return m_grid; }
    QLineEdit* searchField() const { return m_search; }

private:
    common::DataSet m_rows;
    DataGrid* m_grid;
    QComboBox* m_branches;
    QLineEdit* m_search;
    bool m_refilling = false;
};

}  // namespace client
