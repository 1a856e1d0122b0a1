// The member and sales reports against a real server: one fixture of cards, recharges, sales,
// packages, gift exchanges and card changes with figures computed by hand; each report's totals,
// the special controls of the frame, the mends, and every entry of the report menu and of the
// "常用报表" strip opening its report.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimeEdit>

#include "client/core/datagrid.h"
#include "client/core/datamodule.h"
#include "client/core/mainmenu.h"
#include "client/core/mainwindow.h"
#include "client/core/printmodule.h"
#include "client/core/remotecommands.h"
#include "client/core/sysinfo.h"
#include "client/core/windowregistry.h"
#include "client/reports/conditionwindow.h"
#include "client/reports/reportchart.h"
#include "client/reports/reportsql.h"
#include "client/reports/reportwindows.h"
#include "client/reports/tform_report.h"
#include "common/dialogs.h"
#include "common/localsettings.h"
#include "common/remoteconnection.h"
#include "tests/support/clientfixture.h"

using namespace client;

namespace {

// Today's rows at 00:00 (inside "today 00:00 to now"), and a day of last year.
QString today()
{
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}
const char kOld[] = "2025-01-10";

// The footer of `field` in `grid` ("" when the grid has no such column).
QString footer(const DataGrid* grid, const QString& field)
{
    for (int c = 0; c < grid->columnCount(); ++c)
        if (grid->columnField(c) == field) return grid->footerText(c);
    return QStringLiteral("(no column %1)").arg(field);
}

// Answers each new modal window: condition windows over this month with every branch; a report
// that opens with nothing is asked for its conditions; a report with rows is read and closed.
class ReportDriver : public QObject {
public:
    explicit ReportDriver(std::function<void(TForm_report*)> read) : m_read(std::move(read))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { step(); });
        m_timer.start(20);
    }
    QStringList seen;

private:
    void step()
    {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        if (auto* conditions = qobject_cast<ConditionWindow*>(dialog)) {
            if (dialog == m_lastCondition) return;
            m_lastCondition = dialog;
            conditions->endTime()->setTime(QTime(23, 59, 59));
            if (conditions->branchBox() && conditions->branchBox()->isEnabled())
                conditions->branchBox()->setCurrentIndex(0);  // "所有"
            QTest::keyClick(conditions, Qt::Key_F2);
            return;
        }
        auto* report = qobject_cast<TForm_report*>(dialog);
        if (!report || !report->isVisible()) return;
        if (!report->rows().isOpen()) {
            // A report that opens with nothing is asked; the others ask or query by themselves.
            if (report->report().opening == ReportDescription::Opening::Nothing && report != m_asked) {
                m_asked = report;
                QTimer::singleShot(0, report, [report] { report->button("cx_Button")->click(); });
            }
            return;
        }
        seen << report->windowTitle();
        m_read(report);
        report->close();
    }

    std::function<void(TForm_report*)> m_read;
    QTimer m_timer;
    QPointer<QDialog> m_lastCondition;
    QPointer<QDialog> m_asked;
};

}  // namespace

class TestCatalogue : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_client.start(&error), qPrintable(error));
        RegisterReportWindows();
        SetPrintModuleDir(QDir(qEnvironmentVariable("VMHYGL_TEST_BINARY_DIR")).filePath(QStringLiteral("dll")));
        const QString t = today();
        QStringList fixture{
            "update s_gs set mch = '总店' where bh = '001'",
            "insert into s_gs (bh, mch) values ('002', '分店')",
            "insert into s_czy (bh, mch, gsbh, flag, mm) values ('o1', '张收银', '001', 1, ''), "
            "('o2', '李销售', '002', 1, '')",
            "insert into s_card_type (mch, zhl, tch) values ('金卡', 1, 10), ('银卡', 1, 5)",
            "insert into s_goods_type (bh, mch) values ('L1', '美发')",
            "insert into s_goods (bh, mch, lbbh, dj, tch, tchflag) values ('G1', '洗发', 'L1', 20, 2, 0), "
            "('G2', '护理', 'L1', 100, 0.1, 1)",
            // Cards issued today: two 金卡 by o1 at 001, one 银卡 by o2 at 002; K1 holds 50 points.
            "insert into s_card (bh, xxbh, mch, type, gsbh, xsy, rq, jf, ljjf) values "
            "('K1', 'H1', '张三', '金卡', '001', 'o1', '%1', 50, 50), ('K2', 'H2', '李四', '银卡', '002', 'o2', '%1', "
            "0, 0), "
            "('K3', 'H3', '王五', '金卡', '001', 'o1', '%1', 0, 0)",
            // Recharges: 100 and 200 paid today, a refund recharge of 10, and 7 last year.
            "insert into t_chzh (bh, je, zhdje, bl, gsbh, czy, rq, fkfsh) values "
            "('K1', 100, 100, 1, '001', 'o1', '%1 08:00:00', '现金'), ('K2', 200, 200, 1, '002', 'o2', '%1 08:05:00', "
            "'现金'), "
            "('K3', 10, 10, 1, '001', 'o1', '%1 08:10:00', '退货充值'), ('K1', 7, 7, 1, '001', 'o1', '%2 09:00:00', "
            "'现金')",
            // Sales: D1 card K1 at 001 (cash 100 with 10 change, bank 50, coupon 5), D2 walk-in at
            // 001 (cash 40), D3 card K1 at 002 (bank 60), D0 last year at 001 (cash 30).
            "insert into t_sale_hz (dh, czy, gsbh, cardbh, hybh, rq, xxrq, xj, zhl, yinlian, yhq, ysje, ssje) values "
            "('D1', 'o1', '001', 'K1', 'H1', '%1', '%1 00:00:00', 100, 10, 50, 5, 145, 155), "
            "('D2', 'o1', '001', '', '', '%1', '%1 00:00:00', 40, 0, 0, 0, 40, 40), "
            "('D3', 'o2', '002', 'K1', 'H1', '%1', '%1 00:00:00', 0, 0, 60, 0, 60, 60), "
            "('D0', 'o1', '001', '', '', '%2', '%2 10:00:00', 30, 0, 0, 0, 30, 30)",
            "insert into t_sale_mx (dh, id, bh, mch, dj, zhl, sl, je, rq, flag, xsy, xsymch, cardbh, hybh, gsbh) "
            "values "
            "('D1', 1, 'G1', '洗发', 20, 1, 2, 40, '%1 00:00:00', 0, 'o1', '张收银', 'K1', 'H1', '001'), "
            "('D1', 2, 'G2', '护理', 105, 1, 1, 105, '%1 00:00:00', 0, 'o1', '张收银', 'K1', 'H1', '001'), "
            "('D2', 1, 'G1', '洗发', 20, 1, 2, 40, '%1 00:00:00', 0, 'o1', '张收银', '', '', '001'), "
            "('D3', 1, 'G2', '护理', 60, 1, 1, 60, '%1 00:00:00', 0, 'o2', '李销售', 'K1', 'H1', '002'), "
            "('D0', 1, 'G1', '洗发', 30, 1, 1, 30, '%2 10:00:00', 0, 'o1', '张收银', '', '', '001')",
            // Packages: 5 uses of G1 for K1 paid in cash (90), 3 of G2 for K2 from its stored
            // value (50), and a limited-time G2 for K1 (120 in cash).
            "insert into t_spxc_mx (id, bh, spbh, mch, dj, sl, je, fkfsh, endrq, gsbh, czy, rq, xxbh) values "
            "(1, 'K1', 'G1', '洗发', 18, 5, 90, '现金', '2099-12-31', '001', 'o1', '%1 09:00:00', 'H1'), "
            "(2, 'K2', 'G2', '护理', 16.67, 3, 50, '卡现金', '2099-12-31', '002', 'o2', '%1 09:10:00', 'H2')",
            "insert into t_spxs (bh, spbh, mch, je, fkfsh, endrq, gsbh, czy, rq, xxbh) values "
            "('K1', 'G2', '护理', 120, '现金', '2099-12-31', '001', 'o1', '%1 09:20:00', 'H1')",
            // A gift exchange of 20 points by K1.
            "insert into t_th_lp (dh, rq, cardbh, hybh, bh, mch, sl, dgjf, jf, gsbh, czy) values "
            "('LP1', '%1 11:00:00', 'K1', 'H1', 'P1', '毛巾', 2, 10, 20, '001', 'o1')",
            "update s_card set jf = 30 where bh = 'K1'",
            // Withdrawals last year: 5 from K1 at 001, 4 from K2 at 002.
            "insert into T_Card_qxj (bh, czy, czymch, je, rq, hybh, hyzjm, mch, gsbh) values "
            "('K1', 'o1', '张收银', 5, '%2 09:30', 'H1', '', '张三', '001'), "
            "('K2', 'o2', '李销售', 4, '%2 09:40', 'H2', '', '李四', '002')",
            // K3 goes on leave for 5 days with its packages, K2's limited-time goods get 3 more.
            "exec p_card_ys 1,0,1,0,5,'K3','H3'",
            "exec p_card_ys 2,0,0,1,3,'K2','H2'",
            "insert into t_card_jl (bh, mch, czjl, rq, flag) values ('K1', '张三', '挂失', '%1 12:00:00', '挂失'), "
            "('K2', '李四', '修改密码', '%1 12:30:00', '修改密码'), ('K3', '王五', '挂失', '%2 12:00:00', '挂失')",
        };
        for (QString s : fixture) {
            if (s.contains(QLatin1String("%1")))
                s = s.contains(QLatin1String("%2")) ? s.arg(t, QLatin1String(kOld)) : s.arg(t);
            // The exchange's points come off the card as its procedure would take them: on the
            // file, since no client text writes a balance.
            if (s.startsWith(QLatin1String("update s_card")))
                QVERIFY2(m_client.maintain(s), qPrintable(s));
            else
                QVERIFY2(m_client.sql(s), qPrintable(s + m_client.admin().lastError()));
        }
    }

    void init() { Sysinfo() = {QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("001")}; }

    // The procedures' figures, by hand: every branch, this month up to the end of today.
    void procedures_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("rows");  // the rows, columns joined by "|"
        const QString period = QStringLiteral("'%1-01 00:00:00','%2 23:59:59'")
                                   .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM")), today());
        QTest::newRow("goods consumption, every branch")
            << QStringLiteral("exec p_xfhz %1,'admin','所有'").arg(period) << "G1|洗发|美发|4|80;G2|护理|美发|2|165";
        QTest::newRow("goods consumption, one branch, one card")
            << QStringLiteral("exec p_xfhz %1,'admin','001','K1','',''").arg(period)
            << "G1|洗发|美发|2|40;G2|护理|美发|1|105";
        QTest::newRow("goods consumption, a member's name")
            << QStringLiteral("exec p_xfhz %1,'admin','所有','','','张'").arg(period)
            << "G1|洗发|美发|2|40;G2|护理|美发|2|165";
        QTest::newRow("customer summary") << QStringLiteral("exec p_sp_khlx_hz %1,'',0").arg(period)
                                          << "G1|洗发|4|80|2|40|2|40;G2|护理|2|165|2|165|0|0";
        QTest::newRow("customer chart") << QStringLiteral("exec p_sp_khlx_zhz %1,'',0").arg(period)
                                        << "会员|4|205;散客|2|40";
        QTest::newRow("cash summary") << QStringLiteral("exec p_xjhzb %1,'admin','所有'").arg(period)
                                      << QStringLiteral("%1|130|110|5|245|300|0|90|120|755").arg(today());
        QTest::newRow("cash summary of a branch") << QStringLiteral("exec p_xjhzb %1,'admin','002'").arg(period)
                                                  << QStringLiteral("%1|0|60|0|60|200|0|0|0|260").arg(today());
        QTest::newRow("card-sale commission")
            << QStringLiteral("exec p_tch_Card %1,''").arg(period)
            << "001|总店|o1|张收银|2|10|20|0|5|0|20;002|分店|o2|李销售|0|10|0|1|5|5|5";
        QTest::newRow("goods commission") << QStringLiteral("exec p_tch_sp %1,''").arg(period)
                                          << "001|总店|o1|张收银|5|185|18.5;002|分店|o2|李销售|1|60|6";
        QTest::newRow("goods commission lines of o2")
            << QStringLiteral("exec p_b_sptch %1,'','o2'").arg(period)
            << QStringLiteral("002|分店|o2|李销售|D3|%1 00:00:00|G2|护理|1|60|6").arg(today());
        QTest::newRow("last year's day only")
            << QStringLiteral("exec p_xfhz '%1','%1','admin',''").arg(QLatin1String(kOld)) << "G1|洗发|美发|1|30";
    }
    void procedures()
    {
        QFETCH(QString, call);
        QFETCH(QString, rows);
        common::DataSet result;
        QVERIFY2(TryOpenQuery(call, result), qPrintable(SocketCon().lastError()));
        QStringList got;
        for (int r = 0; r < result.recordCount(); ++r) {
            QStringList cells;
            for (int f = 0; f < result.fieldCount(); ++f) {
                QString v = result.text(r, f);
                if (result.field(f).type == common::FieldType::Decimal)
                    v = common::Money::parseOrZero(v).toPlainString();
                cells << v;
            }
            got << cells.join(QLatin1Char('|'));
        }
        QCOMPARE(got.join(QLatin1Char(';')), rows);
    }

    // A report procedure reads only: afterwards its TEMP table is gone, and a malformed period
    // is refused with a message.
    void proceduresOnlyRead()
    {
        common::DataSet result;
        QVERIFY(TryOpenQuery(QStringLiteral("exec p_tch_sp '2026-01-01','2026-01-02',''"), result));
        QCOMPARE(result.fieldCount(), 7);
        QCOMPARE(result.field(6).type, common::FieldType::Decimal);  // typed although empty
        QVERIFY(!TryOpenQuery(QStringLiteral("select * from temp.r_tch_sp"), result));
        QVERIFY(!TryOpenQuery(QStringLiteral("exec p_xfhz 'yesterday','2026-01-02','admin',''"), result));
        QVERIFY2(SocketCon().lastError().contains(QStringLiteral("查询时间格式不对")),
                 qPrintable(SocketCon().lastError()));
    }

    // The card-sale commission's columns come from the card types, built on the server with
    // quoted names: a type added later (with a quote and a blank in its name) brings three new
    // columns the next time the window opens, and a type whose columns would repeat the total's
    // gets none.
    void cardCommissionColumnsFollowTheTypes()
    {
        common::DialogRecorder rec;
        QVERIFY(m_client.sql(QStringLiteral("insert into s_card_type (mch, tch) values ('VIP \"1''', 3), ('', 1)")));
        {
            TForm_report window(*FindReport(QStringLiteral("售卡提成表")));
            QStringList fields;
            for (const ReportColumn& c : window.report().columns) fields << c.field;
            QCOMPARE(fields, (QStringList{"gsbhmch", "bh", "mch", "slVIP \"1'", "djVIP \"1'", "jeVIP \"1'", "sl金卡",
                                          "dj金卡", "je金卡", "sl银卡", "dj银卡", "je银卡", "je"}));
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QVERIFY(window.runSql(QStringLiteral("exec p_tch_Card '2020-01-01','2099-01-01',''")));
            QVERIFY(window.rows().fieldIndex(u"slVIP \"1'") >= 0);
            QCOMPARE(footer(window.grid(), QStringLiteral("je")), QStringLiteral("25.00"));
        }
        QVERIFY(m_client.sql(QStringLiteral("delete from s_card_type where mch in ('VIP \"1''', '')")));
        QVERIFY2(rec.texts().isEmpty(), qPrintable(rec.texts().join('\n')));
    }

    // Double-clicking a commission row lists the cards behind it, "明细全部" all of the period;
    // "打印" prints the grid that had the focus.
    void commissionDetail()
    {
        common::DialogRecorder rec;
        TForm_report window(*FindReport(QStringLiteral("售卡提成表")));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(window.button("mxqb_Button"), Qt::LeftButton);
        QCOMPARE(rec.lastText(), QStringLiteral("请先查询"));
        ReportDriver driver([](TForm_report*) {});
        QTest::mouseClick(window.button("cx_Button"), Qt::LeftButton);
        QTRY_COMPARE(window.rows().recordCount(), 2);
        QTableView* view = window.grid()->view();
        const QModelIndex first = view->model()->index(0, window.rows().fieldIndex(u"gsbhmch"));
        const QPoint cell = view->visualRect(first).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell);
        QCOMPARE(window.detailRows().recordCount(), 2);  // K1 and K3 of o1
        QCOMPARE(footer(window.detailGrid(), QStringLiteral("je")), QStringLiteral("20.00"));
        QTest::mouseClick(window.button("mxqb_Button"), Qt::LeftButton);
        QCOMPARE(window.detailRows().recordCount(), 3);
        QCOMPARE(footer(window.detailGrid(), QStringLiteral("je")), QStringLiteral("25.00"));
        // A click into the detail grid gives it the focus: "打印" prints it.
        QApplication::setActiveWindow(&window);
        QTableView* detail = window.detailGrid()->view();
        QTest::mouseClick(
            detail->viewport(), Qt::LeftButton, {},
            detail->visualRect(detail->model()->index(0, window.detailRows().fieldIndex(u"cardbh"))).center());
        QTRY_VERIFY(detail->hasFocus());
        const QString pdf = m_client.settingsPath() + QStringLiteral("/detail.pdf");
        common::OpenSettingsKey(QString::fromLatin1(common::kKeyTarnwell))->setValue(QStringLiteral("dyprinter"), pdf);
        window.print(false);
        QVERIFY(QFileInfo(pdf).size() > 0);
        QVERIFY2(rec.texts() == QStringList{QStringLiteral("请先查询")}, qPrintable(rec.texts().join('\n')));
    }

    // The monthly summary: "全部" with and without a branch, for admin and for an operator of
    // one branch; the Part's text would have joined "from t_sale_hz  and gsbh=" without "where".
    void monthlySummary_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<bool>("all");        // "全部"
        QTest::addColumn<QString>("branch");  // chosen item ("" none)
        QTest::addColumn<int>("months");
        QTest::addColumn<QString>("total");
        QTest::newRow("admin, this year, every branch") << "admin" << false << "" << 1 << "245.00";
        QTest::newRow("admin, 全部, every branch") << "admin" << true << "" << 2 << "275.00";
        QTest::newRow("admin, 全部, one branch") << "admin" << true << "002-分店" << 1 << "60.00";
        QTest::newRow("o1, 全部: own branch") << "o1" << true << "" << 2 << "215.00";
    }
    void monthlySummary()
    {
        QFETCH(QString, who);
        QFETCH(bool, all);
        QFETCH(QString, branch);
        QFETCH(int, months);
        QFETCH(QString, total);
        common::DialogRecorder rec;
        if (who != QStringLiteral("admin")) {
            QVERIFY(m_client.sql("insert or ignore into s_czy_qx (bh, mch) values ('o1', '月消费额汇总表')"));
            QVERIFY(m_client.logIn(who));
        }
        TForm_report window(*FindReport(QStringLiteral("月消费额汇总表")));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.monthBox()->itemText(0), QDate::currentDate().toString(QStringLiteral("yyyy-MM")));
        QCOMPARE(window.monthBox()->itemText(window.monthBox()->count() - 1), QStringLiteral("全部"));
        QCOMPARE(window.monthBranchBox()->isEnabled(), who == QStringLiteral("admin"));
        if (all) window.monthBox()->setCurrentIndex(window.monthBox()->count() - 1);
        if (!branch.isEmpty()) window.monthBranchBox()->setCurrentText(branch);
        QTest::mouseClick(window.button("cx_Button"), Qt::LeftButton);
        QVERIFY2(rec.texts().isEmpty(), qPrintable(rec.texts().join('\n') + window.lastSql()));
        QCOMPARE(window.rows().recordCount(), months);
        QCOMPARE(footer(window.grid(), QStringLiteral("je")), total);
        QVERIFY(window.chart()->printButton()->isEnabled());
        if (who != QStringLiteral("admin")) QVERIFY(m_client.logIn(QStringLiteral("admin")));
    }

    // The area summary opens over today 00:00 to now: today's sales are in it at once.
    void areaSummaryOpensOnToday()
    {
        common::DialogRecorder rec;
        TForm_report window(*FindReport(QStringLiteral("区域消费额汇总表")));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.rows().recordCount(), 2);
        QCOMPARE(footer(window.grid(), QStringLiteral("je")), QStringLiteral("245.00"));
        QVERIFY(window.periodLabel()->text().startsWith(QStringLiteral("日期：%1 00:00～%1 ").arg(today())));
        QCOMPARE(window.chart()->markTexts().first(), QStringLiteral("总店 185.00"));
    }

    // The customer summary's chart comes from its own procedure; "按金额" switches the values.
    void customerChartChoice()
    {
        common::DialogRecorder rec;
        ReportDriver driver([](TForm_report*) {});
        TForm_report window(*FindReport(QStringLiteral("客户消费汇总表")));
        window.show();
        QTRY_VERIFY(window.rows().isOpen());
        QCOMPARE(footer(window.grid(), QStringLiteral("hyje")), QStringLiteral("205.00"));
        ReportChart* chart = window.chart();
        QCOMPARE(chart->markTexts(), (QStringList{QStringLiteral("会员 4.00"), QStringLiteral("散客 2.00")}));
        QTest::mouseClick(chart->valueChoice(1), Qt::LeftButton);
        QCOMPARE(chart->markTexts(), (QStringList{QStringLiteral("会员 205.00"), QStringLiteral("散客 40.00")}));
    }

    // "异店消费" keeps only card sales at a branch other than the card's own.
    void otherBranchConsumption()
    {
        common::DialogRecorder rec;
        TForm_report window(*FindReport(QStringLiteral("收款明细表")));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.runSql(window.report().baseSelect + QStringLiteral("where rq>='%1'").arg(today())));
        QCOMPARE(window.rows().recordCount(), 3);
        window.otherBranchBox()->setChecked(true);
        QCOMPARE(window.rows().recordCount(), 1);
        QCOMPARE(window.rows().text(0, window.rows().fieldIndex(u"dh")), QStringLiteral("D3"));
    }

    // Every entry of the report menu and of the strip opens its report with the fixture's
    // figures (as admin of branch 001, over this month for the reports asking for a period).
    void entriesOpenTheirReports_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("total");
        QTest::addColumn<int>("rows");
        QTest::newRow("充值明细表") << "充值明细表"
                                    << "je"
                                    << "110.00" << 2;
        QTest::newRow("收款明细表") << "收款明细表"
                                    << "sxj"
                                    << "130.00" << 2;
        QTest::newRow("商品消费明细表") << "商品消费明细表"
                                        << "je"
                                        << "185.00" << 3;
        QTest::newRow("礼品兑换明细表") << "礼品兑换明细表"
                                        << "jf"
                                        << "20.00" << 1;
        QTest::newRow("限次商品购买明细表") << "限次商品购买明细表"
                                            << "je"
                                            << "90.00" << 1;
        QTest::newRow("限时商品购买明细表") << "限时商品购买明细表"
                                            << "je"
                                            << "120.00" << 1;
        QTest::newRow("月消费额汇总表") << "月消费额汇总表"
                                        << "je"
                                        << "245.00" << 1;
        QTest::newRow("商品消费汇总表") << "商品消费汇总表"
                                        << "je"
                                        << "245.00" << 2;
        QTest::newRow("区域消费额汇总表") << "区域消费额汇总表"
                                          << "je"
                                          << "245.00" << 2;
        QTest::newRow("客户消费汇总表") << "客户消费汇总表"
                                        << "skje"
                                        << "40.00" << 2;
        QTest::newRow("会员卡积分表") << "会员卡积分表"
                                      << "jf"
                                      << "30.00" << 3;
        QTest::newRow("会员卡余额表") << "会员卡余额表"
                                      << "je"
                                      << "258.00" << 3;
        QTest::newRow("限次商品余表") << "限次商品余表"
                                      << "sl"
                                      << "8" << 2;
        QTest::newRow("限时商品余表") << "限时商品余表"
                                      << "xxbh"
                                      << "合计" << 1;
        QTest::newRow("现金综合明细表") << "现金综合明细表"
                                        << "hj"
                                        << "755.00" << 1;
        QTest::newRow("取现明细表") << "取现明细表"
                                    << "je"
                                    << "5.00" << 1;
        QTest::newRow("会员卡请假、延时表") << "会员卡请假、延时表"
                                            << "sl"
                                            << "8" << 2;
        QTest::newRow("会员卡变更记录表") << "会员卡变更记录表"
                                          << "bh"
                                          << "合计" << 2;
        QTest::newRow("售卡提成表") << "售卡提成表"
                                    << "je"
                                    << "25.00" << 2;
        QTest::newRow("商品提成表") << "商品提成表"
                                    << "tch"
                                    << "24.50" << 2;
    }
    void entriesOpenTheirReports()
    {
        QFETCH(QString, caption);
        QFETCH(QString, field);
        QFETCH(QString, total);
        QFETCH(int, rows);
        common::DialogRecorder rec;
        // One main window for every entry: closing it ends the session and its connection.
        if (!m_main) {
            m_main = std::make_unique<Tfrm_main>(nullptr);
            m_main->show();
            QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
        }
        Tfrm_main& main = *m_main;
        const bool onStrip = ShortcutStripCaptions().contains(caption);
        // The menu entry, then the strip label where there is one.
        for (int way = 0; way < (onStrip ? 2 : 1); ++way) {
            QString got;
            int shown = -1;
            ReportDriver driver([&](TForm_report* report) {
                got = footer(report->grid(), field);
                shown = report->rows().recordCount();
            });
            if (way == 0) {
                main.entryAction(caption)->trigger();
            } else {
                auto* label = main.findChild<QLabel*>(FindMenuEntry(caption)->name + QStringLiteral("_Label"));
                QVERIFY(label);
                QTest::mouseClick(label, Qt::LeftButton);
            }
            QCOMPARE(driver.seen, QStringList{FindReport(caption)->title()});
            QVERIFY2(rec.texts().isEmpty(), qPrintable(rec.texts().join('\n')));
            QCOMPARE(shown, rows);
            QCOMPARE(got, total);
        }
    }

    void cleanupTestCase() { VERIFY_LEDGER_CLEAN(m_client.admin()); }

private:
    testsupport::ClientFixture m_client;
    std::unique_ptr<Tfrm_main> m_main;
};

QTEST_MAIN(TestCatalogue)
#include "test_catalogue.moc"
