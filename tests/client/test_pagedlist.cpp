// Lists that fetch as they are shown, over a real server and more rows than one page: what the
// whole list shows (count, sums, sort, locate) must agree with the same list read at once;
// scrolling brings every row once; export and print write the whole list; the card register
// and the lookup window open on a page and fetch the rest as the operator scrolls.
#include <QtTest>

#include <algorithm>

#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>

#include "client/cards/tform_card_gl.h"
#include "client/core/datagrid.h"
#include "client/core/lookupwindow.h"
#include "client/core/printmodule.h"
#include "client/core/remotecommands.h"
#include "client/core/sysinfo.h"
#include "client/members/tform_b_rqtx.h"
#include "client/reports/gridexport.h"
#include "common/dataset.h"
#include "common/dialogs.h"
#include "common/quoting.h"
#include "common/remoteconnection.h"
#include "tests/support/clientfixture.h"

using namespace client;

namespace {

constexpr int kCards = 1234;
constexpr int kPage = 100;
const QString kList = QStringLiteral("select * from V_card_gl where state<>'注销' order by bh");

QStringList keysOf(const common::DataSet& rows, const char* field = "bh")
{
    QStringList keys;
    const int column = rows.fieldIndex(QString::fromLatin1(field));
    for (int r = 0; r < rows.recordCount(); ++r) keys << rows.text(r, column);
    return keys;
}

}  // namespace

class TestPagedList : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_client.start(&error), qPrintable(error));
        // Cards P00001..P01234: every 29th cancelled (outside the list), every 10th without a
        // name, balances entered as opening balances so the ledger stays whole.
        QVERIFY(m_client.maintain(
            QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                           "insert into s_card (bh, mch, state, maxje, ye, qcye, cardzjm) "
                           "select 'P' || printf('%05d', i), case when i % 10 = 0 then null else 'n' || printf('%03d', "
                           "(i * 37) % 101) end, "
                           "case when i % 29 = 0 then '注销' else '启用' end, i % 7, ((i * 13) % 50) * 1.25, ((i * 13) "
                           "% 50) * 1.25, "
                           "'Z' || printf('%05d', i) from n")
                .arg(kCards)));
        QVERIFY(m_whole.loadResultBody(body(kList)));
        QVERIFY(m_whole.recordCount() > 3 * kPage);
    }

    void init() { Sysinfo() = {QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("001")}; }
    // Whatever a test did, every balance still follows from its rows.
    void cleanup() { VERIFY_LEDGER_CLEAN(m_client.admin()); }

    // The count and the sums of the whole list come from the server, with the list's own
    // changes until they are applied and after.
    void countAndSums()
    {
        common::DataSet paged;
        QVERIFY(openPaged(paged, {QStringLiteral("ye")}));
        QCOMPARE(paged.recordCount(), kPage);
        QCOMPARE(paged.totalCount(), qint64(m_whole.recordCount()));
        for (const char* field : {"ye", "maxje"})
            QCOMPARE(paged.sum(QString::fromLatin1(field)).toString(2),
                     m_whole.sum(QString::fromLatin1(field)).toString(2));

        // An edited, an appended and a deleted row count at once, and stay counted once merged.
        const common::Money total = paged.sum(u"ye");
        QVERIFY(paged.moveTo(3));
        const common::Money old = paged.money(u"ye");
        QVERIFY(paged.edit() && paged.setValue(u"ye", QStringLiteral("1000")) && paged.post());
        QVERIFY(paged.append() && paged.setValue(u"bh", QStringLiteral("Q1")) &&
                paged.setValue(u"ye", QStringLiteral("5")));
        QVERIFY(paged.post());
        QVERIFY(paged.moveTo(5));
        const common::Money gone = paged.money(u"ye");
        QVERIFY(paged.deleteCurrent());
        const common::Money expected = total - old + common::Money::parse(QStringLiteral("1005")).value() - gone;
        QCOMPARE(paged.sum(u"ye").toString(2), expected.toString(2));
        QCOMPARE(paged.totalCount(), qint64(m_whole.recordCount()));
        paged.mergeChanges();
        QCOMPARE(paged.sum(u"ye").toString(2), expected.toString(2));
        QCOMPARE(paged.totalCount(), qint64(m_whole.recordCount()));
    }

    // Sorting by a column orders the whole list on the server: the same sequence of values as
    // the list read at once and sorted, every row once.
    void sort_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("ascending");
        QTest::newRow("decimal ascending") << "ye" << true;
        QTest::newRow("decimal descending") << "ye" << false;
        QTest::newRow("integer descending") << "maxje" << false;
        QTest::newRow("text with blanks ascending") << "mch" << true;
        QTest::newRow("text with blanks descending") << "mch" << false;
    }
    void sort()
    {
        QFETCH(QString, field);
        QFETCH(bool, ascending);
        common::DataSet paged;
        QVERIFY(openPaged(paged));
        QVERIFY(paged.sortBy(field, ascending));
        QCOMPARE(paged.sortField(), field);
        QCOMPARE(paged.recordCount(), kPage);
        QVERIFY(paged.fetchAll());
        m_whole.sortBy(field, ascending);
        QCOMPARE(keysOf(paged, qPrintable(field)), keysOf(m_whole, qPrintable(field)));
        const QStringList keys = keysOf(paged);
        QCOMPARE(QSet<QString>(keys.cbegin(), keys.cend()).size(), m_whole.recordCount());
        m_whole.clearSort();
        // Back to the list's own order.
        paged.clearSort();
        QCOMPARE(paged.text(u"bh"), QStringLiteral("P00001"));
    }

    // Locate finds rows beyond the loaded ones, as the list read at once does.
    void locate_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("options");
        const int ci = int(common::DataSet::LocateOption::CaseInsensitive);
        const int partial = int(common::DataSet::LocateOption::PartialKey);
        QTest::newRow("number far down") << "bh"
                                         << "P01200" << 0;
        QTest::newRow("number on the first page") << "bh"
                                                  << "P00042" << 0;
        QTest::newRow("beginning of a code") << "cardzjm"
                                             << "Z0111" << partial;
        QTest::newRow("case-insensitive name") << "mch"
                                               << "N050" << ci;
        QTest::newRow("no such number") << "bh"
                                        << "P09999" << 0;
        QTest::newRow("a cancelled card is not in the list") << "bh"
                                                             << "P00290" << 0;
    }
    void locate()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(int, options);
        common::DataSet paged;
        QVERIFY(openPaged(paged));
        QVERIFY(paged.moveTo(2));
        const auto flags = common::DataSet::LocateOptions::fromInt(options);
        const bool wholeFound = m_whole.locate(field, value, flags);
        QCOMPARE(paged.locate(field, value, flags), wholeFound);
        if (wholeFound) {
            QCOMPARE(paged.text(u"bh"), m_whole.text(u"bh"));
            QCOMPARE(paged.recNo(), m_whole.recNo());
        } else {
            QCOMPARE(paged.recNo(), 3);
        }
    }

    // Scrolling brings the rows in order without gaps or duplicates, also when rows are added
    // meanwhile before and after the rows already shown.
    void scrollingWithInsertsMeanwhile()
    {
        common::DataSet paged;
        QVERIFY(openPaged(paged));
        QVERIFY(paged.fetchMore());
        QVERIFY(m_client.sql("insert into s_card (bh, state) values ('P00000A', '启用'), ('P00900A', '启用')"));
        while (paged.canFetchMore()) QVERIFY(paged.fetchMore());
        QStringList expected = keysOf(m_whole);
        expected.insert(expected.indexOf(QStringLiteral("P00901")), QStringLiteral("P00900A"));
        QCOMPARE(keysOf(paged), expected);
        QVERIFY(m_client.sql("delete from s_card where bh in ('P00000A', 'P00900A')"));

        // next() past the last row loaded fetches the next page.
        common::DataSet walked;
        QVERIFY(openPaged(walked));
        int seen = 1;
        for (walked.first(); !walked.eof(); walked.next()) seen += walked.eof() ? 0 : 1;
        QCOMPARE(seen - 1, m_whole.recordCount());
    }

    // Export and print take the whole list, read page by page: the list itself does not grow.
    void exportAndPrintTheWholeList()
    {
        DataGrid grid;
        common::DataSet paged;
        QVERIFY(openPaged(paged));
        grid.setDataSet(&paged);
        const ExportSheet sheet = SheetFromGrid(grid, QStringLiteral("会员卡"));
        QCOMPARE(sheet.rowCount(), qint64(m_whole.recordCount()));
        QTemporaryDir dir;
        for (const auto format : {ExportFormat::Text, ExportFormat::Xlsx}) {
            const QString path = dir.filePath(QStringLiteral("cards") + ExportExtension(format));
            QString error;
            QVERIFY2(WriteExport(format, sheet, path, &error), qPrintable(error));
            if (format == ExportFormat::Text) {
                QFile file(path);
                QVERIFY(file.open(QIODevice::ReadOnly));
                const QString text = QString::fromUtf8(file.readAll());
                QCOMPARE(text.count(QStringLiteral("\nP0")), m_whole.recordCount());
                QVERIFY(text.contains(QStringLiteral("\nP01234")));
            }
        }
        QCOMPARE(paged.recordCount(), kPage);
        const PrintTable table = PrintTable::fromDataSet(paged);
        QCOMPARE(table.table()->rowCount, m_whole.recordCount());
        QCOMPARE(paged.recordCount(), kPage);
    }

    // The card register opens on its first page, shows the whole count once that is painted,
    // fetches as the operator scrolls down, and locates a card far down the list; run as an operator holding the
    // register's right only.
    void cardRegisterAsOperator()
    {
        QVERIFY(
            m_client.sql("insert into s_czy (bh, mch, gsbh, flag, mm) values ('k1', '前台', '001', 0, '');"
                         "insert into s_czy_qx (bh, mch) values ('k1', '会员卡')"));
        QVERIFY(m_client.logIn(QStringLiteral("k1")));
        TForm_card_gl window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(window.countText(), QStringLiteral("会员卡数量：%1").arg(m_whole.recordCount()));
        common::DataSet& rows = *window.findChild<DataGrid*>()->dataSet();
        QVERIFY(rows.isPaged());
        const int firstPage = rows.recordCount();
        QVERIFY(firstPage < m_whole.recordCount());
        QTableView* view = window.findChild<DataGrid*>()->view();
        view->setFocus();
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        QTest::qWait(50);
        QVERIFY(rows.recordCount() > firstPage);
        // The number search finds a card the list has not loaded yet.
        auto* search = window.findChild<QLineEdit*>(QStringLiteral("cx_Edit"));
        QVERIFY(search);
        QTest::keyClicks(search, QStringLiteral("P01230"));
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(rows.text(u"bh"), QStringLiteral("P01230"));
        QVERIFY(m_client.logIn(QStringLiteral("admin")));
    }

    // The lookup window lists a page at once and searches on the server as the operator types.
    void lookupOpensOnAPage()
    {
        TForm_help help;
        help.setMode(kLookupCards);
        help.show();
        QVERIFY(QTest::qWaitForWindowExposed(&help));
        QVERIFY(help.rows().isPaged());
        QVERIFY(help.rows().recordCount() < m_whole.recordCount());
        QTest::keyClicks(help.searchField(), QStringLiteral("Z0123"));
        QTest::keyClick(help.searchField(), Qt::Key_Return);
        QCOMPARE(keysOf(help.rows()),
                 QStringList({QStringLiteral("P01230"), QStringLiteral("P01231"), QStringLiteral("P01232"),
                              QStringLiteral("P01233"), QStringLiteral("P01234")}));
    }

    // The lookup's documents: today's and later, newest day first and then by number, a page at
    // a time; scrolling to the end brings each once in that order, and clearing the operator's
    // sort goes back to it.
    void lookupDocumentsPageByDay()
    {
        const QDate today = QDate::currentDate();
        auto day = [&](int offset) { return common::QuoteSql(today.addDays(offset).toString(Qt::ISODate)); };
        // D0001..D0400: the first 5 dated tomorrow, the last 60 yesterday (not listed).
        QVERIFY(m_client.maintain(
            QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 400) "
                           "insert into t_sale_hz (dh, gsbh, rq, xxrq) select 'D' || printf('%04d', i), '001', "
                           "case when i <= 5 then %1 when i > 340 then %3 else %2 end, %2 from n")
                .arg(day(1), day(0), day(-1))));
        QStringList expected;
        for (int i = 5; i >= 1; --i) expected << QStringLiteral("D%1").arg(i, 4, 10, QLatin1Char('0'));
        for (int i = 340; i >= 6; --i) expected << QStringLiteral("D%1").arg(i, 4, 10, QLatin1Char('0'));

        TForm_help help;
        help.setMode(kLookupDocuments);
        help.show();
        QVERIFY(QTest::qWaitForWindowExposed(&help));
        QVERIFY(help.rows().isPaged());
        QCOMPARE(help.rows().recordCount(), common::PageOptions{}.pageSize);
        QCOMPARE(keysOf(help.rows(), "dh"), expected.mid(0, help.rows().recordCount()));
        QVERIFY(help.rows().sortBy(u"dh", true));
        QCOMPARE(keysOf(help.rows(), "dh").first(), QStringLiteral("D0001"));
        help.rows().clearSort();
        QVERIFY(help.rows().fetchAll());
        QCOMPARE(keysOf(help.rows(), "dh"), expected);
        QVERIFY(m_client.maintain(QStringLiteral("delete from t_sale_hz where dh like 'D____'")));
    }

    // The reminders' month page: this month's birthdays and anniversaries, a member with both
    // once, a page at a time in member number order; scrolling to the end brings each once, and
    // so does a sort by the birthday. Run as an operator holding the report's right only.
    void reminderMonthPageAsOperator()
    {
        const QDate today = QDate::currentDate();
        const QString mm = today.toString(QStringLiteral("MM"));
        const QString other = today.addMonths(6).toString(QStringLiteral("MM"));
        // M0001..M0500: birthdays this month, every third with the anniversary too; every fifth
        // has only the anniversary this month; every seventh's birthday is a lunar one.
        QVERIFY(m_client.maintain(
            QStringLiteral(
                "with recursive n(i) as (select 1 union all select i + 1 from n where i < 500) "
                "insert into s_hy_ren (bh, mch, birth, birthflag, jnrq, jnrqflag) select 'M' || printf('%04d', i), "
                "'n' || i, '19' || (50 + i % 40) || '-' || case when i % 5 = 0 then :other else :mm end || '-' || "
                "printf('%02d', i % 28 + 1), case when i % 7 = 0 then 1 else 0 end, "
                "case when i % 3 = 0 or i % 5 = 0 then '2010-' || :mm || '-' || printf('%02d', i % 28 + 1) end, 0 from "
                "n")
                .replace(QStringLiteral(":mm"), common::QuoteSql(mm))
                .replace(QStringLiteral(":other"), common::QuoteSql(other))));
        QStringList expected;
        QByteArray answer;
        QVERIFY(m_client.admin().openBody(
            CommandText(QStringLiteral("select bh from s_hy_ren where (substr(birth,6,2)=%1 and birthflag=0) or "
                                       "(substr(jnrq,6,2)=%1 and jnrqflag=0) order by bh")
                            .arg(common::QuoteSql(mm))),
            &answer));
        common::DataSet whole;
        QVERIFY(whole.loadResultBody(answer));
        expected = keysOf(whole);
        QVERIFY(expected.size() > 2 * common::PageOptions{}.pageSize);

        QVERIFY(
            m_client.sql("insert into s_czy (bh, mch, gsbh, flag, mm) values ('k2', '前台', '001', 0, '');"
                         "insert into s_czy_qx (bh, mch) values ('k2', '会员重要节日表')"));
        QVERIFY(m_client.logIn(QStringLiteral("k2")));
        {
            common::DialogRecorder rec;
            TForm_b_rqtx window;
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            auto* pages = window.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
            QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {}, pages->tabBar()->tabRect(1).center());
            QCOMPARE(pages->currentIndex(), 1);
            common::DataSet& rows = window.monthRows();
            QVERIFY(rows.isPaged());
            QCOMPARE(keysOf(rows), expected.mid(0, common::PageOptions{}.pageSize));
            QTableView* view = window.monthGrid()->view();
            view->setFocus();
            for (int i = 0; i < 10 && rows.canFetchMore(); ++i) {
                QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
                QTest::qWait(20);
            }
            QCOMPARE(keysOf(rows), expected);
            // Sorted by the birthday, newest first, as a click on its title does twice.
            QVERIFY(rows.sortBy(u"birth", false));
            QVERIFY(rows.fetchAll());
            QStringList births = keysOf(rows, "birth");
            QVERIFY(std::is_sorted(births.cbegin(), births.cend(), std::greater<>()));
            const QStringList keys = keysOf(rows);
            QCOMPARE(QSet<QString>(keys.cbegin(), keys.cend()), QSet<QString>(expected.cbegin(), expected.cend()));
            QCOMPARE(keys.size(), expected.size());
            QVERIFY2(rec.texts().isEmpty(), qPrintable(rec.texts().join(QLatin1Char('\n'))));
        }
        QVERIFY(m_client.logIn(QStringLiteral("admin")));
        QVERIFY(m_client.maintain(QStringLiteral("delete from s_hy_ren where bh like 'M____'")));
    }

    void cleanupTestCase() { QVERIFY(m_client.maintain(testsupport::ClearCardSql())); }

private:
    QByteArray body(const QString& sql)
    {
        QByteArray answer;
        if (!m_client.admin().openBody(CommandText(sql), &answer)) return {};
        return answer;
    }
    bool openPaged(common::DataSet& rows, const QStringList& sums = {})
    {
        common::PageOptions options;
        options.pageSize = kPage;
        options.sumFields = sums;
        return rows.openPaged(kList, options, [this](const QString& sql, QByteArray* answer) {
            return m_client.admin().openBody(CommandText(sql), answer);
        });
    }

    testsupport::ClientFixture m_client;
    common::DataSet m_whole;
};

QTEST_MAIN(TestPagedList)
#include "test_pagedlist.moc"
