/*
 * Edits the receipt layout in four grids: title lines, footer lines, detail columns and tail
 * items. load fills one data set per grid, and leaving a row, whether by moving the cursor or by
 * focus leaving the grid, sends it to postRow. postRow builds the statement through the free
 * Print*Sql helpers. Title and footer rows keep their stored key in oldmch and oldgsbh, so an edit
 * updates that line and deleteRow can remove it. m_loading suppresses posting while the data sets
 * are being refilled.
 */
#include "client/masterdata/receiptlayout.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QTableView>
#include <QVBoxLayout>

#include "client/core/datagrid.h"
#include "client/core/inputhelpers.h"
#include "client/core/remotecommands.h"
#include "client/core/sqlvalues.h"
#include "common/datasetmodel.h"
#include "common/dialogs.h"
#include "common/quoting.h"

namespace client {
namespace {

using common::QuoteSql;

QString flagText(bool footer)
{
    // Footers are stored with flag 0 and titles with flag 1, matching the two queries in load.
    return footer ? QStringLiteral("0") : QStringLiteral("1");
}

}  // namespace

QString PrintLineCondition(bool footer, const PrintLine& line)
{
    QString c = QStringLiteral("mch=%1 and flag=%2").arg(QuoteSql(line.mch), flagText(footer));
    // Titles are keyed by text alone, while a footer is also keyed by its branch code.
    if (footer) c += QStringLiteral(" and gsbh=") + QuoteSql(line.gsbh);
    return c;
}

std::optional<QString> PrintLineSql(bool footer, const PrintLine& line, const std::optional<PrintLine>& old)
{
    // Returns no statement for a blank line, so a line not typed yet is never stored.
    if (line.mch.trimmed().isEmpty()) return std::nullopt;
    // Titles always store an empty branch code, whatever the row holds.
    const QString gsbh = footer ? line.gsbh.trimmed() : QString();
    if (!old)
        return QStringLiteral("insert into s_print_title (mch,flag,gsbh) values (%1,%2,%3)")
            .arg(QuoteSql(line.mch), flagText(footer), QuoteSql(gsbh));
    return QStringLiteral("update s_print_title set mch=%1,gsbh=%2 where %3")
        .arg(QuoteSql(line.mch), QuoteSql(gsbh), PrintLineCondition(footer, *old));
}

std::optional<QString> PrintColumnSql(const QString& zd, const QString& wd, bool print)
{
    const auto width = CanonicalInteger(wd);
    // Returns no statement when the field is empty or the width yields no value from
    // CanonicalInteger; the same rule applies to the order in PrintTailSql.
    if (zd.isEmpty() || !width) return std::nullopt;
    return QStringLiteral("update s_print_mx set wd=%1,flag=%2 where zd=%3")
        .arg(*width, print ? QStringLiteral("1") : QStringLiteral("0"), QuoteSql(zd));
}

std::optional<QString> PrintTailSql(const QString& zd, const QString& xh, bool print)
{
    const auto order = CanonicalInteger(xh);
    if (zd.isEmpty() || !order) return std::nullopt;
    return QStringLiteral("update s_print_eof set xh=%1,flag=%2 where zd=%3")
        .arg(*order, print ? QStringLiteral("1") : QStringLiteral("0"), QuoteSql(zd));
}

ReceiptLayout::ReceiptLayout(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QGridLayout(this);
    build(Titles, QStringLiteral("标题设置"));
    build(Footers, QStringLiteral("脚注设置"));
    build(Details, QStringLiteral("明细内容设置"));
    build(Tail, QStringLiteral("票尾内容设置"));
    // Index k goes to grid row k/2 and column k%2, so indices 0 and 1 share the top row and 2 and
    // 3 the bottom.
    for (int k = 0; k < 4; ++k) layout->addWidget(m_grids[k]->parentWidget(), k / 2, k % 2);
    m_grids[Titles]->addColumn(QStringLiteral("标题"), QStringLiteral("mch"), 220);
    m_grids[Footers]->addColumn(QStringLiteral("脚注"), QStringLiteral("mch"), 180);
    m_grids[Footers]->addColumn(QStringLiteral("分支机构"), QStringLiteral("gsbh"), 70);
    m_grids[Details]->addColumn(QStringLiteral("名称"), QStringLiteral("mch"), 100);
    m_grids[Details]->addColumn(QStringLiteral("宽度"), QStringLiteral("wd"), 60);
    m_grids[Details]->addColumn(QStringLiteral("是否打印"), QStringLiteral("flag"), 70);
    m_grids[Tail]->addColumn(QStringLiteral("名称"), QStringLiteral("mch"), 100);
    m_grids[Tail]->addColumn(QStringLiteral("次序"), QStringLiteral("xh"), 60);
    m_grids[Tail]->addColumn(QStringLiteral("是否打印"), QStringLiteral("flag"), 70);
}

void ReceiptLayout::build(Kind kind, const QString& caption)
{
    auto* box = new QGroupBox(caption, this);
    auto* grid = new DataGrid(box);
    // The object names are picked by kind, so their order must follow the Kind values used with
    // m_grids and m_rows.
    grid->setObjectName(QStringList{QStringLiteral("bt_Grid"), QStringLiteral("jz_Grid"), QStringLiteral("mx_Grid"),
                                    QStringLiteral("pw_Grid")}
                            .at(kind));
    grid->setDataSet(&m_rows[kind]);
    grid->setFooterVisible(false);
    auto* l = new QVBoxLayout(box);
    l->addWidget(grid);
    m_grids[kind] = grid;
    // Only titles and footers can have lines added and deleted; detail and tail rows are fixed and
    // only their settings are edited.
    if (kind == Titles || kind == Footers) {
        grid->view()->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(grid->view(), &QWidget::customContextMenuRequested, this,
                [this, kind](const QPoint& pos) { showMenu(kind, pos); });
    }
    grid->view()->installEventFilter(this);
    // Leaving a row posts it.
    connect(grid->view()->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this, kind](const QModelIndex& current, const QModelIndex& previous) {
                // Rows are not posted while loading, nor when the cursor only changes column
                // within a row.
                if (m_loading || !previous.isValid() || previous.row() == current.row()) return;
                common::Guarded([&] { postRow(kind, previous.row()); });
            });
}

void ReceiptLayout::load()
{
    m_loading = true;
    // The guard clears m_loading on every exit, including an abandon from OpenQuery, so posting is
    // not left switched off.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_loading};
    // Titles and footers carry their key as read, so an edited line updates the stored one.
    OpenQuery(QStringLiteral("select *,mch as oldmch from s_print_title where flag=1"), m_rows[Titles]);
    OpenQuery(QStringLiteral("select *,mch as oldmch,gsbh as oldgsbh from s_print_title where flag=0"),
              m_rows[Footers]);
    OpenQuery(QStringLiteral("select * from s_print_mx"), m_rows[Details]);
    OpenQuery(QStringLiteral("select * from s_print_eof order by xh"), m_rows[Tail]);
}

void ReceiptLayout::postRow(Kind kind, int row)
{
    common::DataSet& ds = m_rows[kind];
    if (row < 0 || row >= ds.recordCount()) return;
    if (ds.state() != common::DataSet::State::Browse) ds.post();
    auto text = [&](const char* name) { return ds.text(row, ds.fieldIndex(QString::fromLatin1(name))); };
    if (kind == Titles || kind == Footers) {
        const bool footer = kind == Footers;
        const PrintLine line{text("mch"), footer ? text("gsbh").trimmed() : QString()};
        if (line.mch.trimmed().isEmpty()) return;  // a line not typed yet is not written
        // The branch code must exist in s_Gs; if it does not, the cursor goes to the gsbh cell and
        // the post is abandoned with nothing written.
        if (footer && CountWhere(QStringLiteral("s_Gs"), QStringLiteral("bh=") + QuoteSql(line.gsbh)) == 0) {
            common::Dialogs::message(QStringLiteral("分支机构不存在！"));
            m_grids[kind]->view()->setCurrentIndex(m_grids[kind]->model()->index(row, ds.fieldIndex(u"gsbh")));
            common::Abandon();
        }
        const QString oldMch = text("oldmch");
        std::optional<PrintLine> old;
        // A null oldmch marks a line never stored, which gets an insert; otherwise the stored key
        // drives an update.
        if (!ds.value(row, ds.fieldIndex(u"oldmch")).isNull())
            old = PrintLine{oldMch, footer ? text("oldgsbh") : QString()};
        const auto sql = PrintLineSql(footer, line, old);
        if (!sql) return;
        // A stored line whose text and branch are unchanged sends no statement.
        if (old && old->mch == line.mch && old->gsbh == line.gsbh) return;
        ExecSql(*sql);
        // After the write, the new key is copied into oldmch and oldgsbh so the next edit updates
        // this line rather than adding another.
        ds.moveTo(row);
        ds.edit();
        ds.setValue(u"oldmch", line.mch);
        if (footer) ds.setValue(u"oldgsbh", line.gsbh);
        ds.setValue(u"flag", footer ? 0 : 1);
        ds.post();
        return;
    }
    // Detail and tail rows read flag as a boolean "print" value, which PrintColumnSql and
    // PrintTailSql turn back into "1" or "0".
    const bool print = ds.value(row, ds.fieldIndex(u"flag")).toBool();
    const auto sql =
        kind == Details ? PrintColumnSql(text("zd"), text("wd"), print) : PrintTailSql(text("zd"), text("xh"), print);
    if (sql) ExecSql(*sql);
}

bool ReceiptLayout::deleteRow(Kind kind, int row)
{
    common::DataSet& ds = m_rows[kind];
    if (row < 0 || row >= ds.recordCount() || (kind != Titles && kind != Footers)) return false;
    const bool footer = kind == Footers;
    auto text = [&](const char* name) { return ds.text(row, ds.fieldIndex(QString::fromLatin1(name))); };
    // A line never stored is only removed from the grid; no server call is made.
    if (ds.value(row, ds.fieldIndex(u"oldmch")).isNull()) {
        ds.moveTo(row);
        ds.deleteCurrent();
        return true;
    }
    const PrintLine stored{text("oldmch"), footer ? text("oldgsbh") : QString()};
    // The server row is found by its stored key, not the possibly edited text; if DeleteChecked
    // fails, the row stays in the grid and false is returned.
    if (!DeleteChecked(QStringLiteral("s_print_title"), PrintLineCondition(footer, stored), QString(), QString()))
        return false;
    ds.moveTo(row);
    ds.deleteCurrent();
    ds.mergeChanges();
    return true;
}

bool ReceiptLayout::eventFilter(QObject* watched, QEvent* event)
{
    // Leaving a grid posts its current row too (a context menu does not leave it).
    if (event->type() == QEvent::FocusOut && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
        for (Kind kind : {Titles, Footers, Details, Tail}) {
            if (watched != m_grids[kind]->view() || m_loading) continue;
            const int row = m_rows[kind].currentRow();
            common::Guarded([&] { postRow(kind, row); });
        }
    }
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        for (Kind kind : {Titles, Footers}) {
            if (watched != m_grids[kind]->view() || !IsEnterKey(key)) continue;
            // In title and footer grids, Enter is handed to GridEnterKey with the last column
            // index, and its result decides whether the key is consumed.
            return GridEnterKey(m_grids[kind]->view(), key, m_grids[kind]->columnCount() - 1, 0);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ReceiptLayout::showMenu(Kind kind, const QPoint& pos)
{
    QMenu menu(this);
    QAction* del = menu.addAction(QStringLiteral("删除"));
    // exec returns the chosen action, or null when the menu is dismissed, so only choosing Delete
    // removes the current row.
    if (menu.exec(m_grids[kind]->view()->viewport()->mapToGlobal(pos)) == del)
        common::Guarded([&] { deleteRow(kind, m_rows[kind].currentRow()); });
}

}  // namespace client
