/*
 * Implements the catalogue list page: a read-only grid with whole-row selection over m_rows, plus
 * up to three buttons that call add, edit and remove in the order of the setup captions. refresh
 * reloads the rows from the list query. add and edit build a fresh editor through the setup's
 * factory and run it modally over the page's own data set, passing mode 1 or 2, and for edit the
 * current key. remove deletes on the server first and only then drops the local row. The four
 * factory functions fill Setup for goods categories, card types, branches and departments.
 */
#include "client/masterdata/cataloguelistpage.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "client/core/catalogueeditor.h"
#include "client/core/datagrid.h"
#include "client/core/remotecommands.h"
#include "client/masterdata/catalogueeditors.h"
#include "common/datasetmodel.h"
#include "common/dialogs.h"
#include "common/quoting.h"

namespace client {

CatalogueListPage::CatalogueListPage(const Setup& setup, QWidget* parent) : QWidget(parent), m_setup(setup)
{
    m_grid = new DataGrid(this);
    m_grid->setDataSet(&m_rows);
    m_grid->model()->setReadOnly(true);
    m_grid->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->view()->setSelectionBehavior(QAbstractItemView::SelectRows);
    auto* buttons = new QVBoxLayout;
    // Action i belongs to caption i. With fewer than three captions the later actions get no
    // button, and any captions past the third are ignored.
    const QList<void (CatalogueListPage::*)()> actions{&CatalogueListPage::add, &CatalogueListPage::edit, &CatalogueListPage::remove};
    for (int i = 0; i < 3 && i < setup.captions.size(); ++i) {
        auto* b = new QPushButton(setup.captions[i], this);
        auto action = actions[i];
        // The member pointer is called through this, so one loop serves all three actions.
        connect(b, &QPushButton::clicked, this, common::Guard([this, action] { (this->*action)(); }));
        buttons->addWidget(b);
    }
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);
    // Activating a grid row opens the editor in edit mode, the same as the edit button.
    connect(m_grid, &DataGrid::activated, this, [this] { common::Guarded([this] { edit(); }); });
}

void CatalogueListPage::refresh()
{
    OpenQuery(m_setup.listQuery, m_rows);
    // The guard compares the grid's column count with the data set's field count. Once addColumn
    // has grown the grid past the field count, later refreshes no longer match and add nothing.
    if (m_grid->columnCount() == m_rows.fieldCount())  // columns are added on the first load
        for (const auto& [caption, field] : m_setup.columns) m_grid->addColumn(caption, field, 120);
}

void CatalogueListPage::openEditor(int mode)
{
    // The editor is parented to the page but owned by unique_ptr. It is deleted when openEditor
    // returns after exec, and QObject removes it from the page's children, so it is not deleted
    // twice.
    std::unique_ptr<CatalogueEditor> editor(m_setup.editor(this));
    EditContext context;
    context.mode = mode;
    // Edit mode records the current row's key as it was before editing. Add mode leaves
    // previousCode empty.
    if (mode == 2) context.previousCode = m_rows.text(m_setup.keyColumn);
    // The editor works on the page's own rows, so the grid shows the result of the edit without a
    // refresh.
    editor->open(&m_rows, context);
    editor->exec();
}

void CatalogueListPage::add()
{
    openEditor(1);
}

void CatalogueListPage::edit()
{
    // With no rows there is no current record to edit.
    if (m_rows.recordCount() == 0) return;
    openEditor(2);
}

void CatalogueListPage::remove()
{
    if (m_rows.recordCount() == 0) return;
    const QString key = m_rows.text(m_setup.keyColumn);
    // An empty protectedKey protects nothing. Branches pass "001", so that branch can never be
    // deleted.
    if (!m_setup.protectedKey.isEmpty() && key == m_setup.protectedKey) {
        common::Dialogs::message(QStringLiteral("编号：") + key + QStringLiteral("不能删除"));
        return;
    }
    const QString condition = m_setup.keyColumn + QLatin1Char('=') + common::QuoteSql(key);
    if (DeleteChecked(m_setup.table, condition, m_setup.itemLabel + key, condition)) {
        // The local row goes only when DeleteChecked returns true; otherwise the grid keeps it.
        m_rows.deleteCurrent();
        m_rows.mergeChanges();  // already deleted on the server
    }
}

CatalogueListPage* CreateGoodsTypePage(QWidget* parent)
{
    auto* page = new CatalogueListPage({QStringLiteral("s_goods_type"), QStringLiteral("select * from s_goods_type"), QStringLiteral("bh"),
                                        QStringLiteral("商品类别编号："),
                                        {QStringLiteral("添加类别"), QStringLiteral("修改类别"), QStringLiteral("删除类别")},
                                        {{QStringLiteral("编号"), QStringLiteral("bh")}, {QStringLiteral("类别名称"), QStringLiteral("mch")}},
                                        [](QWidget* p) { return new TForm_splb(p); }, QString()},
                                       parent);
    page->setObjectName(QStringLiteral("splb_Page"));
    return page;
}

CatalogueListPage* CreateCardTypePage(QWidget* parent)
{
    // Card types are keyed and deleted by name (mch), matching the unique-name rule of TForm_card.
    auto* page = new CatalogueListPage({QStringLiteral("s_card_type"), QStringLiteral("select * from s_card_type"), QStringLiteral("mch"),
                                        QStringLiteral("会员卡类型："),
                                        {QStringLiteral("添加(F3)"), QStringLiteral("修改(F4)"), QStringLiteral("删除(F5)")},
                                        {{QStringLiteral("名称"), QStringLiteral("mch")},
                                         {QStringLiteral("打折率"), QStringLiteral("zhl")},
                                         {QStringLiteral("积分要求"), QStringLiteral("jf")},
                                         {QStringLiteral("积分规则"), QStringLiteral("jfje")},
                                         {QStringLiteral("提成金额"), QStringLiteral("tch")}},
                                        [](QWidget* p) { return new TForm_card(p); }, QString()},
                                       parent);
    page->setObjectName(QStringLiteral("cardtype_Page"));
    return page;
}

CatalogueListPage* CreateBranchPage(QWidget* parent)
{
    // The only page with a protected key: branch "001".
    auto* page = new CatalogueListPage({QStringLiteral("s_gs"), QStringLiteral("select * from s_gs order by bh"), QStringLiteral("bh"),
                                        QStringLiteral("分支机构编号："),
                                        {QStringLiteral("添加区域"), QStringLiteral("修改区域"), QStringLiteral("删除区域")},
                                        {{QStringLiteral("编号"), QStringLiteral("bh")}, {QStringLiteral("分支机构名称"), QStringLiteral("mch")}},
                                        [](QWidget* p) { return new TForm_gs(p); }, QStringLiteral("001")},
                                       parent);
    page->setObjectName(QStringLiteral("gs_Page"));
    return page;
}

CatalogueListPage* CreateDepartmentPage(QWidget* parent)
{
    // The list reads the v_s_dep view to get the branch column gsbhmch, while deletes still go to
    // the s_dep table.
    auto* page = new CatalogueListPage({QStringLiteral("s_dep"), QStringLiteral("select * from v_s_dep order by bh"), QStringLiteral("bh"),
                                        QStringLiteral("部门编号："),
                                        {QStringLiteral("添加部门"), QStringLiteral("修改部门"), QStringLiteral("删除部门")},
                                        {{QStringLiteral("编号"), QStringLiteral("bh")},
                                         {QStringLiteral("部门名称"), QStringLiteral("mch")},
                                         {QStringLiteral("分支机构"), QStringLiteral("gsbhmch")}},
                                        [](QWidget* p) { return new TForm_dep(p); }, QString()},
                                       parent);
    page->setObjectName(QStringLiteral("dep_Page"));
    return page;
}

}  // namespace client
