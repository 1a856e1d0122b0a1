// The report frame, the universal query and the export window against a real server.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include "client/core/datagrid.h"
#include "client/core/datamodule.h"
#include "client/core/printmodule.h"
#include "client/core/remotecommands.h"
#include "client/core/spreadsheet.h"
#include "client/core/sysinfo.h"
#include "client/reports/conditionwindow.h"
#include "client/reports/gridexport.h"
#include "client/reports/reportchart.h"
#include "client/reports/reportsql.h"
#include "client/reports/reportwindows.h"
#include "client/reports/tform_report.h"
#include "client/reports/tfrm_excel.h"
#include "client/reports/tzdshzhfrm.h"
#include "client/reports/tzdychxfrm.h"
#include "client/reports/universalquery.h"
#include "common/datasetmodel.h"
#include "common/dialogs.h"
#include "common/localsettings.h"
#include "tests/support/modaldriver.h"
#include "tests/support/serverfixture.h"

using namespace client;
using testsupport::ModalDriver;

namespace {

// The recharge report's fields in a small catalogue of its own, the way a report is described.
ReportDescription fixtureReport()
{
    // The base select keeps its trailing space, and every expected statement in conditionToSql
    // begins with exactly this text, so editing it changes all of those rows.
    ReportDescription r;
    r.caption = QStringLiteral("测试报表");
    r.className = QStringLiteral("Form_b_test");
    r.baseSelect = QStringLiteral("select * from t_chzh ");
    r.queryMode = 2;
    // Each column gives a caption, a field name and a width; the amount column carries one extra
    // flag that the caption column does not.
    r.columns = {{QStringLiteral("会员卡号"), QStringLiteral("bh"), 80},
                 {QStringLiteral("充值金额"), QStringLiteral("je"), 80, true}};
    return r;
}

// Only the third value varies, and conditionToSql passes its holdsRight column into it; the
// operator o5 and branch 01 stay fixed, which is why every restricted statement ends in gsbh='01'.
ReportSession branchOperator(bool mayOtherBranches = false)
{
    return {QStringLiteral("o5"), QStringLiteral("01"), mayOtherBranches, QDate(2026, 3, 15)};
}

// Builds a catalogue entry from UTF-8 literals with only the field and its caption set;
// universalQueryText sets zjmflag and bs afterwards by index.
QueryField field(const char* zd, const char* mch)
{
    QueryField f;
    f.zd = QString::fromUtf8(zd);
    f.mch = QString::fromUtf8(mch);
    return f;
}

// Every line built here has id 1 and leaves gx at its default; universalQueryTwoLinesChecked later
// sets gx by hand to get a relation that StoreConditionLine never checked.
ConditionLine conditionLine(const QString& zkh, const QString& zdmch, const QString& tj, const QString& zhi,
                            const QString& ykh, const QString& gxmch)
{
    ConditionLine line;
    line.id = 1;
    line.zkh = zkh;
    line.zdmch = zdmch;
    line.tj = tj;
    line.zhi = zhi;
    line.ykh = ykh;
    line.gxmch = gxmch;
    return line;
}

// Converts the printed PDF to text on standard output ("-") with layout kept, waiting at most 30
// seconds; if pdftotext cannot start or gives nothing, the result is empty and the contains checks
// fail rather than the test crashing.
QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

// One server fixture serves the whole class: initTestCase starts it once and seeds the rows every
// test reads, and rows that tests write, such as saved condition sets and field settings, stay for
// the tests after them.
class TestReports : public QObject {
    Q_OBJECT
private slots:
    // The connection must exist before the object built from it, and the seeded rows must exist
    // before any window opens; a failed step ends setup early.
    void initTestCase()
    {
        QVERIFY(m_settings.isValid());
        // Set before the server starts and before any test writes the printer key, so that key and
        // the exported files land in the temporary directory.
        qputenv("VMHYGL_SETTINGS_DIR", m_settings.path().toUtf8());
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
        m_conn = m_server.connect();
        QVERIFY(m_conn);
        m_dm = std::make_unique<Tfrom_DM>(m_conn.get());
        // Print modules are looked up in the dll folder under the test binary directory given by
        // the environment.
        SetPrintModuleDir(QDir(qEnvironmentVariable("VMHYGL_TEST_BINARY_DIR")).filePath(QStringLiteral("dll")));
        // exportWindow relies on this: a bare file name typed in the export window resolves inside
        // the temporary directory.
        SetExportFolder(m_settings.path());
        // Three of the four recharge rows use this as their %1 date, so the default "today" query
        // finds them whatever day the test runs.
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        // Two branches, 01 and 02; the operator o5 belongs to 01.
        sql("insert into s_gs (bh, mch) values ('01', '总店'), ('02', '分店')");
        // K1 and K3 belong to branch 01 and K2 to branch 02, which the branch restriction tests
        // depend on.
        sql("insert into s_card (bh, xxbh, mch, type, gsbh) values ('K1', 'H1', '张三', '', '01'), "
            "('K2', 'H2', '李四', '', '02'), ('K3', 'H3', '王五', '', '01')");
        // Today in branch 01 there are K1 100 and K3 20.5, summing to 120.50; K2 300 is in branch
        // 02; the second K1 row of 7 has an old date, so K1 totals 107 only when all dates are
        // read.
        sql(QStringLiteral("insert into t_chzh (bh, je, zhdje, bl, plflag, gsbh, czy, rq, fkfsh) values "
                           "('K1', 100, 100, 1, 0, '01', 'admin', '%1 09:00:00', '现金'),"
                           "('K3', 20.5, 20.5, 1, 0, '01', 'admin', '%1 10:00:00', '现金'),"
                           "('K2', 300, 300, 1, 0, '02', 'admin', '%1 11:00:00', '现金'),"
                           "('K1', 7, 7, 1, 0, '01', 'admin', '2020-01-01 08:00:00', '现金')")
                .arg(today)
                .toUtf8()
                .constData());
        // o5 may open the recharge report and nothing else: no member names, no other branches.
        sql("insert into s_czy (bh, mch, zjm, flag) values ('o5', '报表员', 'o5BBY', 0)");
        // With only this right, o5 may open the recharge report but not see member names or other
        // branches.
        sql("insert into s_czy_qx (bh, mch) values ('o5', '充值明细表')");
    }

    // Resets the current operator before every test, because adminSeesNamesAndPeriodPrints
    // switches it to admin.
    void init() { Sysinfo() = {QStringLiteral("o5"), QStringLiteral("报表员"), QStringLiteral("01")}; }

    // --- Conditions to SQL

    void conditionToSql_data()
    {
        // condition is a where text in the form BuildConditionText produces; branchRight is the
        // report's flag and holdsRight the operator's.
        QTest::addColumn<QString>("condition");
        QTest::addColumn<bool>("branchRight");
        QTest::addColumn<bool>("holdsRight");
        QTest::addColumn<QString>("always");
        QTest::addColumn<QString>("sql");
        // With no condition, the branch restriction alone becomes the where clause.
        QTest::newRow("no condition: the operator's branch") << "" << false << false << ""
                                                             << "select * from t_chzh   where gsbh='01'";
        QTest::newRow("a condition stays in brackets") << " where bh='K1'" << false << false << ""
                                                       << "select * from t_chzh   where (bh='K1') and gsbh='01'";
        // The whole condition gets one more pair of brackets so the added "and gsbh" binds to both
        // sides of the "or", not only the last one.
        QTest::newRow("an \"or\" cannot escape the branch")
            << " where (bh='K1') or (bh='K2')  " << false << false << ""
            << "select * from t_chzh   where ((bh='K1') or (bh='K2')) and gsbh='01'";
        // A condition that already mentions gsbh gets no branch restriction added, even from an
        // operator without the right.
        QTest::newRow("a condition naming the branch is left alone") << " where (gsbh='02')  " << false << false << ""
                                                                     << "select * from t_chzh   where (gsbh='02')";
        // Only when the report honours the right and the operator holds it is the branch
        // restriction dropped.
        QTest::newRow("holders of the right query every branch") << " where (bh='K2')  " << true << true << ""
                                                                 << "select * from t_chzh   where (bh='K2')";
        // Holding the right is not enough when the report's branchRight is false: the restriction
        // is still added.
        QTest::newRow("the right counts only where the report says so")
            << " where (bh='K2')  " << false << true << ""
            << "select * from t_chzh   where ((bh='K2')) and gsbh='01'";
        // The permanent condition stands alone as the where clause when there is neither a
        // condition nor a branch restriction.
        QTest::newRow("a permanent condition, empty condition") << "" << true << true << "sl>0"
                                                                << "select * from t_chzh   where sl>0";
        // gsbh appears in the condition, so no branch restriction is added, but the permanent
        // condition is still joined with "and" outside the bracketed condition.
        QTest::newRow("a permanent condition beside an \"or\"")
            << " where (gsbh='01') or (gsbh='02')  " << true << false << "sl>0"
            << "select * from t_chzh   where ((gsbh='01') or (gsbh='02')) and sl>0";
    }
    void conditionToSql()
    {
        QFETCH(QString, condition);
        QFETCH(bool, branchRight);
        QFETCH(bool, holdsRight);
        QFETCH(QString, always);
        QFETCH(QString, sql);
        // Works on a copy of the fixture so each data row starts from the same description.
        ReportDescription r = fixtureReport();
        r.branchRight = branchRight;
        r.alwaysCondition = always;
        QCOMPARE(UniversalQuerySql(r, condition, branchOperator(holdsRight)), sql);
    }

    // Checks placeholder expansion: {start} and {end} use periodFormat, {startdate} gives only the
    // date, {branch} and {operator} are quoted values, and {branchand} adds " and gsbh=..." only
    // when a branch is set.
    void reportTemplates()
    {
        ReportDescription r;
        r.periodFormat = QStringLiteral("yyyy-MM-dd HH:mm");
        // allBranches is empty here, and with no branch in the period {branch} expands to the
        // empty quoted string ''.
        r.allBranches = QString();
        ReportPeriod p;
        p.start = QDateTime(QDate(2026, 3, 1), QTime(0, 0));
        p.end = QDateTime(QDate(2026, 3, 15), QTime(18, 30));
        QCOMPARE(ExpandReportSql(QStringLiteral("exec p_x {start},{end},{branch},{operator}"), r, branchOperator(), p),
                 QStringLiteral("exec p_x '2026-03-01 00:00','2026-03-15 18:30','','o5'"));
        // The branch holds a single quote, which the expansion doubles to 0''2 so the value cannot
        // close the literal.
        p.branch = QStringLiteral("0'2");
        QCOMPARE(
            ExpandReportSql(QStringLiteral("select * from t where rq>={startdate}{branchand}"), r, branchOperator(), p),
            QStringLiteral("select * from t where rq>='2026-03-01' and gsbh='0''2'"));
        // The label puts the start and end in periodFormat after the prefix and joins them with ～.
        QCOMPARE(PeriodLabel(p, r.periodFormat), QStringLiteral("日期：2026-03-01 00:00～2026-03-15 18:30"));
    }

    // --- Universal query texts

    void universalQueryText_data()
    {
        QTest::addColumn<QString>("zkh");
        QTest::addColumn<QString>("zdmch");
        QTest::addColumn<QString>("tj");
        QTest::addColumn<QString>("zhi");
        QTest::addColumn<QString>("ykh");
        QTest::addColumn<QString>("gxmch");
        QTest::addColumn<QString>("expected");  // the where clause, or "!" + the refusal
        // A field with no special flag quotes its value even when the value is a number.
        QTest::newRow("a numeric field still quotes its value") << "("
                                                                << "充值金额"
                                                                << ">="
                                                                << "100"
                                                                << ")"
                                                                << ""
                                                                << " where (je>='100')  ";
        // Index 3 of the catalogue has zjmflag set, which turns "=" into like with % on both
        // sides.
        QTest::newRow("a mnemonic field compares with like") << "("
                                                             << "卡助记码"
                                                             << "="
                                                             << "zs"
                                                             << ")"
                                                             << ""
                                                             << " where (cardzjm like '%zs%')  ";
        // The date is accepted without leading zeros and written back as yyyy-MM-dd.
        QTest::newRow("a date without time is the day") << "("
                                                        << "充值日期"
                                                        << ">="
                                                        << "2026-3-1"
                                                        << ")"
                                                        << ""
                                                        << " where (rq>='2026-03-01')  ";
        QTest::newRow("a date with time") << "("
                                          << "充值日期"
                                          << "<"
                                          << "2026-03-01 12:30"
                                          << ")"
                                          << ""
                                          << " where (rq<'2026-03-01 12:30')  ";
        // Index 4 has bs set: only the part before "-" is stored, so 01-总店 compares as '01'.
        QTest::newRow("a coded item counts by its code") << "("
                                                         << "分支机构"
                                                         << "="
                                                         << "01-总店"
                                                         << ")"
                                                         << ""
                                                         << " where (gsbh='01')  ";
        // Every quote in the value is doubled, so the whole text remains one literal.
        QTest::newRow("a quote in a value stays in the value") << "("
                                                               << "会员卡号"
                                                               << "="
                                                               << "x' or '1'='1"
                                                               << ")"
                                                               << ""
                                                               << " where (bh='x'' or ''1''=''1')  ";
        // The operator must be one of the listed comparisons; any extra text refuses the line.
        QTest::newRow("an operator outside the list") << "("
                                                      << "会员卡号"
                                                      << "= 1 or 1=1 --"
                                                      << "1"
                                                      << ")"
                                                      << ""
                                                      << "!条件只能从列表中选择";
        // The caption must match a catalogue entry exactly.
        QTest::newRow("a field outside the catalogue") << "("
                                                       << "1=1) or (bh"
                                                       << "="
                                                       << "1"
                                                       << ")"
                                                       << ""
                                                       << "!字段：1=1) or (bh不能用于查询";
        // nosuch is in the catalogue but not in the column list, so it is refused.
        QTest::newRow("a catalogue name that is not a column") << "("
                                                               << "坏字段"
                                                               << "="
                                                               << "1"
                                                               << ")"
                                                               << ""
                                                               << "!字段：坏字段不能用于查询";
        // The catalogue field bh=bh or 1 matches no column name and is refused like any unknown
        // field.
        QTest::newRow("a catalogue name that is an expression") << "("
                                                                << "注入"
                                                                << "="
                                                                << "1"
                                                                << ")"
                                                                << ""
                                                                << "!字段：注入不能用于查询";
        // 充值金额 is checked as a number, so text after the digits refuses the value.
        QTest::newRow("a number that is an expression") << "("
                                                        << "充值金额"
                                                        << "="
                                                        << "1 or 1=1"
                                                        << ")"
                                                        << ""
                                                        << "!字段：充值金额的值必须是数";
        QTest::newRow("a date that is not one") << "("
                                                << "充值日期"
                                                << "="
                                                << "yesterday"
                                                << ")"
                                                << ""
                                                << "!日期格式输入不对！";
        // A relation to the next line needs both brackets on this line.
        QTest::newRow("a relation needs brackets") << ""
                                                   << "会员卡号"
                                                   << "="
                                                   << "1"
                                                   << ""
                                                   << "并且"
                                                   << "!逻辑关系存在，必须有“左右”括号";
        QTest::newRow("one bracket alone") << "("
                                           << "会员卡号"
                                           << "="
                                           << "1"
                                           << ""
                                           << ""
                                           << "!“左右”括号必须同时存在";
        // Brackets are matched by kind and count: "((" with ")" is refused the same way as a
        // single bracket.
        QTest::newRow("a bracket of another kind") << "(("
                                                   << "会员卡号"
                                                   << "="
                                                   << "1"
                                                   << ")"
                                                   << ""
                                                   << "!“左右”括号必须同时存在";
        QTest::newRow("no value") << "("
                                  << "会员卡号"
                                  << "="
                                  << ""
                                  << ")"
                                  << ""
                                  << "!值不能为空！";
    }
    void universalQueryText()
    {
        QFETCH(QString, zkh);
        QFETCH(QString, zdmch);
        QFETCH(QString, tj);
        QFETCH(QString, zhi);
        QFETCH(QString, ykh);
        QFETCH(QString, gxmch);
        QFETCH(QString, expected);
        // The order matters: indices 3 and 4 are changed just below, and moving an entry would put
        // zjmflag or bs on a different field.
        QList<QueryField> catalogue{field("bh", "会员卡号"),      field("je", "充值金额"),   field("rq", "充值日期"),
                                    field("cardzjm", "卡助记码"), field("gsbh", "分支机构"), field("nosuch", "坏字段"),
                                    field("bh=bh or 1", "注入")};
        catalogue[3].zjmflag = true;
        catalogue[4].bs = true;
        // Only the real columns are listed, each with a number; nosuch and the expression entry
        // are missing from it, and the two refusal rows depend on that.
        const QList<CatalogueColumn> columns{{QStringLiteral("bh"), 167},
                                             {QStringLiteral("je"), 106},
                                             {QStringLiteral("rq"), 61},
                                             {QStringLiteral("cardzjm"), 167},
                                             {QStringLiteral("gsbh"), 167}};
        ConditionLine line = conditionLine(zkh, zdmch, tj, zhi, ykh, gxmch);
        // BuildConditionText receives only the line, so the field name and the value it prints
        // come from what StoreConditionLine stored into the line.
        const auto refusal = StoreConditionLine(line, catalogue, columns);
        if (expected.startsWith(QLatin1Char('!'))) {
            QVERIFY(refusal);
            QCOMPARE(refusal->message, expected.mid(1));
            return;
        }
        QVERIFY2(!refusal, qPrintable(refusal ? refusal->message : QString()));
        // value_or gives "?" so a missing text shows up as a failed comparison instead of an empty
        // string.
        QCOMPARE(BuildConditionText({line}).value_or(QStringLiteral("?")), expected);
    }

    // Two lines joined by "or"; the server checks the clause without reading a row.
    void universalQueryTwoLinesChecked()
    {
        const QList<QueryField> catalogue{field("bh", "会员卡号")};
        const QList<CatalogueColumn> columns{{QStringLiteral("bh"), 167}};
        // 或者 on the first line becomes the "or" that joins it to the second line.
        ConditionLine a = conditionLine("(", "会员卡号", "=", "K1", ")", "或者");
        ConditionLine b = conditionLine("(", "会员卡号", "=", "K2", ")", "");
        QVERIFY(!StoreConditionLine(a, catalogue, columns));
        QVERIFY(!StoreConditionLine(b, catalogue, columns));
        const QString text = *BuildConditionText({a, b});
        QCOMPARE(text, QStringLiteral(" where (bh='K1') or (bh='K2')  "));
        common::DataSet check;
        // The check statement runs on the server, so syntax the client accepted is still
        // validated; jl is 0 even though K1 and K2 rows exist.
        QVERIFY(TryOpenQuery(ConditionCheckSql(QStringLiteral("t_chzh"), text), check));
        QCOMPARE(check.value(u"jl").toLongLong(), 0);
        // A dangling relation is a wrong condition.
        a.gx = QStringLiteral("or");
        // gx is set directly, bypassing StoreConditionLine, so BuildConditionText still produces
        // text and the refusal comes from the server's failed check.
        QVERIFY(!TryOpenQuery(ConditionCheckSql(QStringLiteral("t_chzh"), *BuildConditionText({a})), check));
    }

    // --- The frame with the recharge report

    // Opening lists today's rows of the operator's branch; the member names stay hidden for an
    // operator without the right, after the default query and after a universal query.
    void frameQueriesSumsAndHidesNames()
    {
        // The recorder collects message boxes so the test can assert that none appeared.
        common::DialogRecorder rec;
        // Removes earlier saved sets so the new set is numbered from 1 and the group_concat below
        // sees only this run's lines.
        sql("delete from T_wnchx_tj where name='t_chzh'");
        TForm_report window(RechargeDetailsReport());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Two rows: today's K1 and K3 in branch 01; K2 is in branch 02 and the old K1 row is
        // outside today.
        QCOMPARE(window.rows().recordCount(), 2);
        DataGrid* grid = window.grid();
        QVERIFY(grid->view()->isColumnHidden(window.rows().fieldIndex(u"mch")));
        // The grid's column order can differ from the data set's, so the footer column is found by
        // its field name.
        int jeColumn = -1;
        for (int c = 0; c < grid->columnCount(); ++c)
            if (grid->columnField(c) == QLatin1String("je")) jeColumn = c;
        // The footer sums the visible amounts: 100 + 20.5 = 120.50.
        QCOMPARE(grid->footerText(jeColumn), QStringLiteral("120.50"));

        // Titles sort ascending, descending, ascending.
        QHeaderView* header = grid->view()->horizontalHeader();
        // Uses the data set's field index as the header section; the click lands 5 pixels inside
        // that section's left edge.
        const int logical = window.rows().fieldIndex(u"je");
        const auto firstAmount = [&] { return window.rows().text(0, logical); };
        // The first click sorts ascending (20.50 first), the second descending (100.00 first), the
        // third ascending again.
        for (const char* expected : {"20.50", "100.00", "20.50"}) {
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(logical) + 5, header->height() / 2));
            QCOMPARE(firstAmount(), QString::fromLatin1(expected));
        }

        // "查询" through the universal query: a set with an "or", restricted to the branch in
        // brackets; the lines are saved as one set numbered from 1.
        ModalDriver driver([](QDialog* dialog) {
            auto* query = qobject_cast<Tzdychxfrm*>(dialog);
            if (!query) return;
            QTest::keyClicks(query->setNameBox()->lineEdit(), QStringLiteral("k1k2"));
            QTableWidget* lines = query->grid();
            for (const char* card : {"K1", "K2"}) {
                // Insert appends a line, so the new line is always the last row.
                QTest::keyClick(lines, Qt::Key_Insert);
                const int row = lines->rowCount() - 1;
                lines->item(row, Tzdychxfrm::Zdmch)->setText(QStringLiteral("会员卡号"));
                lines->item(row, Tzdychxfrm::Tj)->setText(QStringLiteral("="));
                lines->item(row, Tzdychxfrm::Zhi)->setText(QString::fromLatin1(card));
                // Only the first line gets a relation; a relation on the last line would be the
                // dangling case the server refuses.
                if (row == 0) lines->item(row, Tzdychxfrm::Gxmch)->setText(QStringLiteral("或者"));
            }
            QTest::mouseClick(query->okButton(), Qt::LeftButton);
        });
        QTest::mouseClick(window.button("cx_Button"), Qt::LeftButton);
        QVERIFY2(rec.texts().isEmpty(), qPrintable(rec.texts().join('\n')));
        QVERIFY2(window.lastSql().endsWith(QStringLiteral("where ((bh='K1') or (bh='K2')) and gsbh='01'")),
                 qPrintable(window.lastSql()));
        // K1 twice in branch 01, K2 is in branch 02.
        QCOMPARE(window.rows().recordCount(), 2);  // K1 twice in branch 01, K2 is in 02
        QVERIFY(grid->view()->isColumnHidden(window.rows().fieldIndex(u"mch")));
        QCOMPARE(value("select group_concat(id || zdname || tj || zhi || gx, ',') from "
                       "(select * from T_wnchx_tj where name='t_chzh' and tjname='k1k2' order by id)"),
                 QStringLiteral("1bh=K1or,2bh=K2"));

        // Export and print leave the hidden names out.
        const ExportSheet sheet = SheetFromGrid(*grid, window.windowTitle());
        for (const auto& c : sheet.columns) QVERIFY(c.field != QLatin1String("mch"));
        const QString pdf = m_settings.filePath(QStringLiteral("report.pdf"));
        // Points the printer setting at a PDF file so the printed output can be read back as text.
        common::OpenSettingsKey(QString::fromLatin1(common::kKeyTarnwell))->setValue(QStringLiteral("dyprinter"), pdf);
        window.print(false);
        const QString printed = pdfText(pdf);
        QVERIFY2(printed.contains(QStringLiteral("充值明细表")), qPrintable(printed));
        QVERIFY2(printed.contains(QStringLiteral("100.00")), qPrintable(printed));
        // The hidden member names must not appear anywhere in the printed output.
        QVERIFY2(!printed.contains(QStringLiteral("张三")), qPrintable(printed));
    }

    // The same report for admin shows the names, and its print carries the period header.
    void adminSeesNamesAndPeriodPrints()
    {
        // admin in branch 01; init restores o5 before the next test.
        Sysinfo() = {QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("01")};
        common::DialogRecorder rec;
        ReportDescription r = RechargeDetailsReport();
        // printPeriod puts the period label into the printed header.
        r.printPeriod = true;
        TForm_report window(r);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!window.grid()->view()->isColumnHidden(window.rows().fieldIndex(u"mch")));
        // Sets the label by hand so the printed header has a known text to look for.
        window.periodLabel()->setText(QStringLiteral("日期：2026-03-01 00:00～2026-03-15 18:30"));
        const QString pdf = m_settings.filePath(QStringLiteral("admin.pdf"));
        common::OpenSettingsKey(QString::fromLatin1(common::kKeyTarnwell))->setValue(QStringLiteral("dyprinter"), pdf);
        window.print(false);
        const QString printed = pdfText(pdf);
        QVERIFY2(printed.contains(QStringLiteral("张三")), qPrintable(printed));
        QVERIFY2(printed.contains(QStringLiteral("2026-03-15 18:30")), qPrintable(printed));
    }

    // A condition window report: the period label, the branch list for an operator without the
    // right (own branch only) and the statement built from the window.
    void conditionWindowReport()
    {
        common::DialogRecorder rec;
        ReportDescription r = fixtureReport();
        // Opening Nothing loads no rows when the window opens; rows come only from the condition
        // window's query.
        r.conditionWindow = ConditionKind::Spml;
        r.opening = ReportDescription::Opening::Nothing;
        // {branchand} is how this statement gets its branch restriction, which the test checks at
        // the end.
        r.conditionSql = QStringLiteral("select * from t_chzh where rq>={start} and rq<={end}{branchand}");
        r.periodFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
        TForm_report window(r);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ModalDriver driver([](QDialog* dialog) {
            auto* conditions = qobject_cast<ConditionWindow*>(dialog);
            if (!conditions) return;
            // o5 lacks the right, so the branch list holds only branch 01 and cannot be changed.
            QCOMPARE(conditions->branchBox()->count(), 1);
            QVERIFY(!conditions->branchBox()->isEnabled());
            // An early start date brings in the old K1 row, and an end time of 23:59:59 keeps all
            // of today's rows; F2 confirms the window.
            conditions->startDate()->setDate(QDate(2020, 1, 1));
            conditions->endTime()->setTime(QTime(23, 59, 59));
            QTest::keyClick(conditions, Qt::Key_F2);
        });
        QTest::mouseClick(window.button("cx_Button"), Qt::LeftButton);
        QVERIFY2(rec.texts().isEmpty(), qPrintable(rec.texts().join('\n')));
        // Three rows: the old K1 row plus today's K1 and K3; K2 is cut off by the branch.
        QCOMPARE(window.rows().recordCount(), 3);
        QVERIFY(window.lastSql().endsWith(QStringLiteral(" and gsbh='01'")));
        // The period label starts with the chosen start date in periodFormat, seconds included.
        QVERIFY(window.periodLabel()->text().startsWith(QStringLiteral("日期：2020-01-01 00:00:00～")));
    }

    // The chart's axis follows the largest value, whatever the first row; an empty result keeps
    // the chart's controls off.
    void chartFollowsTheColumnMaximum()
    {
        common::DialogRecorder rec;
        ReportDescription r = fixtureReport();
        r.opening = ReportDescription::Opening::Nothing;
        r.chartLabelField = QStringLiteral("bh");
        r.chartValueField = QStringLiteral("je");
        TForm_report window(r);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A query that matches no rows must leave the chart's raised box and print button
        // disabled.
        QVERIFY(window.runSql(QStringLiteral("select bh, sum(je) as je from t_chzh where bh='none' group by bh")));
        ReportChart* chart = window.chart();
        QVERIFY(!chart->raisedBox()->isEnabled());
        QVERIFY(!chart->printButton()->isEnabled());
        // Grouped sums are K1 107, K2 300 and K3 20.5; the axis must reach 300 although the first
        // row is only 107.
        QVERIFY(window.runSql(QStringLiteral("select bh, sum(je) as je from t_chzh group by bh order by bh")));
        QVERIFY(chart->printButton()->isEnabled());
        QVERIFY(chart->valueAxisMax() >= 300);
        QCOMPARE(chart->markTexts().first(), QStringLiteral("K1 107.00"));
        QTest::mouseClick(chart->percentMarks(), Qt::LeftButton);
        // Percent marks divide by the total 427.5, so K3 shows 20.5 / 427.5 ≈ 4.8%.
        QCOMPARE(chart->markTexts().last(), QStringLiteral("K3 4.8%"));
        QTest::mouseClick(chart->pieButton(), Qt::LeftButton);
        QCOMPARE(chart->kind(), ReportChart::Kind::Pie);
        const QString pdf = m_settings.filePath(QStringLiteral("chart.pdf"));
        common::OpenSettingsKey(QString::fromLatin1(common::kKeyTarnwell))->setValue(QStringLiteral("dyprinter"), pdf);
        // The chart prints to the PDF path set just above, so a non-empty file proves the print
        // ran.
        QTest::mouseClick(chart->printButton(), Qt::LeftButton);
        QVERIFY(QFileInfo(pdf).size() > 0);
    }

    // A large answer shows its first rows before the last one has come; a cancelled one puts the
    // previous result back.
    void rowsShowAsTheyArrive()
    {
        common::DialogRecorder rec;
        ReportDescription r = fixtureReport();
        r.opening = ReportDescription::Opening::Nothing;
        TForm_report window(r);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A recursive query makes 150000 rows on the server, enough for results to arrive in
        // several steps.
        const QString big = QStringLiteral(
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < 150000) "
            "select printf('K%06d', i) as bh, i as je from n");
        int seen = 0;
        bool cancel = false;
        // A zero-interval timer fires each time the event loop turns while runSql waits, which
        // lets the test look at the grid mid-query.
        QTimer watch;
        watch.setInterval(0);
        connect(&watch, &QTimer::timeout, [&] {
            // While the grid still shows the window's own rows nothing has arrived yet; once it
            // shows another data set, that data set's row count is recorded.
            if (window.grid()->dataSet() == &window.rows()) return;
            seen = qMax(seen, window.grid()->model()->rowCount());
            // In the cancel round, the progress dialog is cancelled as soon as the first rows have
            // been seen.
            if (cancel && seen > 0) window.findChild<QProgressDialog*>(QStringLiteral("progress_Dialog"))->cancel();
        });
        watch.start();
        QVERIFY(window.runSql(big));
        QCOMPARE(window.rows().recordCount(), 150000);
        // Some rows but not all were visible before the query finished, so rows are shown as they
        // arrive.
        QVERIFY2(seen > 0 && seen < 150000, qPrintable(QString::number(seen)));

        // A small known result gives the rows that must come back after the cancelled query: K1's
        // two rows.
        QVERIFY(window.runSql(QStringLiteral("select bh, je from t_chzh where bh='K1'")));
        const int before = window.rows().recordCount();
        seen = 0;
        cancel = true;
        // A cancelled query makes runSql return false; the grid must return to the window's own
        // rows with the previous count and no message box.
        QVERIFY(!window.runSql(big));
        QVERIFY(seen > 0);
        QCOMPARE(window.grid()->dataSet(), &window.rows());
        QCOMPARE(window.rows().recordCount(), before);
        QCOMPARE(window.grid()->model()->rowCount(), before);
        QVERIFY(rec.texts().isEmpty());
    }

    // Giving up on an answer leaves the connection in step: the late answer is skipped and the
    // next call gets its own.
    void cancelledQueryLeavesTheConnectionUsable()
    {
        // A handler that returns false makes the wait give up at once, so the call fails with the
        // cancelled error.
        m_conn->setWaitHandler([](qint64) { return false; });
        QByteArray body;
        QVERIFY(!m_conn->openBody(QStringLiteral("my@sql@% select * from t_chzh"), &body));
        QCOMPARE(m_conn->lastError(), QString::fromUtf8(common::RemoteConnection::kCancelled));
        // Removes the handler so the following calls wait normally.
        m_conn->setWaitHandler({});
        // The count for K1 is 2 only if this call reads its own answer and skips the late answer
        // to the cancelled select.
        QCOMPARE(value(QStringLiteral("select count(*) from t_chzh where bh='K1'")), QStringLiteral("2"));
        QVERIFY(m_conn->isConnected());
    }

    // --- Export

    // A grid with two-level captions, read back: the title, the merged group, numbers as
    // numbers, texts as texts, dates as dates.
    void exportTwoLevelCaptions()
    {
        ExportSheet sheet;
        // The angle brackets in the title test the HTML escaping below.
        sheet.title = QStringLiteral("收款<明细>表");
        using T = common::FieldType;
        // A "|" in a caption splits it into a group caption and a column caption; the two 会员
        // columns share one group.
        sheet.columns = {{QStringLiteral("会员|卡号"), QStringLiteral("cardbh"), 90, T::Text},
                         {QStringLiteral("会员|所属机构"), QStringLiteral("cardjg"), 90, T::Text},
                         {QStringLiteral("金额"), QStringLiteral("je"), 80, T::Decimal, 2},
                         {QStringLiteral("次数"), QStringLiteral("sl"), 50, T::Integer},
                         {QStringLiteral("日期"), QStringLiteral("rq"), 80, T::Date}};
        // 007 must keep its leading zeros as text, and an empty QVariant leaves the cell empty.
        sheet.rows = {{QStringLiteral("007"), QStringLiteral("A&B <总店>"), QStringLiteral("12.50"), qint64(3),
                       QStringLiteral("2026-03-15")},
                      {QStringLiteral("008"), QVariant(), QStringLiteral("-0.25"), qint64(0), QVariant()}};
        const QString xlsx = m_settings.filePath(QStringLiteral("two.xlsx"));
        QString error;
        QVERIFY2(WriteXlsx(sheet, xlsx, &error), qPrintable(error));
        const auto read = ReadFirstSheet(xlsx, &error);
        QVERIFY2(read, qPrintable(error));
        // Layout read back: title in row 3, group captions in row 4, column captions in row 5,
        // data from row 6, all starting at column 2.
        QCOMPARE(read->cell(3, 2), sheet.title);
        QCOMPARE(read->cell(4, 2), QStringLiteral("会员"));
        QCOMPARE(read->cell(4, 3), QString());  // merged into B4
        QCOMPARE(read->cell(5, 2), QStringLiteral("卡号"));
        QCOMPARE(read->cell(5, 3), QStringLiteral("所属机构"));
        QCOMPARE(read->cell(5, 4), QStringLiteral("金额"));
        QCOMPARE(read->cell(6, 2), QStringLiteral("007"));  // a text stays a text
        QCOMPARE(read->cell(6, 3), QStringLiteral("A&B <总店>"));
        QCOMPARE(read->cell(6, 4), QStringLiteral("12.5"));  // a number, not the text "12.50"
        QCOMPARE(read->cell(6, 5), QStringLiteral("3"));
        QCOMPARE(read->cell(6, 6), QStringLiteral("46096"));  // the date's serial day
        QCOMPARE(read->cell(7, 4), QStringLiteral("-0.25"));

        const QString htm = m_settings.filePath(QStringLiteral("two.htm"));
        QVERIFY(WriteHtml(sheet, htm, &error));
        QFile file(htm);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(file.readAll());
        // The title and the cells are HTML-escaped; the group caption is a header cell spanning
        // two columns.
        QVERIFY(html.contains(QStringLiteral("收款&lt;明细&gt;表")));
        QVERIFY(html.contains(QStringLiteral("<td>A&amp;B &lt;总店&gt;</td>")));
        QVERIFY(html.contains(QStringLiteral("<th colspan=\"2\"")));
        QVERIFY(!html.contains(QStringLiteral("<总店>")));

        const QString txt = m_settings.filePath(QStringLiteral("two.txt"));
        QVERIFY(WriteText(sheet, txt, &error));
        QFile text(txt);
        QVERIFY(text.open(QIODevice::ReadOnly));
        // The text export puts the title on the first line and the first data row on the fourth,
        // with cells separated by two spaces.
        const QStringList lines = QString::fromUtf8(text.readAll()).split(QLatin1Char('\n'));
        QCOMPARE(lines.at(0), sheet.title);
        QVERIFY(lines.at(3).startsWith(QStringLiteral("007  A&B <总店>")));
    }

    // The export window: an empty name is refused, an existing file is kept unless the operator
    // agrees, and a confirmed export writes the workbook of what the grid shows.
    void exportWindow()
    {
        common::DialogRecorder rec;
        ExportSheet sheet;
        sheet.title = QStringLiteral("导出测试");
        sheet.columns = {{QStringLiteral("卡号"), QStringLiteral("bh"), 80, common::FieldType::Text}};
        sheet.rows = {{QStringLiteral("K1")}};
        // Opens with no file name; F2 is refused with a message and the window stays open.
        Tfrm_Excel window(sheet, QString());
        window.show();
        QTest::keyClick(&window, Qt::Key_F2);
        QCOMPARE(rec.lastText(), QStringLiteral("保存文件名不能为空！"));
        QVERIFY(window.isVisible());
        QTest::keyClicks(window.filenameEdit(), QStringLiteral("export1"));
        // The typed name is resolved inside the export folder set in initTestCase, with .xlsx
        // added.
        const QString path = m_settings.filePath(QStringLiteral("export1.xlsx"));
        // Removes any earlier file so this export is not stopped by the overwrite question.
        QFile::remove(path);
        QTest::keyClick(&window, Qt::Key_F2);
        QCOMPARE(window.result(), int(QDialog::Accepted));
        // With one-level captions the only data row sits in row 5, one row above where the
        // two-level sheet starts its data.
        QCOMPARE(ReadFirstSheet(path)->cell(5, 2), QStringLiteral("K1"));

        // The preset name now points to an existing file; declining the overwrite question keeps
        // the window open and leaves the file alone.
        Tfrm_Excel again(sheet, QStringLiteral("export1"));
        again.show();
        rec.clear();
        rec.queueAnswer(false);
        QTest::keyClick(&again, Qt::Key_F2);
        QCOMPARE(rec.lastText(), QLatin1Char('"') + path + QStringLiteral("\" 文件已经存在，是否覆盖？"));
        QVERIFY(again.isVisible());
    }

    // The field settings of the member list: fewer than four shown is refused; the rest is written.
    void fieldSettings()
    {
        common::DialogRecorder rec;
        Tzdshzhfrm window(QStringLiteral("s_hy_ren"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.grid()->rowCount() >= 4);
        // After qxxz_Button, confirming is refused because fewer than four fields are shown.
        window.findChild<QPushButton*>(QStringLiteral("qxxz_Button"))->click();
        window.findChild<QPushButton*>(QStringLiteral("qd_Button"))->click();
        QCOMPARE(rec.lastText(), QStringLiteral("至少要选择4个"));
        window.findChild<QPushButton*>(QStringLiteral("qx_Button"))->click();
        // After qx_Button, grid row 1 gets a width of 99, which is saved under id 2.
        window.grid()->item(1, Tzdshzhfrm::Kd)->setText(QStringLiteral("99"));
        window.findChild<QPushButton*>(QStringLiteral("qd_Button"))->click();
        QCOMPARE(window.result(), int(QDialog::Accepted));
        QCOMPARE(value("select kd from t_xs_zd where name='s_hy_ren' and id=2"), QStringLiteral("99"));
    }

private:
    // A QVERIFY2 failure here returns from this helper only, so the calling function carries on.
    void sql(const char* text)
    {
        QVERIFY2(m_conn->execute(QStringLiteral("my@sql@% ") + QString::fromUtf8(text)),
                 qPrintable(m_conn->lastError()));
    }
    // Reads a single value as text, so checks compare against strings such as "2" and "99".
    QString value(const QString& query) { return testsupport::QueryValue(*m_conn, query); }

    // Members are destroyed in reverse order, so m_dm goes before the connection it was built on,
    // and the connection before the server.
    QTemporaryDir m_settings;
    testsupport::ServerFixture m_server;
    std::unique_ptr<common::RemoteConnection> m_conn;
    std::unique_ptr<Tfrom_DM> m_dm;
};

// QTEST_MAIN creates the application object the widget tests need and runs every private slot in
// order.
QTEST_MAIN(TestReports)
#include "test_reports.moc"
