/*
 * Builds the SQL, paging, grid columns and column rights for each lookup mode, and runs the dialog
 * that shows them. The free functions turn a mode number into a listing statement, a search
 * statement, page options, columns and privacy rules, and TForm_help calls them with its m_mode.
 * On its first show the dialog centres itself and calls load(), which opens the listing through
 * openList and then adds the columns, hiding any the operator holds no right for. Enter in the
 * search field calls search(), which refills the same data set from the search statement. setMode
 * has to come before the first show, because load() runs only once and fixes the columns for that
 * mode.
 */
#include "client/core/lookupwindow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

#include "client/core/captionbar.h"
#include "client/core/datagrid.h"
#include "client/core/remotecommands.h"
#include "client/core/sysinfo.h"
#include "common/datasetmodel.h"
#include "common/datetext.h"
#include "common/dialogs.h"
#include "common/quoting.h"
#include "common/searchgrams.h"

namespace client {

// Only kLookupStockGoods uses `branch`, and only kLookupDocuments uses `today`, which is turned
// into text by DateText and quoted, so rows with rq on or after today are listed. An unknown mode
// gives an empty string.
QString LookupStatement(int mode, const QString& branch, const QDate& today)
{
    switch (mode) {
        case kLookupMembers:
            return QStringLiteral("select * from s_hy_ren");
        case kLookupGoods:
            return QStringLiteral("select * from s_goods");
        case kLookupCards:
            return QStringLiteral("select * from V_card_gl where state<>'注销' order by bh");
        case kLookupAllCards:
            return QStringLiteral("select * from V_card_gl  order by bh");
        case kLookupSuppliers:
            return QStringLiteral("select * from s_jxc_gys  order by bh");
        case kLookupStockGoods:
            // A scalar subselect gives each good its sl from t_jxc_spye for this branch's gsbh; a
            // good with no such row gets sl as null rather than being dropped from the list.
            return QStringLiteral(
                       "select *,(select sl from t_jxc_spye where bh=s_goods.bh and gsbh=%1) as sl from s_goods where "
                       "flag=1 order by bh")
                .arg(common::QuoteSql(branch));
        case kLookupStaff:
            return QStringLiteral("select * from s_czy  where flag=0 order by bh");
        case kLookupDocuments:
            // Newest day first, then by number: the order of the date index, so a page of a busy
            // day is read from the index, neither every document in number order nor the whole
            // day sorted.
            return QStringLiteral("select * from t_sale_hz  where rq>=%1 order by rq desc, dh desc")
                .arg(common::QuoteSql(common::DateText(today)));
    }
    return {};
}

// Both `like` and `exact` come from QuoteSql. `like` is the pattern %t% for substring matches on
// zjm, mch, cardzjm and bh, and `exact` is for equality on sjtel, zhjvalue and dh. For t = "138",
// a mch containing 138 matches, but sjtel must equal 138 exactly.
QString LookupSearchStatement(int mode, const QString& t)
{
    const QString like = common::QuoteSql(QLatin1Char('%') + t + QLatin1Char('%'));
    const QString exact = common::QuoteSql(t);
    // Cards and members: the rows holding the text's grams (docs/scale.md), or with the mobile or
    // certificate number typed, then the search's own comparison. The candidates are one list of
    // numbers (a union, not an "or" of two conditions), which every planner reads as the few rows
    // it is, instead of walking the whole table in number order to fill the first page.
    const QString cardGrams = common::SearchGramKeys(QStringLiteral("t_search_card"), t);
    // When SearchGramKeys returns an empty string there is no candidate list, and cardMatch is
    // just the parenthesised condition. The trailing " and " joins the candidate test to that
    // condition when there is one.
    const QString cardCandidates =
        cardGrams.isEmpty() ? QString()
                            : QStringLiteral(
                                  "bh in (select bh from (%1) as g union select bh from s_card where xxbh in "
                                  "(select bh from s_hy_ren where sjtel=%2 or zhjvalue=%2)) and ")
                                  .arg(cardGrams, exact);
    // This is built for every mode but used only by the two card modes.
    const QString cardMatch = cardCandidates + QStringLiteral(
                                                   "(cardzjm like %1 or mch like %1 or sjtel=%2 or zhjvalue=%2 or "
                                                   "hyzjm like %1)")
                                                   .arg(like, exact);
    switch (mode) {
        case kLookupMembers: {
            const QString grams = common::SearchGramKeys(QStringLiteral("t_search_member"), t);
            // Works like the card candidates, except the second half of the union tests only sjtel
            // on s_hy_ren.
            const QString candidates =
                grams.isEmpty()
                    ? QString()
                    : QStringLiteral(
                          "bh in (select bh from (%1) as g union select bh from s_hy_ren where sjtel=%2) and ")
                          .arg(grams, exact);
            return QStringLiteral("select * from s_hy_ren where %1(zjm like %2 or mch like %2 or sjtel=%3)")
                .arg(candidates, like, exact);
        }
        case kLookupGoods:
            return QStringLiteral("select * from s_goods where zjm like %1 or mch like %1").arg(like);
        case kLookupCards:
            // The cancelled filter goes after cardMatch, which ends in a closing parenthesis, so
            // the "and" cannot split its "or" list.
            return QStringLiteral("select * from V_card_gl where ") + cardMatch + QStringLiteral(" and state<>'注销'");
        // All cards means all: cancelled ones are found by a search too.
        case kLookupAllCards:
            return QStringLiteral("select * from V_card_gl where ") + cardMatch + QStringLiteral("  order by bh");
        case kLookupSuppliers:
            return QStringLiteral("select * from s_jxc_gys where (bh like %1 or mch like %1)").arg(like);
        case kLookupStockGoods:
            return QStringLiteral("select * from s_goods where flag=1 and (zjm like %1 or mch like %1) order by bh")
                .arg(like);
        case kLookupStaff:
            return QStringLiteral("select * from s_czy where flag=0 and (zjm like %1 or mch like %1) order by bh")
                .arg(like);
        case kLookupDocuments: {
            // Sales documents have no code column: newest day first, then by number. The documents
            // of the card mnemonics holding the text's grams (their index), with the search's own
            // "like", and the document of the number typed unless the first select has it: two
            // selects, which each engine reads through its indexes (an "or" of the two would read
            // every document on PostgreSQL) and joins without comparing whole rows.
            const QString grams = common::SearchGramKeys(QStringLiteral("t_search_sale"), t);
            // With no grams there is one select whose "or" covers both the like and the number.
            if (grams.isEmpty())
                return QStringLiteral("select * from t_sale_hz where cardzjm like %1 or dh=%2  order by rq desc, dh desc")
                    .arg(like, exact);
            // For a row whose cardzjm is null, "like" gives null and "is not true" holds, so the
            // second select still returns that document by its number. A row the first select
            // already returned has like true and is left out, so "union all" yields no duplicate
            // without comparing rows.
            return QStringLiteral(
                       "select * from t_sale_hz where cardzjm in (select bh from (%1) as g) and cardzjm like %2 "
                       "union all select * from t_sale_hz where dh=%3 and (cardzjm like %2) is not true  "
                       "order by rq desc, dh desc")
                .arg(grams, like, exact);
        }
    }
    return {};
}

// Every mode except documents gets PageOptions as default-constructed. For documents the paging
// key and sort match the "order by rq desc, dh desc" of both document statements.
common::PageOptions LookupPageOptions(int mode)
{
    // Every list fetches as it is shown: documents by day and number (the date index), the
    // others by their number.
    common::PageOptions options;
    if (mode == kLookupDocuments) {
        options.key = QStringLiteral("dh");
        options.descending = true;
        options.sortField = QStringLiteral("rq");
        options.sortDescending = true;
    }
    return options;
}

// Each entry gives a grid caption, the field shown and a width. Goods and stock goods share one
// layout, all-cards shows three of the six card columns, and an unknown mode gets no columns.
QList<LookupColumn> LookupColumns(int mode)
{
    switch (mode) {
        case kLookupMembers:
            return {{QStringLiteral("会员编号"), QStringLiteral("bh"), 100},
                    {QStringLiteral("姓名"), QStringLiteral("mch"), 120}};
        case kLookupGoods:
        case kLookupStockGoods:
            return {{QStringLiteral("商品编号"), QStringLiteral("bh"), 100},
                    {QStringLiteral("名称"), QStringLiteral("mch"), 120}};
        case kLookupCards:
            return {{QStringLiteral("会员卡号"), QStringLiteral("bh"), 80},
                    {QStringLiteral("会员编号"), QStringLiteral("xxbh"), 80},
                    {QStringLiteral("姓名"), QStringLiteral("mch"), 80},
                    {QStringLiteral("手机"), QStringLiteral("sjtel"), 80},
                    {QStringLiteral("证件类型"), QStringLiteral("zhj"), 80},
                    {QStringLiteral("证件号码"), QStringLiteral("zhjvalue"), 80}};
        case kLookupAllCards:
            return {{QStringLiteral("会员卡号"), QStringLiteral("bh"), 80},
                    {QStringLiteral("会员编号"), QStringLiteral("xxbh"), 80},
                    {QStringLiteral("姓名"), QStringLiteral("mch"), 80}};
        case kLookupSuppliers:
        case kLookupStaff:
            return {{QStringLiteral("编号"), QStringLiteral("bh"), 80},
                    {QStringLiteral("姓名"), QStringLiteral("mch"), 80}};
        case kLookupDocuments:
            return {{QStringLiteral("单号"), QStringLiteral("dh"), 80},
                    {QStringLiteral("会员卡号"), QStringLiteral("cardbh"), 80},
                    {QStringLiteral("日期"), QStringLiteral("xxrq"), 80}};
    }
    return {};
}

// Each rule pairs the right an operator needs with the field hidden without it. Every listed mode
// guards mch with 会员姓名; kLookupCards also guards zhjvalue and sjtel. Goods, stock goods and
// documents have no rules, so all their columns always show.
QList<LookupPrivacy> LookupPrivacyRules(int mode)
{
    switch (mode) {
        case kLookupMembers:
        case kLookupAllCards:
        case kLookupSuppliers:
        case kLookupStaff:
            return {{QStringLiteral("会员姓名"), QStringLiteral("mch")}};
        case kLookupCards:
            return {{QStringLiteral("会员姓名"), QStringLiteral("mch")},
                    {QStringLiteral("证件号码"), QStringLiteral("zhjvalue")},
                    {QStringLiteral("手机"), QStringLiteral("sjtel")}};
    }
    return {};
}

// Qt runs the most recently installed event filter first, so this dialog's filter sees key presses
// in the search field before QuoteRefusal does.
TForm_help::TForm_help(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("TForm_help"));
    setWindowTitle(QStringLiteral("信息"));

    auto* titleBar = new CaptionBar(this);

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("RzEdit1"));
    m_search->installEventFilter(common::QuoteRefusal::instance());
    m_search->installEventFilter(this);
    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(new QLabel(QStringLiteral("查找："), this));
    searchRow->addWidget(m_search, 1);

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    // The grid shows m_rows, so each openList into m_rows refreshes what is shown; both the model
    // and the view refuse edits.
    m_grid->setDataSet(&m_rows);
    m_grid->model()->setReadOnly(true);
    m_grid->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->view()->setSelectionBehavior(QAbstractItemView::SelectRows);
    // This filter makes PageDown accept while the grid has focus, since the grid would otherwise
    // use the key to scroll.
    m_grid->view()->installEventFilter(this);

    m_ok = new QPushButton(QStringLiteral("确定(PgDn)"), this);
    m_ok->setObjectName(QStringLiteral("save_Button"));
    // Neither button is auto-default, so Enter in the search field runs the search instead of
    // pressing OK or Cancel.
    m_ok->setAutoDefault(false);
    m_cancel = new QPushButton(QStringLiteral("取消(Esc)"), this);
    m_cancel->setObjectName(QStringLiteral("cl_Button"));
    m_cancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 8);
    layout->addWidget(titleBar);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(8, 4, 8, 0);
    body->addLayout(searchRow);
    body->addWidget(m_grid, 1);
    body->addLayout(buttons);
    layout->addLayout(body, 1);
    resize(560, 420);

    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_grid, &DataGrid::activated, this, &QDialog::accept);
}

void TForm_help::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centred on the primary screen's free area, then raised by 26 pixels.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center() - QPoint(0, 26));
    // Because of m_loaded, a second show keeps the current rows and does not add the columns
    // again.
    if (!m_loaded) common::Guarded([this] { load(); });
}

void TForm_help::load()
{
    // Set first, so a load that fails part way is not run again on a later show.
    m_loaded = true;
    openList(LookupStatement(m_mode, Sysinfo().gsbh, QDate::currentDate()));
    applyColumns();
}

void TForm_help::applyColumns()
{
    // Columns are appended, so this must run only once per window, which load() ensures.
    for (const LookupColumn& c : LookupColumns(m_mode)) m_grid->addColumn(c.caption, c.field, c.width);
    // An operator whose trimmed name is admin skips every rights check and sees all columns.
    if (Sysinfo().czy.trimmed() == QLatin1String("admin")) return;
    common::DataSet granted;
    // One query per rule against S_czy_qx, keyed on the operator's bh and the right's mch. Any row
    // grants the right; with none the field is hidden. `granted` is reused, each OpenQuery filling
    // it again.
    for (const LookupPrivacy& rule : LookupPrivacyRules(m_mode)) {
        OpenQuery(QStringLiteral("select * from S_czy_qx where bh=%1 and mch=%2")
                      .arg(common::QuoteSql(Sysinfo().czy), common::QuoteSql(rule.right)),
                  granted);
        if (granted.recordCount() > 0) continue;
        m_grid->setFieldHidden(rule.field, true);
    }
}

void TForm_help::search()
{
    const QString text = m_search->text();
    // Text with a single quote is refused with a message, and the current list stays as it was.
    if (text.contains(QLatin1Char('\''))) {
        common::Dialogs::message(QString::fromUtf8(common::kQuoteRefusedText));
        return;
    }
    openList(LookupSearchStatement(m_mode, text));
}

void TForm_help::openList(const QString& sql)
{
    OpenPagedQuery(sql, m_rows, LookupPageOptions(m_mode));
}

bool TForm_help::eventFilter(QObject* watched, QEvent* event)
{
    // PageDown accepts from the search field or the grid; Enter searches only from the search
    // field. Returning true keeps the key from the widget, and every other event goes on to
    // QDialog.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_PageDown) {
            accept();
            return true;
        }
        if (watched == m_search && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            common::Guarded([this] { search(); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TForm_help::keyPressEvent(QKeyEvent* event)
{
    // These keys arrive here only when no child widget has used them.
    if (event->key() == Qt::Key_PageDown) return accept();
    if (event->key() == Qt::Key_Escape) return reject();
    QDialog::keyPressEvent(event);
}

}  // namespace client
