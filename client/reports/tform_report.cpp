/*
 * Implements the one window that shows every report, plus the grid printing it uses. The
 * constructor builds the toolbar, the optional other-branch box and month/branch boxes, and then
 * either a chart tab, a result/detail splitter or a plain grid, all from the ReportDescription.
 * showEvent runs the opening query only once. Result queries go through runSql, which ends in
 * afterQuery; detail queries go through runDetail, and both record m_lastSql. runPeriod alone sets
 * m_lastPeriod and m_hasPeriod, which gate the detail queries and feed the chart statement.
 * RegisterReport makes a new window from a copy of the description whenever one is needed.
 */
#include "client/reports/tform_report.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "client/core/datagrid.h"
#include "client/core/datamodule.h"
#include "client/core/gridlayout.h"
#include "client/core/permissions.h"
#include "client/core/printmodule.h"
#include "client/core/remotecommands.h"
#include "client/core/sysinfo.h"
#include "client/core/windowregistry.h"
#include "client/reports/conditionwindow.h"
#include "client/reports/reportchart.h"
#include "client/reports/tfrm_excel.h"
#include "client/reports/tzdychxfrm.h"
#include "common/datasetmodel.h"
#include "common/dialogs.h"
#include "common/remoteconnection.h"

namespace client {

namespace {

// Permission name passed to HasPermission; a non-admin without it does not see the report's
// member-name column.
const QString kMemberNames = QStringLiteral("会员姓名");
// Permission name that lets a non-admin query other branches, as session() reports through
// mayQueryOtherBranches.
const QString kOtherBranches = QStringLiteral("查询其它分支机构");

}  // namespace

TForm_report::TForm_report(ReportDescription report, QWidget* parent) : QDialog(parent), m_report(std::move(report))
{
    // The extra columns must be added before the grid columns are built below, otherwise they
    // would never appear in the grid.
    if (m_report.columnsOnCreation) common::Guarded([this] { m_report.columns += m_report.columnsOnCreation(); });
    setObjectName(m_report.className);
    setWindowTitle(m_report.title());
    resize(980, 600);
    auto* top = new QHBoxLayout;
    // Each button is given an object name so that button() and the keyboard shortcuts below can
    // find it again.
    auto addButton = [&](const char* name, const QString& caption, const QString& hint) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(hint);
        b->setAutoDefault(false);
        top->addWidget(b);
        return b;
    };
    connect(addButton("cx_Button", QStringLiteral("查询"), QStringLiteral("查询")), &QPushButton::clicked, this,
            common::Guard([this] { query(); }));
    connect(addButton("sz_Button", QStringLiteral("设置"), QStringLiteral("设置显示字段")), &QPushButton::clicked, this,
            common::Guard([this] { saveLayout(); }));
    connect(addButton("dc_Button", QStringLiteral("导出"), QStringLiteral("导出数据Ctrl+C")), &QPushButton::clicked,
            this, common::Guard([this] { exportRows(); }));
    connect(addButton("dy_Button", QStringLiteral("打印"), QStringLiteral("打印 Ctrl+P")), &QPushButton::clicked, this,
            common::Guard([this] { print(); }));
    connect(addButton("tc_Button", QStringLiteral("退出"), QStringLiteral("退出 Alt+X")), &QPushButton::clicked, this,
            &QDialog::close);
    if (m_report.otherBranchBox) {
        m_otherBranch = new QCheckBox(QStringLiteral("异店消费"), this);
        m_otherBranch->setObjectName(QStringLiteral("ydxf_CheckBox"));
        top->addSpacing(20);
        top->addWidget(m_otherBranch);
        // Checking the box filters the current rows on the client. Unchecking it runs the query
        // again, because the filter deletes rows from m_rows.
        connect(m_otherBranch, &QCheckBox::toggled, this,
                [this](bool on) { common::Guarded([&] { filterOtherBranch(on); }); });
    }
    if (m_report.hasDetail()) {
        connect(addButton("mxqb_Button", QStringLiteral("明细全部"), QStringLiteral("明细全部")), &QPushButton::clicked,
                this, common::Guard([this] { showAllDetail(); }));
    }
    if (m_report.conditionWindow == ConditionKind::Month) {
        // The monthly summary's own conditions: the months of this year and the branch.
        top->addSpacing(20);
        top->addWidget(new QLabel(QStringLiteral("月份："), this));
        m_month = new QComboBox(this);
        m_month->setObjectName(QStringLiteral("yf_ComboBox"));
        m_month->addItems(MonthChoices(QDate::currentDate()));
        top->addWidget(m_month);
        top->addWidget(new QLabel(QStringLiteral("分支机构："), this));
        m_monthBranch = new QComboBox(this);
        m_monthBranch->setObjectName(QStringLiteral("gsbh_ComboBox"));
        m_monthBranch->setMinimumWidth(120);
        top->addWidget(m_monthBranch);
    }
    top->addSpacing(20);
    m_period = new QLabel(this);
    m_period->setObjectName(QStringLiteral("rq_Label"));
    m_period->hide();
    top->addWidget(m_period);
    top->addStretch();

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    for (const ReportColumn& c : m_report.columns) {
        m_grid->addColumn(c.caption, c.field, c.width);
        if (c.sum) m_grid->setFooterSum(c.field);
    }
    // The footer's "合计" caption goes into the first column, which is not summed.
    if (!m_report.columns.isEmpty()) m_grid->setFooterText(m_report.columns.first().field, QStringLiteral("合计"));
    // The grid normally shows m_rows. While runSql waits for an answer it shows a temporary data
    // set, then switches back.
    m_grid->setDataSet(&m_rows);
    m_grid->model()->setReadOnly(true);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    if (m_report.hasChart()) {
        m_pages = new QTabWidget(this);
        m_pages->setObjectName(QStringLiteral("PageControl1"));
        // The chart is created without a parent; addTab gives the tab widget ownership of it.
        m_chart = new ReportChart(m_report.chartLabelField, m_report.chartValueField);
        if (!m_report.chartValueChoices.isEmpty()) m_chart->setValueChoices(m_report.chartValueChoices);
        m_pages->addTab(m_grid, QStringLiteral("表格"));
        m_pages->addTab(m_chart, QStringLiteral("图表"));
        layout->addWidget(m_pages, 1);
    } else if (m_report.hasDetail()) {
        // The result above, the rows behind a chosen result row below.
        m_detail = new DataGrid(this);
        m_detail->setObjectName(QStringLiteral("DBGridEh2"));
        for (const ReportColumn& c : m_report.detailColumns) {
            m_detail->addColumn(c.caption, c.field, c.width);
            if (c.sum) m_detail->setFooterSum(c.field);
        }
        m_detail->setFooterText(m_report.detailColumns.first().field, QStringLiteral("合计"));
        m_detail->setDataSet(&m_detailRows);
        m_detail->model()->setReadOnly(true);
        auto* split = new QSplitter(Qt::Vertical, this);
        split->addWidget(m_grid);
        split->addWidget(m_detail);
        layout->addWidget(split, 1);
        connect(m_grid, &DataGrid::activated, this, [this](int row) { common::Guarded([&] { showDetail(row); }); });
        // Only focus moving into one of the two grid views changes the flag. Focus on a toolbar
        // button leaves it as it was, so "打印" prints the grid that was focused before the click.
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (now == m_grid->view()) m_printDetail = false;
            if (now == m_detail->view()) m_printDetail = true;
        });
    } else {
        layout->addWidget(m_grid, 1);
    }
    // The saved arrangement is loaded only after every column exists, so it can apply to all of
    // them.
    LoadGridLayout(m_report.className, m_grid->view());
    // The hidden menu's short-cuts.
    auto shortcut = [this](const QKeySequence& keys, const char* button) {
        auto* s = new QShortcut(keys, this);
        // A shortcut clicks the named button, so it takes the same guarded path as a mouse click.
        connect(s, &QShortcut::activated, this, [this, button] { this->button(button)->click(); });
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_C), "dc_Button");
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_P), "dy_Button");
    shortcut(QKeySequence(Qt::ALT | Qt::Key_X), "tc_Button");
}

TForm_report::~TForm_report() = default;

QPushButton* TForm_report::button(const char* objectName) const
{
    // Returns null when no child push button has that object name.
    return findChild<QPushButton*>(QString::fromLatin1(objectName));
}

ReportSession TForm_report::session() const
{
    ReportSession s;
    s.operatorCode = Sysinfo().czy;
    s.branch = Sysinfo().gsbh;
    s.today = QDate::currentDate();
    // Admins may always query other branches; anyone else needs the kOtherBranches permission.
    s.mayQueryOtherBranches = Sysinfo().isAdmin() || HasPermission(kOtherBranches);
    return s;
}

void TForm_report::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Later show events, such as restoring the window, must not run the opening query again.
    if (m_activated) return;
    m_activated = true;
    common::Guarded([this] {
        // The name is hidden only if the report names a member-name field, the user is not an
        // admin, and the user lacks kMemberNames.
        m_hideMemberName = !m_report.memberNameField.isEmpty() && !Sysinfo().isAdmin() && !HasPermission(kMemberNames);
    });
    if (m_hideMemberName) m_grid->setFieldHidden(m_report.memberNameField, true);
    // The branch list is filled before the opening query, because a monthly report reads
    // m_monthBranch. An Ask opening is queued so that its condition dialog appears only after this
    // window has shown.
    if (m_monthBranch) common::Guarded([this] { fillMonthBranches(); });
    // Opening: the default query at once, or asking for conditions once the window shows.
    if (m_report.opening == ReportDescription::Opening::DefaultQuery)
        common::Guarded([this] { runDefault(); });
    else if (m_report.opening == ReportDescription::Opening::TodayPeriod)
        common::Guarded([this] { runPeriod(TodayPeriod(session(), QDateTime::currentDateTime())); });
    else if (m_report.opening == ReportDescription::Opening::Ask)
        QMetaObject::invokeMethod(
            this, [this] { common::Guarded([this] { query(); }); }, Qt::QueuedConnection);
}

void TForm_report::runDefault()
{
    // Clearing the universal condition makes the other-branch box's off path return to this
    // default query.
    m_condition.clear();
    // A report with neither a month condition nor default SQL runs nothing at opening.
    if (m_report.conditionWindow == ConditionKind::Month)
        runMonthly();
    else if (!m_report.defaultSql.isEmpty())
        runSql(ExpandReportSql(m_report.defaultSql, m_report, session()));
}

void TForm_report::fillMonthBranches()
{
    const ReportSession who = session();
    common::DataSet branches;
    OpenQuery(QStringLiteral("select bh,mch from s_Gs order by bh"), branches);
    m_monthBranch->clear();
    // Admin and holders of the right choose (none chosen: every branch for admin, their own for
    // the others); the others see their own branch only.
    if (who.mayQueryOtherBranches) m_monthBranch->addItem(QString());
    for (int r = 0; r < branches.recordCount(); ++r) {
        const QString code = branches.text(r, 0).trimmed();
        if (!who.mayQueryOtherBranches && code != who.branch) continue;
        m_monthBranch->addItem(code + QLatin1Char('-') + branches.text(r, 1).trimmed());
    }
    // Everyone else sees at most their own branch, and cannot change it.
    m_monthBranch->setEnabled(who.mayQueryOtherBranches);
}

void TForm_report::runMonthly()
{
    const QString month = m_month->currentText();
    // Only the code before the first '-' is used. For example, "01-Main" gives "01", and the empty
    // entry gives an empty code.
    const QString branch = m_monthBranch->currentText().section(QLatin1Char('-'), 0, 0).trimmed();
    m_period->setText(QStringLiteral("年份：") + month);
    runSql(m_report.baseSelect + MonthlyCondition(month, branch, session()) + m_report.suffix);
}

void TForm_report::runPeriod(const ReportPeriod& period)
{
    // The period is kept for the per-row and whole-period detail statements and for the chart
    // statement in afterQuery.
    m_lastPeriod = period;
    m_hasPeriod = true;
    m_period->setText(PeriodLabel(period, m_report.periodFormat));
    runSql(ExpandReportSql(m_report.conditionSql, m_report, session(), period));
}

void TForm_report::showDetail(int row)
{
    // Does nothing without a detail grid, before any condition-window query, or for a row outside
    // the result.
    if (!m_detail || !m_hasPeriod || row < 0 || row >= m_rows.recordCount()) return;
    // A result without a gsbh or bh field passes an empty value for that field into the detail
    // statement.
    const int branch = m_rows.fieldIndex(u"gsbh");
    const int code = m_rows.fieldIndex(u"bh");
    runDetail(ExpandDetailSql(m_report.detailSql, m_report, session(), m_lastPeriod,
                              branch < 0 ? QString() : m_rows.text(row, branch).trimmed(),
                              code < 0 ? QString() : m_rows.text(row, code).trimmed()));
}

void TForm_report::showAllDetail()
{
    if (!m_detail) return;
    // Clicking "明细全部" before any condition-window query ends with "请先查询" through AbandonWith, and
    // no detail is run.
    if (!m_hasPeriod) common::AbandonWith(QStringLiteral("请先查询"));
    runDetail(ExpandReportSql(m_report.detailAllSql, m_report, session(), m_lastPeriod));
}

void TForm_report::runDetail(const QString& sql)
{
    m_lastSql = sql;
    // The detail goes straight into m_detailRows, with no progress dialog and no cancel.
    if (!TryOpenQuery(sql, m_detailRows)) common::AbandonWith(QStringLiteral("网络异常不能提取数据！"));
}

void TForm_report::query()
{
    const ReportSession who = session();
    if (m_report.conditionWindow == ConditionKind::Month) {
        runMonthly();
        return;
    }
    // m_condition is cleared before asking, so a cancelled condition dialog leaves it empty, and
    // the previous result stays on screen.
    if (m_report.conditionWindow == ConditionKind::None) {
        m_condition.clear();
        const auto condition = AskCondition(m_report.queryMode, this);
        if (!condition) return;
        m_condition = *condition;
        runSql(UniversalQuerySql(m_report, m_condition, who));
        return;
    }
    // All other condition kinds use the condition window. Cancelling it leaves the previous result
    // and period unchanged.
    ConditionWindow window(m_report.conditionWindow, who.mayQueryOtherBranches, who.branch, this);
    window.fillBranches();
    if (window.exec() != QDialog::Accepted) return;
    runPeriod(window.period());
}

bool TForm_report::runSql(const QString& sql)
{
    m_lastSql = sql;
    // A range of 0 to 0 makes the progress bar a busy indicator. It shows only if the query takes
    // longer than 300 ms.
    QProgressDialog progress(QStringLiteral("正在提取数据……"), QStringLiteral("取消"), 0, 0, this);
    progress.setObjectName(QStringLiteral("progress_Dialog"));
    progress.setWindowTitle(m_report.title());
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(300);
    common::RemoteConnection& connection = SocketCon();
    // Rows are shown as they arrive, from a data set of their own, so that a refused or
    // cancelled query leaves the previous result as it was. The answer's beginning is read
    // again only each time it has doubled: about twice the answer in all, not once per piece.
    common::DataSet arriving;
    // Example of the doubling: if a prefix of 10 KB loads, the next look waits until 20 KB, then
    // 40 KB. A prefix that fails to load leaves nextLook unchanged, so the next piece is tried
    // again.
    qsizetype nextLook = 1;
    connection.setWaitHandler([&](qint64 received) {
        progress.setLabelText(QStringLiteral("正在提取数据…… %1 KB").arg(received / 1024));
        progress.setValue(0);
        const QByteArray soFar = connection.answerSoFar();
        if (soFar.size() >= nextLook && arriving.loadResultPrefix(soFar)) {
            nextLook = soFar.size() * 2;
            // The grid switches to the rows still arriving the first time a prefix loads. m_rows
            // is left untouched until the query finishes.
            if (m_grid->dataSet() != &arriving) m_grid->setDataSet(&arriving);
        }
        QCoreApplication::processEvents();
        // The cancel state goes back to the connection. A cancelled query is recognised below by
        // lastError being kCancelled.
        return !progress.wasCanceled();
    });
    const bool ok = TryOpenQuery(sql, m_rows);
    // The handler captures progress and arriving by reference, so it must be removed before they
    // go out of scope on return.
    connection.setWaitHandler({});
    // The grid must be rebound to m_rows even after a failure, because arriving is destroyed on
    // return.
    if (m_grid->dataSet() != &m_rows) m_grid->setDataSet(&m_rows);
    progress.reset();
    if (!ok) {
        // A cancel returns false silently; every other failure ends with the network message.
        if (connection.lastError() == QString::fromUtf8(common::RemoteConnection::kCancelled)) return false;
        common::AbandonWith(QStringLiteral("网络异常不能提取数据！"));
    }
    afterQuery();
    return true;
}

void TForm_report::afterQuery()
{
    // A column hidden for lack of a right stays hidden whatever the query.
    if (m_hideMemberName) m_grid->setFieldHidden(m_report.memberNameField, true);
    // The filter deletes rows, so it has to be applied again to every fresh result while the box
    // stays checked.
    if (m_otherBranch && m_otherBranch->isChecked()) filterOtherBranch(true);
    // The detail belonged to the previous result, so it is cleared.
    if (m_detail) m_detailRows.clear();
    if (!m_chart) return;
    // Without a chart statement, the chart is drawn from the result rows themselves.
    if (m_report.chartSql.isEmpty()) {
        m_chart->rebuild(m_rows);
        return;
    }
    // The chart's own statement over the same period.
    if (!TryOpenQuery(ExpandReportSql(m_report.chartSql, m_report, session(), m_lastPeriod), m_chartRows))
        m_chartRows.clear();
    // If the chart's own query fails, the chart is rebuilt from an empty set.
    m_chart->rebuild(m_chartRows);
}

void TForm_report::filterOtherBranch(bool on)
{
    // Unchecking runs the last universal condition again if there is one; otherwise it runs the
    // default query.
    if (!on) {
        if (!m_condition.isEmpty())
            runSql(UniversalQuerySql(m_report, m_condition, session()));
        else
            runDefault();
        return;
    }
    const int sale = m_rows.fieldIndex(u"gsbh");
    const int card = m_rows.fieldIndex(u"cardjg");
    // A result lacking either the sale-branch field or the card-branch field is left unfiltered.
    if (sale < 0 || card < 0) return;
    // A walk-in sale (no card, so no card branch) is no consumption away from the card's branch.
    for (int r = 0; r < m_rows.recordCount();) {
        const QString cardBranch = m_rows.text(r, card).trimmed();
        if (cardBranch.isEmpty() || m_rows.text(r, sale).trimmed() == cardBranch) {
            m_rows.moveTo(r);
            m_rows.deleteCurrent();
        } else {
            ++r;
        }
    }
    m_rows.mergeChanges();
    // A chart with its own statement is not affected by the filter.
    if (m_chart && m_report.chartSql.isEmpty()) m_chart->rebuild(m_rows);
}

void TForm_report::print(bool preview)
{
    // The grid that had the focus last: the result, or the commissions' detail.
    const bool detail = m_detail && m_printDetail;
    // An empty chosen grid prints nothing; this is checked separately for result and detail.
    if (detail ? m_detailRows.isEmpty() : m_rows.isEmpty()) return;
    QString header;
    // The period label becomes the one-cell header only when the report asks for it.
    if (m_report.printPeriod) header = m_period->text();
    QSet<QString> sums;
    // The summed fields come from the column list of whichever grid is being printed.
    for (const ReportColumn& c : detail ? m_report.detailColumns : m_report.columns)
        if (c.sum) sums.insert(c.field);
    PrintReportGrid(this, detail ? *m_detail : *m_grid, m_report.title(), m_report.className, header, sums, preview);
}

void TForm_report::exportRows()
{
    ExportGrid(this, *m_grid, m_report.title());
}

void TForm_report::saveLayout()
{
    SaveGridLayout(m_report.className, m_grid->view());
}

void TForm_report::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

void PrintReportGrid(QWidget* window, const DataGrid& grid, const QString& title, const QString& settingsKey,
                     const QString& headerText, const QSet<QString>& sumFields, bool preview)
{
    const common::DataSet* data = grid.dataSet();
    if (!data) return;
    // Only what the grid shows leaves the window: hidden columns go neither into the columns
    // nor into the rows handed to the module.
    const QTableView& view = *grid.view();
    const QHeaderView* header = view.horizontalHeader();
    QStringList fields;
    QList<int> shown;
    // Columns are walked in the order they are shown on screen. Hidden and zero-width sections are
    // skipped.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (header->isSectionHidden(logical) || header->sectionSize(logical) == 0) continue;
        shown << logical;
        fields << data->field(logical).name;
    }
    QList<QStringList> rows;
    rows.reserve(data->recordCount());
    for (int r = 0; r < data->recordCount(); ++r) {
        QStringList row;
        for (int f : shown) row << data->text(r, f);
        rows << row;
    }
    const PrintTable table(fields, rows);
    // Holds the UTF-8 captions and names whose constData pointers go into VmPrintColumn. It is
    // reserved for two entries per column up front, so no push_back reallocates it while those
    // pointers are in use.
    std::vector<QByteArray> texts;
    texts.reserve(size_t(shown.size()) * 2);
    std::vector<VmPrintColumn> columns;
    for (int i = 0; i < shown.size(); ++i) {
        const int logical = shown[i];
        const common::FieldDef field = data->field(logical);
        texts.push_back(view.model()->headerData(logical, Qt::Horizontal).toString().toUtf8());
        const char* caption = texts.back().constData();
        texts.push_back(field.name.toUtf8());
        // Text, date and datetime fields are flagged as text; every other type is not.
        const bool text = field.type == common::FieldType::Text || field.type == common::FieldType::Date ||
                          field.type == common::FieldType::DateTime;
        const bool sum = sumFields.contains(field.name);
        // The print width of each column is taken from its current on-screen section size.
        columns.push_back(VmPrintColumn{1, header->sectionSize(logical), caption, texts.back().constData(), sum ? 1 : 0,
                                        text ? 1 : 0});
    }
    const QByteArray titleText = title.toUtf8();
    const QByteArray key = settingsKey.toUtf8();
    // The header cell is built only when there is header text, matching headerColumns and
    // headerRows below.
    const QByteArray cells =
        headerText.isEmpty() ? QByteArray() : (QStringLiteral("11") + headerText + QLatin1Char('#')).toUtf8();
    // Zero-initialised first. Every pointer set below refers to bytes that live until
    // CallPrintModule returns.
    VmGridCall call{};
    call.data = table.table();
    call.columnCount = int32_t(columns.size());
    call.columns = columns.data();
    call.title = titleText.constData();
    call.bottomRight = "";
    call.bottomLeft = "";
    call.sumList = "";
    call.settingsKey = key.constData();
    call.mode = "0";
    call.headerCells = cells.constData();
    call.footerCells = "";
    call.headerColumns = headerText.isEmpty() ? 0 : 1;
    call.headerRows = headerText.isEmpty() ? 0 : 1;
    // A preview uses the module's "Showdyyl" entry point; printing directly uses "Showdy".
    CallPrintModule(QStringLiteral("printmod"), preview ? "Showdyyl" : "Showdy", &call, window);
}

bool RegisterReport(const ReportDescription& report)
{
    // The factory captures its own copy of the description, and each window is built from it.
    return RegisterWindow(report.caption, [report](QWidget* parent) { return new TForm_report(report, parent); });
}

}  // namespace client
