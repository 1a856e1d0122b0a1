/*
 * One window per stock document kind. It browses the kind's saved documents, with headers read
 * from the kind's header view and lines from its loader procedure, and lets the operator add or
 * edit one. While adding or editing, each changed grid line is written as a work row in t_jxc_tmp,
 * keyed by operator, kind code and line id. m_changed holds the ids of lines typed on but not yet
 * written, and m_stored holds the ids that have a work row. Save writes the pending lines, calls
 * the kind's save procedure and reloads the result. m_state is 0 for browse, 1 for add and 2 for
 * edit, and m_busy keeps the line-leave handler quiet while the window moves or fills lines
 * itself.
 */
#include "client/stock/tform_stockdoc.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QScopeGuard>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

#include "client/core/datagrid.h"
#include "client/core/gridlayout.h"
#include "client/core/inputhelpers.h"
#include "client/core/lookupwindow.h"
#include "client/core/remotecommands.h"
#include "client/core/spreadsheet.h"
#include "client/core/sysinfo.h"
#include "client/stock/tform_dr.h"
#include "common/datasetmodel.h"
#include "common/dialogs.h"
#include "common/quoting.h"

namespace client {
namespace {

using common::Money;

// The grid's cell editor: after a typed value is in the line, the window completes the line.
class LineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The window sets this once; the const override below calls it with the edited index.
    void setAfterCommit(std::function<void(const QModelIndex&)> after) { m_after = std::move(after); }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        // Only a changed value completes the line (an editor closed unchanged leaves it alone).
        const QVariant before = model->data(index, Qt::EditRole);
        QStyledItemDelegate::setModelData(editor, model, index);
        // EditRole values before and after are compared, so retyping the same price does not
        // recompute the line.
        if (m_after && model->data(index, Qt::EditRole) != before) m_after(index);
    }

private:
    std::function<void(const QModelIndex&)> m_after;
};

// Every text placed into the SQL below goes through this quoting, including codes read from the
// grid and from a sheet.
QString Q(const QString& text)
{
    return common::QuoteSql(text);
}

// Indexed by m_state, which setState keeps at 0, 1 or 2; status() reads it without a range check.
const char* const kStatus[] = {"浏览", "增加", "修改"};

}  // namespace

// Only widgets are built here; the database is first read in showEvent, on the first show.
TForm_stockdoc::TForm_stockdoc(const StockDocumentKind& kind, QWidget* parent) : QDialog(parent), m_kind(kind)
{
    setObjectName(kind.className);
    setWindowTitle(kind.caption);
    resize(900, 600);
    buildWindow();
}

// The shortcut uses the window context, so it fires while focus is in any child such as the grid,
// and adding the action to the dialog is what makes it live. The slot runs through common::Guard.
QAction* TForm_stockdoc::makeAction(const char* name, const QString& text, const QKeySequence& key,
                                    void (TForm_stockdoc::*slot)())
{
    auto* action = new QAction(text, this);
    action->setObjectName(QString::fromLatin1(name));
    if (!key.isEmpty()) {
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
    }
    connect(action, &QAction::triggered, this, common::Guard([this, slot] { (this->*slot)(); }));
    addAction(action);
    return action;
}

QAction* TForm_stockdoc::action(const QString& objectName) const
{
    return findChild<QAction*>(objectName);
}

void TForm_stockdoc::buildWindow()
{
    auto* add = makeAction("add_Action", QStringLiteral("增加"), QKeySequence(Qt::Key_F3), &TForm_stockdoc::add);
    add->setToolTip(QStringLiteral("增加 F3"));
    auto* edit = makeAction("edit_Action", QStringLiteral("修改"), QKeySequence(Qt::Key_F4), &TForm_stockdoc::edit);
    edit->setToolTip(QStringLiteral("修改 F4"));
    auto* save = makeAction("save_Action", QStringLiteral("保存"), QKeySequence(Qt::Key_F2), &TForm_stockdoc::save);
    save->setToolTip(QStringLiteral("保存 F2"));
    // Preview is not added to the dialog and has no shortcut; it is reached from the toolbar only.
    auto* preview = new QAction(QStringLiteral("预览"), this);
    preview->setObjectName(QStringLiteral("preview_Action"));
    connect(preview, &QAction::triggered, this, common::Guard([this] { print(GridOutput::Preview); }));
    // This local hides the member print, so the lambda below must call this->print; the preview
    // lambda above still sees the member, since it comes before this declaration.
    auto* print = new QAction(QStringLiteral("打印"), this);
    print->setObjectName(QStringLiteral("print_Action"));
    print->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    print->setToolTip(QStringLiteral("打印 Ctrl+P"));
    connect(print, &QAction::triggered, this, common::Guard([this] { this->print(GridOutput::Print); }));
    addAction(print);
    // The import action always exists, but only kinds that allow import show it on the toolbar,
    // and importLines checks the kind again.
    auto* import = makeAction("import_Action", QStringLiteral("导入"), {}, &TForm_stockdoc::importLines);
    auto* del = makeAction("delete_Action", QStringLiteral("删除单据"), {}, &TForm_stockdoc::deleteDocument);
    // The step values are what browse switches on: −2 first, −1 prior, 1 next, 2 last.
    auto nav = [&](const char* name, const char* text, const QKeySequence& key, int step) {
        auto* a = new QAction(QString::fromUtf8(text), this);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(key);
        a->setToolTip(QString::fromUtf8(text) + QLatin1Char(' ') + key.toString());
        connect(a, &QAction::triggered, this, common::Guard([this, step] { browse(step); }));
        addAction(a);
        return a;
    };
    auto* first = nav("first_Action", "至首", QKeySequence(Qt::CTRL | Qt::Key_Home), -2);
    auto* prior = nav("prior_Action", "前翻", QKeySequence(Qt::Key_PageUp), -1);
    auto* next = nav("next_Action", "后翻", QKeySequence(Qt::Key_PageDown), 1);
    auto* last = nav("last_Action", "至尾", QKeySequence(Qt::CTRL | Qt::Key_End), 2);
    auto* append = makeAction("append_Action", QStringLiteral("追加分录"), QKeySequence(Qt::Key_F8), &TForm_stockdoc::appendLine);
    auto* remove = makeAction("remove_Action", QStringLiteral("删除分录"), QKeySequence(Qt::Key_F9), &TForm_stockdoc::deleteLine);
    auto* insert = makeAction("insert_Action", QStringLiteral("插入分录(&I)"), QKeySequence(Qt::CTRL | Qt::Key_I),
                              &TForm_stockdoc::insertLine);
    // Ctrl+D saves the grid's current column widths under the kind's class name; load restores
    // them through LoadGridWidths.
    auto* widths = new QAction(QStringLiteral("设置表格宽度"), this);
    widths->setObjectName(QStringLiteral("widths_Action"));
    widths->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    connect(widths, &QAction::triggered, this, [this] { SaveGridWidths(m_kind.className, m_grid->view()); });
    addAction(widths);
    // Closing rejects the dialog; keyPressEvent maps Esc to the same reject.
    auto* quit = new QAction(QStringLiteral("退出"), this);
    quit->setObjectName(QStringLiteral("close_Action"));
    quit->setToolTip(QStringLiteral("退出 Esc"));
    connect(quit, &QAction::triggered, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    auto* menuBar = new QMenuBar(this);
    QMenu* menu = menuBar->addMenu(QStringLiteral("单据"));
    // The menu has print but not preview, and deleting a document is offered only here, not on the
    // toolbar.
    menu->addActions({add, edit, save, print, del});
    menu->addSeparator();
    menu->addActions({first, prior, next, last});
    menu->addSeparator();
    menu->addActions({append, remove, insert, widths});
    menu->addSeparator();
    menu->addAction(quit);
    layout->setMenuBar(menuBar);

    auto* toolbar = new QToolBar(this);
    toolbar->addActions({add, edit, save, preview, print});
    if (m_kind.importLines) toolbar->addAction(import);
    toolbar->addSeparator();
    toolbar->addActions({first, prior, next, last});
    toolbar->addSeparator();
    toolbar->addAction(quit);
    layout->addWidget(toolbar);

    // The heading is the kind's print title, bold and six points larger than the default font.
    auto* title = new QLabel(m_kind.printTitle, this);
    title->setObjectName(QStringLiteral("title_Label"));
    title->setAlignment(Qt::AlignCenter);
    QFont f = title->font();
    f.setPointSize(f.pointSize() + 6);
    f.setBold(true);
    title->setFont(f);
    layout->addWidget(title);

    auto* form = new QGridLayout;
    auto label = [&](const QString& text, int row, int column) { form->addWidget(new QLabel(text, this), row, column); };
    label(QStringLiteral("单号："), 0, 0);
    // The number is never typed: the save procedure returns it, and showHeader displays it.
    m_number = new QLineEdit(this);
    m_number->setObjectName(QStringLiteral("DH_Edit"));
    m_number->setReadOnly(true);
    form->addWidget(m_number, 0, 1);
    label(QStringLiteral("日期："), 0, 2);
    // A new window starts on today's date until a document is shown.
    m_date = new QDateEdit(QDate::currentDate(), this);
    m_date->setObjectName(QStringLiteral("rq_edit"));
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_date->setCalendarPopup(true);
    form->addWidget(m_date, 0, 3);
    int row = 1;
    // Kinds without a party leave m_party unset; every later use tests m_party or the kind before
    // touching it.
    if (m_kind.party != StockDocumentKind::Party::None) {
        label(m_kind.partyCaption, row, 0);
        m_party = new QComboBox(this);
        // The object name follows the party kind: the supplier list or the receiving-branch list.
        m_party->setObjectName(m_kind.party == StockDocumentKind::Party::Supplier ? QStringLiteral("gys_ButtonEdit")
                                                                                   : QStringLiteral("drgsbh_ButtonEdit"));
        form->addWidget(m_party, row, 1);
    }
    // The handler list shares the party row, in the right half; an empty handlerCaption leaves
    // m_handler unset, and each use tests it.
    if (!m_kind.handlerCaption.isEmpty()) {
        label(m_kind.handlerCaption, row, 2);
        m_handler = new QComboBox(this);
        m_handler->setObjectName(QStringLiteral("jbr_ButtonEdit"));
        form->addWidget(m_handler, row, 3);
    }
    // The remark always takes the following row, whether or not the party row holds anything.
    ++row;
    label(QStringLiteral("备注："), row, 0);
    m_remark = new QLineEdit(this);
    m_remark->setObjectName(QStringLiteral("bzh_Edit"));
    form->addWidget(m_remark, row, 1, 1, 3);
    m_remark->installEventFilter(common::QuoteRefusal::instance());
    layout->addLayout(form);

    // The grid edits m_lines directly, so every value the window reads from the dataset is what
    // the grid shows.
    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("jxc_Grid"));
    m_grid->setDataSet(&m_lines);
    for (const StockLineColumn& c : m_kind.columns) {
        m_grid->addColumn(c.caption, c.field, c.width);
        // Column sums appear only for kinds with a footer, and the "合计" label then sits under the
        // goods code column.
        if (c.sum && m_kind.footer) m_grid->setFooterSum(c.field);
        // What the window computes or fills from the goods is shown, never typed.
        if (c.readOnly) m_grid->model()->setFieldReadOnly(c.field);
    }
    m_grid->setFooterVisible(m_kind.footer);
    if (m_kind.footer) m_grid->setFooterText(QStringLiteral("bh"), QStringLiteral("合计"));
    m_grid->view()->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_grid->view()->addAction(remove);
    // AnyKeyPressed lets typing into a cell start editing it at once.
    m_grid->view()->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                    QAbstractItemView::AnyKeyPressed);
    InstallGridRowKeys(m_grid->view());
    // The window watches the view's keys for the Ctrl+Enter lookups in eventFilter.
    m_grid->view()->installEventFilter(this);
    layout->addWidget(m_grid, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("制单："), this));
    m_maker = new QLabel(this);
    m_maker->setObjectName(QStringLiteral("zhd_Label"));
    bottom->addWidget(m_maker);
    bottom->addStretch();
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("zt_Label"));
    bottom->addWidget(m_status);
    layout->addLayout(bottom);

    InstallEnterToNext(this);

    // What a typed cell brings with it (the goods' name and price, the amount, the difference),
    // once the cell's value is in the line.
    auto* delegate = new LineDelegate(m_grid->view());
    // Nothing happens in browse. Otherwise the field name comes from the dataset column at the
    // edited index, and cellChanged runs inside Guarded.
    delegate->setAfterCommit([this](const QModelIndex& index) {
        if (m_state == 0) return;
        const QString field = m_lines.field(index.column()).name;
        common::Guarded([&] { cellChanged(index.row(), field); });
    });
    m_grid->view()->setItemDelegate(delegate);
    // Leaving a line changed on screen stores it (its checks, then its work row); a refused line
    // takes the cursor back.
    connect(&m_lines, &common::DataSet::currentChanged, this, [this] {
        // m_busy is raised while the window moves or fills lines itself, so those moves store
        // nothing; in browse there is nothing pending.
        if (m_busy || m_state == 0) return;
        // The line now under the cursor is skipped, so a changed line is written only after the
        // cursor has left it; −1 means no current row.
        const qint64 current = m_lines.currentRow() >= 0 ? m_lines.value(u"id").toLongLong() : -1;
        QList<qint64> ids(m_changed.cbegin(), m_changed.cend());
        // Pending lines are written in ascending id order, and the first refused line ends the
        // loop, leaving the later ones in m_changed.
        std::sort(ids.begin(), ids.end());
        for (qint64 id : ids) {
            if (id == current) continue;
            if (!common::Guarded([&] { storeLine(id); })) return;
        }
    });
}

// Reads a row's id without moving the dataset cursor.
qint64 TForm_stockdoc::lineId(int row) const
{
    return m_lines.value(row, m_lines.fieldIndex(u"id")).toLongLong();
}

void TForm_stockdoc::numberLine(qint64 id)
{
    // A new line gets its number (`id`, or the next one), the kind, the operator and zeros when
    // something is first typed into it (a line left blank stays no line), or when it is inserted.
    if (m_lines.value(u"id").toLongLong() != 0) return;
    setLine(QStringLiteral("id"), id > 0 ? id : ++m_lastId);
    setLine(QStringLiteral("flag"), m_kind.code);
    setLine(QStringLiteral("czy"), Sysinfo().czy);
    // Numeric fields left blank become 0, while values typed before numbering are kept.
    for (const char* f : {"sl", "dj", "je", "pdsl", "kcsl", "xsje", "jf", "cbj"})
        if (m_lines.text(QString::fromLatin1(f)).trimmed().isEmpty()) setLine(QString::fromLatin1(f), 0);
    // A null sale number or card becomes an empty string.
    for (const char* f : {"xsdh", "cardbh"})
        if (m_lines.isNull(QString::fromLatin1(f))) setLine(QString::fromLatin1(f), QString());
}

// m_loaded makes load run only on the first show, so showing the window again keeps its position
// and any unsaved edit.
void TForm_stockdoc::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_loaded) {
        m_loaded = true;
        common::Guarded([this] { load(); });
    }
}

void TForm_stockdoc::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Ctrl+Enter on the grid opens the sale lookup when the cursor is in the xsdh column and the goods
// lookup otherwise. The key is consumed either way, so it neither edits nor moves.
bool TForm_stockdoc::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_grid->view() && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (IsEnterKey(key->key()) && (key->modifiers() & Qt::ControlModifier)) {
            const QModelIndex current = m_grid->view()->currentIndex();
            const bool sale = current.isValid() && m_lines.field(current.column()).name == QLatin1String("xsdh");
            common::Guarded([&] { sale ? chooseSale() : chooseGoods(); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

QString TForm_stockdoc::status() const
{
    return QString::fromUtf8(kStatus[m_state]);
}

void TForm_stockdoc::load()
{
    // The operator holds the right to change printed documents of this kind when s_czy_qx has at
    // least one row pairing their code with printedRight. edit and deleteDocument pass this to
    // MayEditDocument.
    m_holdsRight =
        CountWhere(QStringLiteral("s_czy_qx"), QStringLiteral("bh=%1 and mch=%2").arg(Q(Sysinfo().czy), Q(m_kind.printedRight))) > 0;
    common::DataSet list;
    // All suppliers are listed; receiving branches exclude the operator's own branch.
    if (m_kind.party == StockDocumentKind::Party::Supplier)
        OpenQuery(QStringLiteral("select bh,mch from s_jxc_gys order by bh"), list);
    else if (m_kind.party == StockDocumentKind::Party::ReceivingBranch)
        OpenQuery(QStringLiteral("select bh,mch from s_Gs where bh<>%1 order by bh").arg(Q(Sysinfo().gsbh)), list);
    // One dataset is reused: it is copied into the party list before the handler query reopens it.
    if (m_party) FillCodeNameList(list, m_party);
    if (m_handler) {
        // Handlers are the operators with flag 0.
        OpenQuery(QStringLiteral("select bh,mch from s_czy where flag=0 order by bh"), list);
        FillCodeNameList(list, m_handler);
    }
    // An empty number leaves the headers on the last document.
    reloadHeaders(QString());
    showHeader();
    // With no saved document, the loader is asked for kNoDocument.
    loadLines(m_headers.isEmpty() ? QString::fromLatin1(kNoDocument) : m_headers.text(u"dh"));
    setState(0);
    LoadGridWidths(m_kind.className, m_grid->view());
}

// Every header of the kind is reopened in number order, and the cursor lands on the given number.
// An empty or unknown number lands on the last header, the one with the highest number; save
// passes the number it just got.
void TForm_stockdoc::reloadHeaders(const QString& number)
{
    OpenQuery(QStringLiteral("select * from %1  order by dh").arg(m_kind.headerView), m_headers);
    if (number.isEmpty() || !m_headers.locate(QStringLiteral("dh"), number)) m_headers.last();
}

// Items read "code-name", and an item matches when its part before the dash equals code. The loop
// keeps the last match, and an empty code or no match sets index −1, which shows no choice.
void TForm_stockdoc::selectByCode(QComboBox* list, const QString& code)
{
    if (!list) return;
    int found = -1;
    for (int i = 0; i < list->count() && !code.isEmpty(); ++i)
        if (CodeBeforeDash(list->itemText(i)) == code) found = i;
    list->setCurrentIndex(found);
}

void TForm_stockdoc::showHeader()
{
    // Without documents, the header clears and the branch becomes the operator's own, as for a new
    // document.
    if (m_headers.isEmpty()) {
        m_number->clear();
        m_remark->clear();
        m_maker->clear();
        selectByCode(m_party, QString());
        selectByCode(m_handler, QString());
        m_branch = Sysinfo().gsbh;
        return;
    }
    m_number->setText(m_headers.text(u"dh"));
    // Only the first ten characters of rq are parsed, as yyyy-MM-dd, so any time part is ignored.
    m_date->setDate(QDate::fromString(m_headers.text(u"rq").left(10), QStringLiteral("yyyy-MM-dd")));
    if (m_kind.party == StockDocumentKind::Party::Supplier) selectByCode(m_party, m_headers.text(u"gys"));
    if (m_kind.party == StockDocumentKind::Party::ReceivingBranch) {
        // Another branch's transfer may name this operator's branch: it is listed for the display.
        const QString code = m_headers.text(u"drgsbh");
        selectByCode(m_party, code);
        // Index −1 after the search means the branch is not in the list, which is always the case
        // for the operator's own branch, because load leaves it out.
        if (m_party->currentIndex() < 0 && !code.isEmpty()) {
            m_party->addItem(code + QLatin1Char('-') + m_headers.text(u"drgsbhmch"));
            m_party->setCurrentIndex(m_party->count() - 1);
        }
    }
    selectByCode(m_handler, m_headers.text(u"jbr"));
    m_remark->setText(m_headers.text(u"bzh"));
    m_maker->setText(m_headers.text(u"zhdmch"));
    // The document's own branch is kept, and save passes it on, so an edited document stays with
    // the branch it was made in.
    m_branch = m_headers.text(u"gsbh");
}

void TForm_stockdoc::loadLines(const QString& number)
{
    // m_busy holds off the line-leave handler while the dataset reopens and the cursor moves, and
    // the scope guard clears it even when the query fails.
    m_busy = true;
    const auto done = qScopeGuard([this] { m_busy = false; });
    // The kind's loader procedure receives the document number and the operator code.
    OpenQuery(QStringLiteral("exec %1 %2,%3").arg(m_kind.lineLoader, Q(number), Q(Sysinfo().czy)), m_lines);
    m_stored.clear();
    m_changed.clear();
    m_lastId = 0;
    for (int r = 0; r < m_lines.recordCount(); ++r) {
        const qint64 id = m_lines.value(r, m_lines.fieldIndex(u"id")).toLongLong();
        // Every loaded line is counted as having a work row, so deleteLine removes that row;
        // m_changed starts empty.
        m_stored.insert(id);
        // m_lastId ends at the highest loaded id, or 0 when no lines load.
        m_lastId = qMax(m_lastId, id);
    }
    m_lines.first();
}

void TForm_stockdoc::setState(int state)
{
    m_state = state;
    // In browse the whole grid is read-only; add and edit open it, and the kind's read-only fields
    // stay closed.
    m_grid->model()->setReadOnly(state == 0);
    m_status->setText(status());
}

QString TForm_stockdoc::partyCode() const
{
    // The code part of the shown "code-name" text, or empty when the kind has no party list.
    return m_party ? CodeBeforeDash(m_party->currentText()) : QString();
}

QString TForm_stockdoc::handlerCode() const
{
    return m_handler ? CodeBeforeDash(m_handler->currentText()) : QString();
}

// Works from browse only. Loading kNoDocument also empties m_stored and m_changed and restarts
// numbering at 0. The operator becomes the maker and their branch the document's branch, and the
// number stays empty until save.
void TForm_stockdoc::add()
{
    if (m_state != 0) return;
    loadLines(QString::fromLatin1(kNoDocument));
    m_number->clear();
    selectByCode(m_party, QString());
    selectByCode(m_handler, QString());
    m_remark->clear();
    m_date->setDate(QDate::currentDate());
    m_maker->setText(Sysinfo().czymch);
    m_branch = Sysinfo().gsbh;
    setState(1);
    if (m_party) m_party->setFocus();
    else m_remark->setFocus();
}

void TForm_stockdoc::edit()
{
    // Refused while adding or with no document shown; from edit it just sets edit again.
    if (m_state == 1 || m_headers.isEmpty()) return;
    // A document counts as printed when its header flag reads "1"; MayEditDocument weighs that
    // against admin status and the right read in load.
    const bool printed = m_headers.text(u"flag") == QLatin1String("1");
    if (!MayEditDocument(printed, Sysinfo().isAdmin(), m_holdsRight)) {
        InfoBox(QStringLiteral("你无权修改打印过单据！"));
        return;
    }
    setState(2);
}

void TForm_stockdoc::browse(int step)
{
    if (m_headers.isEmpty()) return;
    // The header cursor position is kept so an unchanged position can be detected.
    const int before = m_headers.currentRow();
    switch (step) {
    case -2: m_headers.first(); break;
    case -1: m_headers.prior(); break;
    case 1: m_headers.next(); break;
    default: m_headers.last(); break;
    }
    // If the cursor did not move while browsing, nothing happens. While adding or editing, any
    // navigation ends the edit without saving and reloads the shown document; for example, 后翻 on
    // the last document during an edit discards it.
    if (m_headers.currentRow() == before && m_state == 0) return;
    setState(0);
    showHeader();
    loadLines(m_headers.text(u"dh"));
}

void TForm_stockdoc::setLine(const QString& field, const QVariant& value)
{
    // In browse the record is opened for this one field and posted at once; in Insert or Edit the
    // value joins the open record and stays unposted.
    const bool browsing = m_lines.state() == common::DataSet::State::Browse;
    if (browsing) m_lines.edit();
    m_lines.setValue(field, value);
    if (browsing) m_lines.post();
}

void TForm_stockdoc::cellChanged(int row, const QString& field)
{
    m_busy = true;
    const auto done = qScopeGuard([this] { m_busy = false; });
    // The edited row becomes current, so numberLine and setLine act on it; m_busy keeps this move
    // from writing lines.
    if (row != m_lines.currentRow()) m_lines.moveTo(row);
    numberLine();
    // The line is now pending; it is written when the cursor leaves it, or by storeChangedLines.
    m_changed.insert(m_lines.value(u"id").toLongLong());
    if (field == QLatin1String("bh") && !m_lines.text(u"bh").trimmed().isEmpty()) {
        // A changed code fills the line anew: its name and unit are not typed, so they must follow.
        fillGoods(m_lines.text(u"bh").trimmed());
    } else if (field == QLatin1String("pdsl") || (m_kind.code == 4 && field == QLatin1String("dj"))) {
        // Stocktake quantity is counted minus book. For example, pdsl 8 and kcsl 10 give sl −2,
        // and je becomes LineAmount(−2, dj).
        const Money sl = NumberValue(m_lines.text(u"pdsl")) - NumberValue(m_lines.text(u"kcsl"));
        setLine(QStringLiteral("sl"), sl.toPlainString());
        setLine(QStringLiteral("je"), LineAmount(sl, NumberValue(m_lines.text(u"dj"))).toPlainString());
    } else if (field == QLatin1String("dj") || field == QLatin1String("sl")) {
        // For the other kinds, a changed price or quantity recomputes je from sl and dj.
        setLine(QStringLiteral("je"),
                LineAmount(NumberValue(m_lines.text(u"sl")), NumberValue(m_lines.text(u"dj"))).toPlainString());
    } else if (field == QLatin1String("xsdh") && m_lines.text(u"cardbh").trimmed().isEmpty() &&
               !m_lines.text(u"xsdh").trimmed().isEmpty()) {
        // A sale number typed with an empty card brings the card from the sale header in
        // t_sale_hz; a card already present is kept, and an unknown sale leaves it empty.
        common::DataSet sale;
        OpenQuery(QStringLiteral("select * from t_sale_hz where dh=%1").arg(Q(m_lines.text(u"xsdh").trimmed())), sale);
        if (!sale.isEmpty()) setLine(QStringLiteral("cardbh"), sale.text(u"cardbh"));
    }
}

void TForm_stockdoc::fillGoods(const QString& code)
{
    common::DataSet goods;
    // For a stocktake, the query adds the book quantity held by the operator's branch in
    // t_jxc_spye as column sl of the goods row.
    if (m_kind.code == 4)
        OpenQuery(QStringLiteral("select *,(select sl from t_jxc_spye where bh=s_goods.bh and gsbh=%1) as sl from s_goods "
                                 "where bh=%2")
                      .arg(Q(Sysinfo().gsbh), Q(code)),
                  goods);
    else
        OpenQuery(QStringLiteral("select * from s_goods where bh=%1").arg(Q(code)), goods);
    if (goods.isEmpty()) {
        // No such goods (refused when the cursor leaves the line): no other goods' name stays.
        setLine(QStringLiteral("mch"), QString());
        setLine(QStringLiteral("dw"), QString());
        return;
    }
    setLine(QStringLiteral("mch"), goods.text(u"mch"));
    setLine(QStringLiteral("dw"), goods.text(u"dw"));
    // The catalogue price jj replaces the line's price only for kinds that take it.
    if (m_kind.priceFromCatalogue) setLine(QStringLiteral("dj"), NumberText(goods.text(u"jj")));
    if (m_kind.code == 4) {
        // A stocktake takes the book quantity and recomputes sl from it; je is then recomputed for
        // every kind.
        setLine(QStringLiteral("kcsl"), NumberText(goods.text(u"sl")));
        const Money sl = NumberValue(m_lines.text(u"pdsl")) - NumberValue(m_lines.text(u"kcsl"));
        setLine(QStringLiteral("sl"), sl.toPlainString());
    }
    setLine(QStringLiteral("je"), LineAmount(NumberValue(m_lines.text(u"sl")), NumberValue(m_lines.text(u"dj"))).toPlainString());
    // On to the fourth column, after the key that left the cell has moved the cursor.
    const int row = m_lines.currentRow();
    QTableView* view = m_grid->view();
    // Two nested zero-delay timers put the move behind the events queued when the first one fires,
    // so the key's own cursor move happens first. The row check skips a row that is gone by then.
    QTimer::singleShot(0, view, [view, row] {
        QTimer::singleShot(0, view, [view, row] {
            if (row < view->model()->rowCount())
                view->setCurrentIndex(view->model()->index(row, view->horizontalHeader()->logicalIndex(3)));
        });
    });
}

void TForm_stockdoc::chooseGoods()
{
    // Works only while adding or editing, and only an accepted lookup with a current row fills the
    // line.
    if (m_state == 0) return;
    TForm_help help(this);
    help.setMode(kLookupStockGoods);
    if (help.exec() != QDialog::Accepted || help.rows().currentRow() < 0) return;
    // Code, name, unit, catalogue price and, for a stocktake, book quantity come from the lookup's
    // own row, with no further query.
    const common::DataSet& g = help.rows();
    // An empty grid with no new line open gets one, so the values have a line to go into.
    if (m_lines.recordCount() == 0 && m_lines.state() != common::DataSet::State::Insert) GridAppendRow(m_grid->view());
    // m_busy keeps the fills and the cursor move below from writing lines.
    m_busy = true;
    const auto done = qScopeGuard([this] { m_busy = false; });
    numberLine();
    setLine(QStringLiteral("bh"), g.text(u"bh"));
    setLine(QStringLiteral("mch"), g.text(u"mch"));
    setLine(QStringLiteral("dw"), g.text(u"dw"));
    if (m_kind.priceFromCatalogue) setLine(QStringLiteral("dj"), NumberText(g.text(u"jj")));
    if (m_kind.code == 4) setLine(QStringLiteral("kcsl"), NumberText(g.text(u"sl")));
    m_changed.insert(m_lines.value(u"id").toLongLong());
    QTableView* view = m_grid->view();
    // The cursor goes to the fourth shown column, as in fillGoods.
    view->setCurrentIndex(view->model()->index(m_lines.currentRow(), view->horizontalHeader()->logicalIndex(3)));
}

void TForm_stockdoc::chooseSale()
{
    // A current line is needed; the chosen document's number and card replace any card the line
    // had.
    if (m_state == 0 || m_lines.currentRow() < 0) return;
    TForm_help help(this);
    help.setMode(kLookupDocuments);
    if (help.exec() != QDialog::Accepted || help.rows().currentRow() < 0) return;
    m_busy = true;
    const auto done = qScopeGuard([this] { m_busy = false; });
    numberLine();
    setLine(QStringLiteral("xsdh"), help.rows().text(u"dh"));
    setLine(QStringLiteral("cardbh"), help.rows().text(u"cardbh"));
    m_changed.insert(m_lines.value(u"id").toLongLong());
}

bool TForm_stockdoc::storeLine(qint64 id)
{
    int row = -1;
    // The row is found by id. A missing id means the line was deleted or cancelled, so only its
    // pending mark is dropped.
    for (int r = 0; r < m_lines.recordCount() && row < 0; ++r)
        if (m_lines.value(r, m_lines.fieldIndex(u"id")).toLongLong() == id) row = r;
    if (row < 0) {
        m_changed.remove(id);
        return true;
    }
    const auto at = [&](const char* field) { return m_lines.text(row, m_lines.fieldIndex(QString::fromLatin1(field))).trimmed(); };
    // A refused line gets the cursor in its first column and a message, and common::Abandon ends
    // the call before anything is written.
    const auto refuse = [&](const char* text) {
        QTableView* view = m_grid->view();
        view->setCurrentIndex(view->model()->index(row, view->horizontalHeader()->logicalIndex(0)));
        InfoBox(QString::fromUtf8(text));
        common::Abandon();
    };
    const QString code = at("bh");
    if (code.isEmpty()) refuse("物品编号不能为空！");
    // The code is checked against s_goods even when a name is shown.
    if (CountWhere(QStringLiteral("s_goods"), QStringLiteral("bh=") + Q(code)) == 0) refuse("没有定义此种商品！");
    // The amounts follow quantity and price (a stocktake's quantity is counted − book).
    const common::Money dj = NumberValue(at("dj"));
    // For example, a stocktake line with pdsl 12 and kcsl 10 is written with sl 2, whatever sl the
    // grid shows.
    const common::Money sl = m_kind.code == 4 ? NumberValue(at("pdsl")) - NumberValue(at("kcsl")) : NumberValue(at("sl"));
    // Operator, kind and id together name one work row.
    const QString where = QStringLiteral("czy=%1 and flag=%2 and id=%3").arg(Q(Sysinfo().czy)).arg(m_kind.code).arg(id);
    // The values follow the insert's column order. The price is written twice, as dj and as cbj,
    // je is recomputed rather than read from the grid, and mxbzh is taken untrimmed.
    QStringList values{Q(Sysinfo().czy), QString::number(m_kind.code), QString::number(id), Q(code), Q(at("mch")), Q(at("dw")),
                       dj.toPlainString(), sl.toPlainString(), LineAmount(sl, dj).toPlainString(), dj.toPlainString(),
                       NumberText(at("pdsl")), NumberText(at("kcsl")), Q(at("xsdh")), NumberText(at("xsje")),
                       NumberText(at("jf")), Q(at("cardbh")), Q(m_lines.text(row, m_lines.fieldIndex(u"mxbzh")))};
    // One request: the line's old work row (if any) and its new one.
    ExecSql(QStringLiteral("delete from t_jxc_tmp where %1;insert into t_jxc_tmp (czy, flag, id, bh, mch, dw, dj, sl, je, cbj, "
                           "pdsl, kcsl, xsdh, xsje, jf, cardbh, mxbzh) values (%2)")
                .arg(where, values.join(QLatin1Char(','))));
    m_stored.insert(id);
    m_changed.remove(id);
    return true;
}

void TForm_stockdoc::storeChangedLines()
{
    // The grid's open record is closed first, so the values to be written are in the dataset, and
    // m_busy keeps the cancel or post from starting the line-leave handler.
    if (m_lines.state() == common::DataSet::State::Insert && m_lines.text(u"bh").trimmed().isEmpty()) {
        // A new line with nothing typed goes.
        m_busy = true;
        m_lines.cancel();
        m_busy = false;
    } else if (m_lines.state() != common::DataSet::State::Browse) {
        m_busy = true;
        m_lines.post();
        m_busy = false;
    }
    QList<qint64> ids(m_changed.cbegin(), m_changed.cend());
    std::sort(ids.begin(), ids.end());
    // Unlike the line-leave handler, this also writes the current line, and it is not wrapped in
    // Guarded, so a refusal ends the calling action there.
    for (qint64 id : ids) storeLine(id);
}

void TForm_stockdoc::appendLine()
{
    if (m_state == 0) return;
    // Pending lines are written before the new line opens.
    storeChangedLines();
    GridAppendRow(m_grid->view());
}

void TForm_stockdoc::insertLine()
{
    if (m_state == 0) return;
    QTableView* view = m_grid->view();
    const auto toFirstColumn = [&] {
        view->setCurrentIndex(view->model()->index(m_lines.currentRow(), view->horizontalHeader()->logicalIndex(0)));
        view->setFocus();
    };
    // With a blank new line already open, no second one is made.
    if (m_lines.state() == common::DataSet::State::Insert && m_lines.text(u"bh").trimmed().isEmpty()) {
        toFirstColumn();  // the cursor is on a new line already
        return;
    }
    // Pending lines are written first, so their work rows exist under the ids about to shift.
    storeChangedLines();
    const int row = m_lines.currentRow();
    if (row < 0) {
        // An empty grid simply gets an appended line.
        GridAppendRow(view);
        return;
    }
    // The new line takes the number of the first numbered line from here on, and those lines
    // move one number up, on screen and in their work rows: the numbers stay in the shown order,
    // so the saved document's lines do too. The work rows pass through negative numbers, so no
    // two ever share one.
    qint64 id = 0;
    // Unnumbered rows read 0 and are passed over. If no numbered line follows, id stays 0 and
    // numberLine gives the new line the next number.
    for (int r = row; r < m_lines.recordCount() && id == 0; ++r) id = lineId(r);
    m_busy = true;
    const auto done = qScopeGuard([this] { m_busy = false; });
    if (id > 0) {
        const QString mine = QStringLiteral("czy=%1 and flag=%2").arg(Q(Sysinfo().czy)).arg(m_kind.code);
        ExecSql(QStringLiteral("update t_jxc_tmp set id=-id-1 where %1 and id>=%2;"
                               "update t_jxc_tmp set id=-id where %1 and id<0")
                    .arg(mine)
                    .arg(id));
        QSet<qint64> stored;
        // m_stored shifts the same way: {1, 2, 3} becomes {1, 3, 4}.
        for (qint64 s : std::as_const(m_stored)) stored.insert(s >= id ? s + 1 : s);
        m_stored = stored;
        // Each row's new id comes from its own old id, so the loop order does not matter; rows
        // below id, and unnumbered rows, keep theirs.
        for (int r = 0; r < m_lines.recordCount(); ++r) {
            if (lineId(r) < id) continue;
            m_lines.moveTo(r);
            setLine(QStringLiteral("id"), lineId(r) + 1);
        }
        // The highest number has grown by one.
        ++m_lastId;
        // The cursor returns to the row where the new line goes.
        m_lines.moveTo(row);
    }
    m_lines.insert();
    // In the example the new line takes 2.
    numberLine(id);
    toFirstColumn();
}

void TForm_stockdoc::deleteLine()
{
    if (m_state == 0) return;
    // With no current line and none being inserted, there is nothing to delete.
    if (m_lines.currentRow() < 0 && m_lines.state() != common::DataSet::State::Insert) {
        QApplication::beep();
        return;
    }
    m_busy = true;
    const auto done = qScopeGuard([this] { m_busy = false; });
    const qint64 id = m_lines.value(u"id").toLongLong();
    // The pending mark goes in every case.
    m_changed.remove(id);
    // A line still being inserted is only cancelled.
    if (m_lines.state() == common::DataSet::State::Insert) {
        m_lines.cancel();
        return;
    }
    // The work row goes too, so the save never books a line the operator removed.
    if (m_stored.contains(id))
        ExecSql(QStringLiteral("delete from t_jxc_tmp where czy=%1 and flag=%2 and id=%3").arg(Q(Sysinfo().czy)).arg(m_kind.code).arg(id));
    m_stored.remove(id);
    m_lines.deleteCurrent();
    m_lines.mergeChanges();
}

void TForm_stockdoc::save()
{
    if (m_state == 0) return;
    // Editing cannot move a document into another month: SameMonth compares the new date with the
    // header's rq.
    if (m_state == 2 && !SameMonth(m_date->date(), m_headers.text(u"rq"))) {
        InfoBox(QStringLiteral("不能修改日期的月份"));
        return;
    }
    // Supplier and receiving branch are required, while the handler may stay empty.
    if (m_kind.party == StockDocumentKind::Party::Supplier && partyCode().isEmpty()) {
        InfoBox(QStringLiteral("供货商不能为空！"));
        m_party->setFocus();
        return;
    }
    if (m_kind.party == StockDocumentKind::Party::ReceivingBranch && partyCode().isEmpty()) {
        InfoBox(QStringLiteral("调入分支机构不能为空！"));
        m_party->setFocus();
        return;
    }
    // Pending lines become work rows before the save procedure runs.
    storeChangedLines();
    StockSaveHeader h;
    h.state = m_state;
    h.branch = m_branch;
    // A new document goes with an empty number; the procedure answers with the number it assigned.
    h.number = m_state == 2 ? m_headers.text(u"dh") : QString();
    h.date = m_date->date();
    h.party = partyCode();
    h.handler = handlerCode();
    h.remark = m_remark->text();
    h.operatorCode = Sysinfo().czy;
    common::DataSet answer;
    OpenQuery(StockSaveCall(m_kind, h), answer);
    const QString number = answer.text(u"result").trimmed();
    // An empty or "0" result means failure, and the window stays in add or edit with its lines.
    if (number.isEmpty() || number == QLatin1String("0")) {
        InfoBox(QStringLiteral("数据保存失败！"));
        return;
    }
    // On success the headers reopen on the saved number, the window returns to browse, and the
    // lines reload from the saved document.
    reloadHeaders(number);
    setState(0);
    showHeader();
    loadLines(number);
}

void TForm_stockdoc::print(GridOutput output)
{
    // Prints only in browse, with a document shown that has at least one line.
    if (m_state != 0 || m_headers.isEmpty() || m_lines.isEmpty()) return;
    GridPrintLayout layout;
    layout.title = m_kind.printTitle;
    layout.bottomRight = QStringLiteral("制单：") + m_maker->text();
    layout.bottomLeft = QStringLiteral("备注：") + m_remark->text();
    // The header cells come from the kind's printCells, laid out as one row.
    layout.headerCells = StockPrintCells(m_kind, m_number->text(), m_party ? m_party->currentText() : QString(), m_date->date(),
                                         m_handler ? m_handler->currentText() : QString());
    layout.headerColumns = int(m_kind.printCells.size());
    layout.headerRows = 1;
    const bool printed = PrintGridDocument(this, m_grid, layout, output);
    // Marked printed only when the print ran.
    if (output != GridOutput::Print || !printed) return;
    const QString number = m_headers.text(u"dh");
    // The flag is set in the kind's table and in the local header copy, so edit and delete see the
    // document as printed without a reload.
    ExecSql(QStringLiteral("update %1 set flag=1 where dh=%2").arg(m_kind.table, Q(number)));
    m_headers.edit();
    m_headers.setValue(u"flag", 1);
    m_headers.post();
}

void TForm_stockdoc::importLines()
{
    // Only while adding, and only for kinds with import; the dialog calls importSheet when
    // confirmed.
    if (m_state != 1 || !m_kind.importLines) return;
    TForm_dr window(this);
    window.exec();
}

void TForm_stockdoc::importSheet(const Sheet& sheet, bool again)
{
    // Pending lines are written before the sheet's lines are added.
    storeChangedLines();
    if (again) {
        // A new import removes all of this operator's work rows of this kind and reloads an empty
        // grid, so numbering restarts at 1.
        ExecSql(QStringLiteral("delete from t_jxc_tmp where czy=%1 and flag=%2").arg(Q(Sysinfo().czy)).arg(m_kind.code));
        loadLines(QString::fromLatin1(kNoDocument));
    }
    // The goods the sheet names, read once.
    QStringList codes;
    // Rows are read from 2 up to the first empty code cell. With no codes there is no query, the
    // goods set stays empty, and no lines are added.
    for (int r = 2; r <= sheet.rowCount() && !sheet.cell(r, 1).trimmed().isEmpty(); ++r) codes << Q(sheet.cell(r, 1).trimmed());
    common::DataSet goods;
    if (!codes.isEmpty()) OpenQuery(QStringLiteral("select bh,mch,dw from s_goods where bh in (%1)").arg(codes.join(QLatin1Char(','))), goods);
    for (int r = 2; r <= sheet.rowCount() && !sheet.cell(r, 1).trimmed().isEmpty(); ++r) {
        const QString code = sheet.cell(r, 1).trimmed();
        // An unknown code gets an empty name and unit, and storeLine then refuses it.
        const bool known = goods.locate(QStringLiteral("bh"), code);
        // m_busy covers the append and the fills, so the line-leave handler writes nothing
        // halfway; it is cleared before storeLine.
        m_busy = true;
        m_lines.append();
        // Each imported line takes the next number.
        numberLine();
        m_lines.setValue(u"bh", code);
        m_lines.setValue(u"mch", known ? goods.text(u"mch") : QString());
        m_lines.setValue(u"dw", known ? goods.text(u"dw") : QString());
        m_lines.setValue(u"dj", NumberText(sheet.cell(r, 2)));
        m_lines.setValue(u"sl", NumberText(sheet.cell(r, 3)));
        // The amount comes from the sheet's quantity (column 3) and price (column 2), in the same
        // argument order as everywhere else.
        m_lines.setValue(u"je", LineAmount(NumberValue(sheet.cell(r, 3)), NumberValue(sheet.cell(r, 2))).toPlainString());
        m_lines.post();
        m_busy = false;
        // Each line is written right after it is posted, so a refused line stops the import and
        // the lines before it keep their work rows.
        storeLine(m_lines.value(u"id").toLongLong());
    }
}

void TForm_stockdoc::deleteDocument()
{
    // Works only in browse with a document shown, under the same printed-document rule as edit.
    if (m_state != 0 || m_headers.isEmpty()) return;
    const bool printed = m_headers.text(u"flag") == QLatin1String("1");
    if (!MayEditDocument(printed, Sysinfo().isAdmin(), m_holdsRight)) {
        InfoBox(QStringLiteral("你无权修改打印过单据！"));
        return;
    }
    const QString number = m_headers.text(u"dh");
    if (!common::Dialogs::askOkCancel(QStringLiteral("确定要删除单据%1吗？").arg(number), QStringLiteral("提示"))) return;
    common::DataSet answer;
    // p_jxc_del receives the kind code, the document number and the operator code.
    OpenQuery(QStringLiteral("exec p_jxc_del %1,%2,%3").arg(m_kind.code).arg(Q(number), Q(Sysinfo().czy)), answer);
    // Deletion counts as done only when the procedure answers with the same number.
    if (answer.text(u"result").trimmed() != number) {
        InfoBox(QStringLiteral("删除单据失败！"));
        return;
    }
    // The headers reopen on the last document.
    reloadHeaders(QString());
    showHeader();
    loadLines(m_headers.isEmpty() ? QString::fromLatin1(kNoDocument) : m_headers.text(u"dh"));
}

}  // namespace client
