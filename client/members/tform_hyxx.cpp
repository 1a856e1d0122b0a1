/*
 * Builds and runs the member list window: a button row above a DataGrid whose columns and rows
 * come from the database on first show or on demand. load() rebuilds the grid and reads the
 * visible columns in display order from t_xs_zd. It then fills m_rows from the member view or from
 * the last query's statement, refreshes the record count and hides columns the operator has no
 * right to. Buttons, grid activation and shortcut keys run their actions through common::Guard or
 * Guarded. Add and edit go through prepareEditor, which hands m_rows to the member editor, while
 * query, import and field settings end by calling load() again.
 */
#include "client/members/tform_hyxx.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "client/core/datagrid.h"
#include "client/core/remotecommands.h"
#include "client/core/sysinfo.h"
#include "client/core/windowregistry.h"
#include "client/members/memberhelpers.h"
#include "client/members/tform_hy_gzkfw.h"
#include "client/members/tform_hygl.h"
#include "client/reports/tzdshzhfrm.h"
#include "client/reports/tzdychxfrm.h"
#include "common/dialogs.h"
#include "common/quoting.h"

namespace client {

namespace {

// Window title, also passed to the grid's export and print as their title.
const QString kTitle = QStringLiteral("会员管理");

}  // namespace

TForm_hyxx::TForm_hyxx(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form_hyxx"));
    setWindowTitle(kTitle);
    resize(960, 560);
    auto* top = new QHBoxLayout;
    // Each button gets a Latin-1 object name and is appended left to right to the top row. It is
    // not auto-default, so Enter in the dialog does not click it.
    auto addButton = [&](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        top->addWidget(b);
        return b;
    };
    connect(addButton("zj_Button", QStringLiteral("增加")), &QPushButton::clicked, this,
            common::Guard([this] { addMember(); }));
    connect(addButton("xg_Button", QStringLiteral("修改")), &QPushButton::clicked, this,
            common::Guard([this] { editMember(); }));
    connect(addButton("sc_Button", QStringLiteral("删除")), &QPushButton::clicked, this,
            common::Guard([this] { deleteMember(); }));
    connect(addButton("dc_Button", QStringLiteral("导出")), &QPushButton::clicked, this,
            common::Guard([this] { RunGridExport(this, m_grid, kTitle); }));
    connect(addButton("dr_Button", QStringLiteral("导入")), &QPushButton::clicked, this,
            common::Guard([this] { importSheet(); }));
    connect(addButton("cx_Button", QStringLiteral("查询")), &QPushButton::clicked, this,
            common::Guard([this] { query(); }));
    connect(addButton("gz_Button", QStringLiteral("跟踪")), &QPushButton::clicked, this,
            common::Guard([this] { followUp(); }));
    connect(addButton("sz_Button", QStringLiteral("设置")), &QPushButton::clicked, this,
            common::Guard([this] { fieldSettings(); }));
    connect(addButton("dy_Button", QStringLiteral("打印")), &QPushButton::clicked, this,
            common::Guard([this] { RunGridPrint(this, m_grid, kTitle); }));
    // Only the exit button connects directly to a slot; every other button's action is wrapped in
    // common::Guard.
    connect(addButton("tc_Button", QStringLiteral("退出")), &QPushButton::clicked, this, &QDialog::close);
    m_count = new QLabel(QStringLiteral("档案记录数："), this);
    m_count->setObjectName(QStringLiteral("jls_Label"));
    top->addSpacing(20);
    top->addWidget(m_count);
    top->addStretch();
    // The vertical layout holds the button row first; buildColumns then appends the grid below it,
    // or later swaps a fresh grid into that same slot.
    m_layout = new QVBoxLayout(this);
    m_layout->addLayout(top);
    buildColumns();
}

TForm_hyxx::~TForm_hyxx() = default;

void TForm_hyxx::buildColumns()
{
    // The grid is made anew, so no column of an earlier setting stays.
    auto* grid = new DataGrid(this);
    grid->setObjectName(QStringLiteral("DBGridEh1"));
    // On a reload the new grid takes the old one's layout slot. deleteLater removes the old grid
    // once control returns to the event loop, not at once.
    if (m_grid) {
        m_layout->replaceWidget(m_grid, grid);
        m_grid->deleteLater();
    } else {
        m_layout->addWidget(grid);
    }
    m_grid = grid;
    // Each new grid must be connected again, because the old connection goes away with the old
    // grid; activating a row opens the editor in mode 2.
    connect(m_grid, &DataGrid::activated, this, common::Guard([this] { editMember(); }));
}

void TForm_hyxx::load()
{
    // m_loaded is set before anything else, so showEvent will not load again even when a later
    // step here fails.
    m_loaded = true;
    buildColumns();
    common::DataSet columns;
    // Only rows with bs=1 for s_hy_ren become columns, ordered by xsid, giving caption mch, field
    // zd and width kd. Example: a row with zd sjtel, mch 手机 and kd 80 adds a 手机 column 80 wide
    // bound to sjtel.
    OpenQuery(QStringLiteral("select zd,mch,kd,bs from t_xs_zd where bs=1 and name='s_hy_ren' order by xsid"), columns);
    for (int r = 0; r < columns.recordCount(); ++r) {
        columns.moveTo(r);
        m_grid->addColumn(columns.text(u"mch"), columns.text(u"zd"), int(columns.value(u"kd").toLongLong()));
    }
    // An empty m_listSql, as before any query, selects the whole view v_hy_ren. After query() the
    // saved statement is rerun, so later reloads keep the filter.
    OpenPagedQuery(m_listSql.isEmpty() ? QStringLiteral("select * from v_hy_ren") : m_listSql, m_rows);
    m_grid->setDataSet(&m_rows);
    // The count is set once the rows are open, and column rights are applied last because hiding a
    // field needs the columns built above.
    updateCount();
    applyColumnRights();
}

void TForm_hyxx::importSheet()
{
    // The import window reads this list's columns; the list is read again after an import.
    if (!m_loaded) load();
    // The list is reloaded only when OpenWindow returns true; otherwise the rows stay as they
    // were.
    if (OpenWindow(QString::fromUtf8(windownames::kMemberImport), this)) load();
}

void TForm_hyxx::query()
{
    // When the condition dialog yields no value, the list stays unchanged.
    const auto condition = AskCondition(1, this);
    if (!condition) return;
    // The condition text is appended directly after the table name, and the query reads the table
    // s_hy_ren rather than the view.
    m_listSql = QStringLiteral("select * from s_hy_ren ") + *condition;
    load();
}

void TForm_hyxx::fieldSettings()
{
    // The settings dialog edits the s_hy_ren field list; columns and rows are reloaded only when
    // it is accepted.
    Tzdshzhfrm settings(QStringLiteral("s_hy_ren"), this);
    if (settings.exec() == QDialog::Accepted) load();
}

void TForm_hyxx::applyColumnRights()
{
    // Administrators skip the checks and keep every column.
    if (Sysinfo().isAdmin()) return;
    const QList<QPair<QString, QString>> rights{{QStringLiteral("会员姓名"), QStringLiteral("mch")},
                                                {QStringLiteral("证件号码"), QStringLiteral("zhjvalue")},
                                                {QStringLiteral("固定电话"), QStringLiteral("gdtel")},
                                                {QStringLiteral("手机"), QStringLiteral("sjtel")},
                                                {QStringLiteral("地址"), QStringLiteral("address")}};
    // Example: an operator without 手机 loses the sjtel column, while the other four fields stay or
    // go by their own rights.
    for (const auto& [right, field] : rights)
        if (!OperatorHasRight(right)) m_grid->setFieldHidden(field, true);
}

void TForm_hyxx::updateCount()
{
    m_count->setText(countText());
}

QString TForm_hyxx::countText() const
{
    // Reads totalCount of m_rows, the set filled by OpenPagedQuery; with 1234 members the label
    // reads 档案记录数：1234.
    return QStringLiteral("档案记录数：") + QString::number(m_rows.totalCount());
}

std::unique_ptr<TForm_hygl> TForm_hyxx::prepareEditor(int mode)
{
    // recNo 0 counts as no current row, so editing an empty list returns null without any message.
    if (mode == 2 && m_rows.recNo() == 0) return nullptr;
    common::DataSet pending;
    // Any row in s_zdy_xm with cjflag other than 1 or editflag other than 0 blocks the editor.
    OpenQuery(QStringLiteral("select * from s_zdy_xm where   cjflag<>1 or  editflag<>0"), pending);
    if (pending.recordCount() > 0) {
        common::Dialogs::message(QStringLiteral("自定义信息没有提交，请先提交"), QStringLiteral("提示"),
                                 common::DialogIcon::Warning);
        return nullptr;
    }
    // The editor gets a pointer to m_rows, so it works on this list's current record; runEditor
    // runs it modally and destroys it on return.
    auto editor = std::make_unique<TForm_hygl>(mode, &m_rows, this);
    editor->load();
    return editor;
}

void TForm_hyxx::runEditor(int mode)
{
    auto editor = prepareEditor(mode);
    if (!editor) return;
    editor->exec();
    // The count is refreshed whatever the editor's result, since an add or a save may have changed
    // m_rows.
    updateCount();
}

void TForm_hyxx::addMember()
{
    runEditor(1);
}
void TForm_hyxx::editMember()
{
    // Mode 2 edits the current row; activating a grid row also arrives here.
    runEditor(2);
}

void TForm_hyxx::deleteMember()
{
    // The trimmed member number bh of the current row is the key for both the card check and the
    // delete.
    const QString code = m_rows.text(u"bh").trimmed();
    common::DataSet cards;
    OpenQuery(QStringLiteral("select count(*) as jl from s_card where xxbh=") + common::QuoteSql(code), cards);
    // Any s_card row whose xxbh is this member number gives a count above zero, and AbandonWith
    // refuses the delete with the message.
    if (cards.value(u"jl").toLongLong() > 0) common::AbandonWith(QStringLiteral("该用户已办卡不能删除"));
    // An empty list ends here, before a delete is attempted.
    if (m_rows.recordCount() == 0) return;
    // The member's photo, follow-up records and fingerprint templates go with the row (the
    // database's delete trigger), in the same statement.
    if (!DeleteChecked(QStringLiteral("s_hy_ren"), QStringLiteral("bh=") + common::QuoteSql(code),
                       QStringLiteral("会员档案编号：") + code, QString()))
        return;
    // The row leaves the local set only after DeleteChecked reports success; a false return leaves
    // the list untouched.
    m_rows.deleteCurrent();
    updateCount();
}

void TForm_hyxx::followUp()
{
    // With no current record there is no follow-up.
    if (m_rows.recNo() == 0) return;
    // The time is fixed at the first follow-up and reused for every later one; the format keeps
    // milliseconds, joined by a colon.
    if (m_visitTime.isEmpty())
        m_visitTime = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss:zzz"));
    // The follow-up window gets the member number, the operator's branch gsbh and that shared
    // visit time.
    Tform_hy_gzkfw card(m_rows.text(u"bh").trimmed(), Sysinfo().gsbh, m_visitTime, this);
    card.load();
    card.exec();
}

void TForm_hyxx::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the first showing loads the list; later shows keep the current rows.
    if (!m_loaded) common::Guarded([this] { load(); });
}

void TForm_hyxx::keyPressEvent(QKeyEvent* event)
{
    const auto mods = event->modifiers();
    const int key = event->key();
    // The shortcuts are F3 to add, F4 to edit, Ctrl+Delete to delete, Ctrl+C to export, Ctrl+P to
    // print and Ctrl+R to import, with Alt+X and Esc to close. Modifiers are tested with &, so an
    // extra Shift still matches.
    if (key == Qt::Key_F3) {
        common::Guarded([this] { addMember(); });
    } else if (key == Qt::Key_F4) {
        common::Guarded([this] { editMember(); });
    } else if (key == Qt::Key_Delete && (mods & Qt::ControlModifier)) {
        common::Guarded([this] { deleteMember(); });
    } else if (key == Qt::Key_C && (mods & Qt::ControlModifier)) {
        common::Guarded([this] { RunGridExport(this, m_grid, kTitle); });
    } else if (key == Qt::Key_P && (mods & Qt::ControlModifier)) {
        common::Guarded([this] { RunGridPrint(this, m_grid, kTitle); });
    } else if (key == Qt::Key_R && (mods & Qt::ControlModifier)) {
        common::Guarded([this] { importSheet(); });
    } else if (key == Qt::Key_X && (mods & Qt::AltModifier)) {
        close();
    } else if (key == Qt::Key_Escape) {
        close();
    } else {
        // Any other key keeps the dialog's own handling.
        QDialog::keyPressEvent(event);
    }
}

}  // namespace client
