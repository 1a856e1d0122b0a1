/*
 * Lists staff from v_s_czy in a grid bound to m_rows. The branch box and the search field each
 * replace m_rows with a new query. Add and edit open the modal TForm_ren editor on the same data
 * set, and delete goes through DeleteChecked before the row is dropped locally. load() fills both
 * the list and the branch box, and every handler runs inside common::Guarded or common::Guard.
 */
#include "client/masterdata/staffgroup.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/core/datagrid.h"
#include "client/core/inputhelpers.h"
#include "client/core/remotecommands.h"
#include "client/masterdata/staffrules.h"
#include "client/masterdata/tform_ren.h"
#include "common/dialogs.h"
#include "common/quoting.h"

namespace client {
namespace {

// This is the first item of the branch box, and filterBranch leaves the list as it is when this
// item is chosen.
const QString kAllBranches = QStringLiteral("所有分支机构");

}  // namespace

StaffGroup::StaffGroup(QWidget* parent) : QGroupBox(QStringLiteral("人员"), parent)
{
    setObjectName(QStringLiteral("ren_GroupBox"));
    m_branches = new QComboBox(this);
    m_branches->setObjectName(QStringLiteral("qy_ComboBox"));
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("cx_Edit"));
    m_search->installEventFilter(common::QuoteRefusal::instance());
    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("ren_Grid"));
    m_grid->setDataSet(&m_rows);
    m_grid->setFooterVisible(false);
    m_grid->addColumn(QStringLiteral("编号"), QStringLiteral("bh"), 70);
    m_grid->addColumn(QStringLiteral("姓名"), QStringLiteral("mch"), 80);
    m_grid->addColumn(QStringLiteral("性别"), QStringLiteral("sex"), 40);
    m_grid->addColumn(QStringLiteral("联系方式"), QStringLiteral("tel"), 100);
    m_grid->addColumn(QStringLiteral("分支机构"), QStringLiteral("gsbhmch"), 120);
    m_grid->addColumn(QStringLiteral("部门"), QStringLiteral("depbhmch"), 120);
    auto* add = new QPushButton(QStringLiteral("添加人员"), this);
    auto* edit = new QPushButton(QStringLiteral("修改人员"), this);
    auto* del = new QPushButton(QStringLiteral("删除人员"), this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("按区域过滤："), this));
    top->addWidget(m_branches);
    top->addWidget(new QLabel(QStringLiteral("人员编号/助记码："), this));
    top->addWidget(m_search);
    top->addStretch();
    top->addWidget(add);
    top->addWidget(edit);
    top->addWidget(del);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_grid);

    // While load() clears and refills the box, currentTextChanged fires for every change.
    // m_refilling keeps those signals from requerying the list.
    connect(m_branches, &QComboBox::currentTextChanged, this, [this](const QString& item) {
        if (!m_refilling) common::Guarded([&] { filterBranch(item); });
    });
    // textEdited fires only for the operator's own typing, so a programmatic setText starts no
    // search.
    connect(m_search, &QLineEdit::textEdited, this,
            [this](const QString& text) { common::Guarded([&] { search(text); }); });
    connect(add, &QPushButton::clicked, this, common::Guard([this] { addStaff(); }));
    connect(edit, &QPushButton::clicked, this, common::Guard([this] { editStaff(); }));
    // Activating a row opens the editor for the data set's current row, and the row index from the
    // signal is not used.
    connect(m_grid, &DataGrid::activated, this, [this](int) { common::Guarded([this] { editStaff(); }); });
    connect(del, &QPushButton::clicked, this, common::Guard([this] { deleteStaff(); }));
}

void StaffGroup::load()
{
    OpenQuery(StaffListSql(), m_rows);
    common::DataSet branches;
    OpenQuery(QStringLiteral("select * from s_gs order by bh"), branches);
    m_refilling = true;
    m_branches->clear();
    m_branches->addItem(kAllBranches);
    // filterBranch later takes the branch code from the chosen item with CodeBeforeDash.
    FillCodeNameList(branches, m_branches);
    m_refilling = false;
}

void StaffGroup::filterBranch(const QString& item)
{
    if (item.isEmpty() || item == kAllBranches) return;
    OpenQuery(StaffBranchSql(CodeBeforeDash(item)), m_rows);
}

void StaffGroup::search(const QString& text)
{
    OpenQuery(StaffSearchSql(text), m_rows);
}

void StaffGroup::addStaff()
{
    TForm_ren editor(this);
    // Mode 1 is adding, with no code; editStaff passes mode 2 with the current row's bh.
    editor.open(&m_rows, {1, QString()});
    editor.exec();
}

void StaffGroup::editStaff()
{
    // With an empty list or no current row, nothing is opened.
    if (m_rows.isEmpty() || m_rows.currentRow() < 0) return;
    TForm_ren editor(this);
    editor.open(&m_rows, {2, m_rows.text(u"bh")});
    editor.exec();
}

bool StaffGroup::deleteStaff()
{
    if (m_rows.isEmpty() || m_rows.currentRow() < 0) return false;
    const QString code = m_rows.text(u"bh");
    // The admin account is also refused here, even though the list queries never return it.
    if (code == QLatin1String("admin")) return false;
    const QString condition = QStringLiteral("bh=") + common::QuoteSql(code);
    // False is returned when DeleteChecked does not delete, including when the operator declines
    // the confirmation.
    if (!DeleteChecked(QStringLiteral("s_czy"), condition, QStringLiteral("人员机构编号：") + code, condition))
        return false;
    // The row leaves m_rows only after the database delete has succeeded.
    m_rows.deleteCurrent();
    m_rows.mergeChanges();
    return true;
}

}  // namespace client
