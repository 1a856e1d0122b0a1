#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <memory>

#include "common/dataset.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace client {

class DataGrid;
class TForm_hygl;

// The member list "会员管理": the columns chosen in t_xs_zd, the members of v_hy_ren, and the
// actions on the current member. An operator without "会员姓名", "证件号码", "固定电话", "手机"
// or "地址" does not see that column.
class TForm_hyxx : public QDialog {
    Q_OBJECT
public:
    explicit TForm_hyxx(QWidget* parent = nullptr);
    ~TForm_hyxx() override;

    // Columns, rows, count and column rights.
    void load();
    // "查询": the universal query over members; the list shows the members it finds.
    void query();
    // "导入" (Ctrl+R): the spreadsheet import into the member table, then the list anew.
    void importSheet();
    // "设置": the field settings of the list; confirmed, the grid's columns are built anew.
    void fieldSettings();
    // The editor for a new member (1) or the current one (2); null, after the message, while
    // custom fields wait to be submitted, or for 2 on an empty list.
    std::unique_ptr<TForm_hygl> prepareEditor(int mode);
    void addMember();
    void editMember();
    // Refused while the member holds a card; asks before deleting.
    void deleteMember();
    void followUp();

    DataGrid* grid() const { return m_grid; }
    common::DataSet& members() { return m_rows; }
    QString countText() const;
    // The visit time used by every follow-up save from this window (set at the first one).
    QString visitTime() const { return m_visitTime; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildColumns();
    void applyColumnRights();
    void updateCount();
    void runEditor(int mode);

    bool m_loaded = false;
    QString m_listSql;
    QString m_visitTime;
    common::DataSet m_rows;
    QVBoxLayout* m_layout;
    DataGrid* m_grid = nullptr;
    QLabel* m_count;
};

}  // namespace client
