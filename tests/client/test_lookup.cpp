// The lookup window's modes against a real server: what each lists, searching, column rights.
#include <QtTest>

#include <QLineEdit>
#include <QTableView>

#include "client/core/datagrid.h"
#include "client/core/datamodule.h"
#include "client/core/lookupwindow.h"
#include "client/core/sysinfo.h"
#include "common/dialogs.h"
#include "tests/support/clientfixture.h"

using namespace client;

namespace {

// Reads one field from every record of the data set, in record order. The field index is looked up
// by name for each record. Callers sort the result when order does not matter.
QStringList column(common::DataSet& rows, const char* field)
{
    QStringList out;
    for (int r = 0; r < rows.recordCount(); ++r) out << rows.text(r, rows.fieldIndex(QString::fromLatin1(field)));
    return out;
}

}  // namespace

class TestLookup : public QObject {
    Q_OBJECT
private slots:
    // Seeds the data once for the whole class. Every row of modes expects exactly these rows, so
    // adding members, cards, goods, suppliers, staff or documents here changes the expected lists.
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_client.start(&error), qPrintable(error));
        // The fixture's admin connection. It runs the seeding and the rights rows that
        // columnRights rewrites.
        m_conn = &m_client.admin();
        // Document dates are computed from the current day, so D1 and D2 fall on today and D0 on
        // yesterday. This is what lets the documents mode list D2,D1 while a search still finds
        // D0.
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        const QString yesterday = QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
        QVERIFY(m_conn->execute(QStringLiteral(
            "my@sql@% insert into s_hy_ren (bh, mch, zjm, sjtel, zhj, zhjvalue) values "
            "('H1', '张三', 'H1ZS', '13800000001', '身份证', '110'), ('H2', '李四', 'H2LS', '13900000002', '身份证', '220');"
            "insert into s_card (bh, xxbh, mch, state, cardzjm, hyzjm) values "
            "('C1', 'H1', '张三', '启用', 'C1ZS', 'H1ZS'), ('C2', 'H2', '李四', '注销', 'C2LS', 'H2LS'), ('C3', 'H2', '李四', '挂失', 'C3LS', 'H2LS');"
            "insert into s_goods (bh, mch, zjm, flag) values ('G1', '可乐', 'G1KL', 1), ('G2', '洗发', 'G2XF', 0), ('G3', '可可', 'G3KK', 0);"
            "insert into s_jxc_gys (bh, mch) values ('S1', '供应甲'), ('S2', '供应乙');"
            "insert into s_czy (bh, mch, zjm, flag) values ('y1', '店员', 'y1DY', 0), ('o1', '收银', 'o1SY', 1), ('o2', '店长', 'o2DZ', 1);"
            "insert into t_sale_hz (dh, cardbh, cardzjm, rq, xxrq) values ('D1', 'C1', 'C1ZS', '%1', '%1 09:00:00'), "
            "('D2', 'C1', 'C1ZS', '%1', '%1 10:00:00'), ('D0', 'C1', 'C1ZS', '%2', '%2 10:00:00')").arg(today, yesterday)));
        // Stock on hand of G1 at two branches, received as the stock documents do.
        for (const auto& [branch, quantity] : {std::pair{"001", "7"}, std::pair{"002", "9"}})
            QVERIFY(testsupport::ReceiveStock(*m_conn, QStringLiteral("G1"), QLatin1String(branch), QLatin1String(quantity),
                                              QStringLiteral("1"), QStringLiteral("S1"))
                        .startsWith(QStringLiteral("CG")));
    }

    // Resets the session to admin at branch 001 before each test. stockColumnIsThisBranch moves
    // the branch to 002 and columnRights logs in as o1, and neither may leak into the next test.
    void init() { Sysinfo() = {QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("001")}; }

    // Each row gives a mode, the key values listed right after load, a search text, and the key
    // values left after the search. Values are compared comma-joined. For example, "LS" matches
    // only the H2LS mnemonic, so the members row expects H2. "110" is the zhjvalue of H1, the
    // holder of card C1, so the cards search expects C1.
    void modes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("listed");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("found");
        QTest::newRow("members") << int(kLookupMembers) << "H1,H2" << "LS" << "H2";
        QTest::newRow("members by mobile") << int(kLookupMembers) << "H1,H2" << "13800000001" << "H1";
        QTest::newRow("members, empty search lists all") << int(kLookupMembers) << "H1,H2" << "" << "H1,H2";
        QTest::newRow("goods") << int(kLookupGoods) << "G1,G2,G3" << "可" << "G1,G3";
        // C2 is the only seeded card in state 注销 and is missing from this listing. C3 (挂失) is
        // still listed. kLookupAllCards below lists all three.
        QTest::newRow("cards: never cancelled ones") << int(kLookupCards) << "C1,C3" << "LS" << "C3";
        QTest::newRow("cards by document number") << int(kLookupCards) << "C1,C3" << "110" << "C1";
        QTest::newRow("all cards") << int(kLookupAllCards) << "C1,C2,C3" << "LS" << "C2,C3";
        QTest::newRow("suppliers") << int(kLookupSuppliers) << "S1,S2" << "乙" << "S2";
        // "可" matches both G1 and G3 by name, but only G1 is expected. G1 is the only good given
        // stock in initTestCase and also the only one with flag 1.
        QTest::newRow("stock goods: a name match keeps to stock goods") << int(kLookupStockGoods) << "G1" << "可" << "G1";
        QTest::newRow("staff: a name match keeps to salespeople") << int(kLookupStaff) << "y1" << "店" << "y1";
        // "收" matches the name of o1, a row with flag 1. Only y1 has flag 0, and only y1 is ever
        // listed or found in this mode.
        QTest::newRow("staff: operators are never found") << int(kLookupStaff) << "y1" << "收" << "";
        QTest::newRow("documents: today's, newest first") << int(kLookupDocuments) << "D2,D1" << "D0" << "D0";
        // The search is lowercase while the card mnemonic C1ZS is uppercase, and the expected
        // result still includes D0 from yesterday.
        QTest::newRow("documents by card mnemonic, of any day") << int(kLookupDocuments) << "D2,D1" << "1zs" << "D0,D1,D2";
    }
    // Drives one modes_data row through load, then search, on a fresh window.
    void modes()
    {
        QFETCH(int, mode);
        QFETCH(QString, listed);
        QFETCH(QString, search);
        QFETCH(QString, found);
        // Catches every message box. The final check requires that neither load nor search raised
        // one.
        common::DialogRecorder rec;
        TForm_help help;
        help.setMode(mode);
        // Guarded wraps the call, and a false result fails the row.
        QVERIFY(common::Guarded([&] { help.load(); }));
        // Document rows are identified by dh; every other mode by bh.
        const char* key = mode == kLookupDocuments ? "dh" : "bh";
        QStringList got = column(help.rows(), key);
        // Only the documents listing keeps server order, so its newest-first order (D2 before D1)
        // is checked. All other listings are sorted so the comparison ignores order.
        if (mode != kLookupDocuments) got.sort();
        QCOMPARE(got.join(QLatin1Char(',')), listed);
        // The grid must show exactly one column per entry LookupColumns gives for the mode,
        // whatever the rights.
        QCOMPARE(help.grid()->columnCount(), LookupColumns(mode).size());
        help.searchField()->setText(search);
        QVERIFY(common::Guarded([&] { help.search(); }));
        got = column(help.rows(), key);
        // After a search every mode is sorted, documents included, because only membership is
        // checked there.
        got.sort();
        QCOMPARE(got.join(QLatin1Char(',')), found);
        QVERIFY(rec.requests().isEmpty());
    }

    // G1 received 7 at branch 001 and 9 at branch 002. The branch is switched after setMode but
    // before load, and sl is expected as 9.00, so load must read the current branch.
    void stockColumnIsThisBranch()
    {
        TForm_help help;
        help.setMode(kLookupStockGoods);
        Sysinfo().gsbh = QStringLiteral("002");
        QVERIFY(common::Guarded([&] { help.load(); }));
        QCOMPARE(help.rows().text(u"sl"), QStringLiteral("9.00"));
    }

    // Each row gives the s_czy_qx rows granted to operator o1 and the LookupColumns fields
    // expected hidden, in column order. For example, granting only 手机 for cards unhides sjtel but
    // leaves mch and zhjvalue hidden.
    void columnRights_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("rights");
        QTest::addColumn<QStringList>("hidden");
        QTest::newRow("members without name right") << int(kLookupMembers) << QStringList{} << QStringList{"mch"};
        QTest::newRow("members with it") << int(kLookupMembers) << QStringList{"会员姓名"} << QStringList{};
        QTest::newRow("cards without rights") << int(kLookupCards) << QStringList{} << QStringList{"mch", "sjtel", "zhjvalue"};
        QTest::newRow("cards with the mobile right") << int(kLookupCards) << QStringList{"手机"} << QStringList{"mch", "zhjvalue"};
        QTest::newRow("staff") << int(kLookupStaff) << QStringList{} << QStringList{"mch"};
        QTest::newRow("goods have no private column") << int(kLookupGoods) << QStringList{} << QStringList{};
    }
    void columnRights()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, rights);
        QFETCH(QStringList, hidden);
        // The o1 rights are deleted first so rows granted by an earlier data row do not carry
        // over.
        QVERIFY(m_conn->execute(QStringLiteral("my@sql@% delete from s_czy_qx where bh='o1'")));
        for (const QString& r : rights)
            QVERIFY(m_conn->execute(QStringLiteral("my@sql@% insert into s_czy_qx (bh, mch) values ('o1', '%1')").arg(r)));
        // o1 is a non-admin operator, so its rights decide which private columns are hidden.
        Sysinfo() = {QStringLiteral("o1"), QStringLiteral("收银"), QStringLiteral("001")};
        TForm_help help;
        help.setMode(mode);
        QVERIFY(common::Guarded([&] { help.load(); }));
        QStringList got;
        // Walks the columns in LookupColumns order, so got comes out in the same order as the
        // expected list.
        for (const LookupColumn& c : LookupColumns(mode))
            if (help.grid()->isFieldHidden(c.field)) got << c.field;
        QCOMPARE(got, hidden);
        // Admin always sees everything.
        Sysinfo() = {QStringLiteral(" admin "), QStringLiteral("系统管理员"), QStringLiteral("001")};
        TForm_help adminHelp;
        adminHelp.setMode(mode);
        QVERIFY(common::Guarded([&] { adminHelp.load(); }));
        for (const LookupColumn& c : LookupColumns(mode)) QVERIFY(!adminHelp.grid()->isFieldHidden(c.field));
    }

    // A quote in the search text must bring up the quote message. The two members from load must
    // remain, so the refused search leaves the listing as it was.
    void quoteInSearchIsRefused()
    {
        common::DialogRecorder rec;
        TForm_help help;
        help.setMode(kLookupMembers);
        QVERIFY(common::Guarded([&] { help.load(); }));
        help.searchField()->setText(QStringLiteral("x' or '1'='1"));
        help.search();
        QCOMPARE(rec.lastText(), QStringLiteral("禁止输入单引号"));
        QCOMPARE(help.rows().recordCount(), 2);
    }

    // PageDown in the grid accepts the window and keeps the chosen record, here record 1. Escape
    // in the search field rejects it.
    void confirmAndCancelKeys()
    {
        TForm_help help;
        help.setMode(kLookupMembers);
        help.show();
        QVERIFY(QTest::qWaitForWindowExposed(&help));
        // The grid's view needs focus so the key click reaches it and not the search field.
        help.grid()->view()->setFocus();
        help.rows().moveTo(1);
        QTest::keyClick(help.grid()->view(), Qt::Key_PageDown);
        QCOMPARE(help.result(), int(QDialog::Accepted));
        QCOMPARE(help.rows().currentRow(), 1);
        // A second window is used because the first has already been accepted.
        TForm_help other;
        other.setMode(kLookupMembers);
        other.show();
        QTest::keyClick(other.searchField(), Qt::Key_Escape);
        QCOMPARE(other.result(), int(QDialog::Rejected));
    }

private:
    // Starts the server side and provides the admin connection used by initTestCase.
    testsupport::ClientFixture m_client;
    common::RemoteConnection* m_conn = nullptr;  // the test's own statements
};

// A full application object is needed because the windows are real widgets.
QTEST_MAIN(TestLookup)
#include "test_lookup.moc"
