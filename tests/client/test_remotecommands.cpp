// The remote command helpers and the parameter readers against a real server.
#include <QtTest>

#include "client/core/datamodule.h"
#include "client/core/params.h"
#include "client/core/remotecommands.h"
#include "client/core/sysinfo.h"
#include "common/dataset.h"
#include "common/dialogs.h"
#include "tests/support/serverfixture.h"

using common::DataSet;
using common::DialogRecorder;
using common::FieldDef;
using common::FieldType;
using common::RemoteConnection;

namespace {

// How a failing routine is made to fail.
enum class Failing {
    // A query on a table that does not exist.
    OpenQuery,
    ExecSql,
    DeleteFrom,
    // A usage condition is given, so the usage count on the missing table is what fails.
    DeleteCheckedUsage,
    // There is no usage condition, so the delete itself is what fails.
    DeleteCheckedDelete,
    // The head row is the existing branch 001, which is inserted again.
    InsertOrAbandon,
    // The logged-out connection refuses the column catalogue lookup.
    UpdateCatalogue,
    // The update is made to collide with an existing branch code.
    UpdateStatement,
    // The text "2-1" is given for the integer column flag.
    UpdateValue,
    // Both parameter readers run on the logged-out connection.
    ParamFlag,
    ParamText,
};

}  // namespace

// Only a server is started here. Each slot uses a data module over m_conn through useConnection,
// and init removes every branch except 001.
class TestRemoteCommands : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
        m_conn = m_server.connect();
        QVERIFY(m_conn);
        m_loggedOut = m_server.connect(QString());  // every command is refused on it
        QVERIFY(m_loggedOut);
        // The data module is set once before the first init, which then sets it again for every
        // slot.
        useConnection(m_conn.get());
    }

    void init()
    {
        // DeleteChecked's questions depend on the operator; deleteChecked switches czy to admin or
        // op1 after this reset.
        client::Sysinfo() = {QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("001")};
        useConnection(m_conn.get());
        // Only branch 001 survives, so the inserted codes 101, 501, 601, 701 and 999 start out
        // absent.
        QVERIFY(m_conn->execute(QStringLiteral("my@sql@% delete from s_gs where bh<>'001'")));
    }

    void openQueryGivesTheTargetItsRows()
    {
        DialogRecorder dialogs;
        // Together with 001 the query sees three branches.
        QVERIFY(m_conn->execute(
            QStringLiteral("my@sql@% insert into s_gs (bh, mch) values ('101', '一店'), ('102', '二店')")));
        DataSet target;
        QVERIFY(common::Guarded(
            [&] { client::OpenQuery(QStringLiteral("select bh, mch from s_gs order by bh"), target); }));
        QCOMPARE(target.recordCount(), 3);
        // After opening, the target is on its first row.
        QCOMPARE(target.currentRow(), 0);
        // The field names follow the order of the select list.
        QCOMPARE(target.fieldNames(), (QStringList{QStringLiteral("bh"), QStringLiteral("mch")}));
        target.last();
        // Ordered by bh, the last row is 102.
        QCOMPARE(target.text(u"mch"), QStringLiteral("二店"));
        // A successful open raises no dialog.
        QVERIFY(dialogs.requests().isEmpty());
    }

    void failingCommandAbandonsTheAction_data()
    {
        QTest::addColumn<int>("how");
        QTest::addColumn<QString>("message");
        // Each row pairs a failure mode with the one message its routine must raise.
        QTest::newRow("OpenQuery") << int(Failing::OpenQuery) << "网络异常不能提取数据！";
        QTest::newRow("ExecSql") << int(Failing::ExecSql) << "网络异常操作失败！";
        QTest::newRow("DeleteFrom") << int(Failing::DeleteFrom) << "删除分店失败";
        QTest::newRow("DeleteChecked usage") << int(Failing::DeleteCheckedUsage) << "网络故障无法删除！";
        QTest::newRow("DeleteChecked delete") << int(Failing::DeleteCheckedDelete) << "网络故障无法删除！";
        QTest::newRow("InsertFromRowOrAbandon") << int(Failing::InsertOrAbandon) << "保存数据失败";
        QTest::newRow("UpdateFromRow catalogue") << int(Failing::UpdateCatalogue) << "网络异常不能保存！";
        QTest::newRow("UpdateFromRow statement") << int(Failing::UpdateStatement) << "保存数据失败";
        QTest::newRow("UpdateFromRow integer column") << int(Failing::UpdateValue) << "保存数据失败";
        QTest::newRow("ParamFlag") << int(Failing::ParamFlag) << "网络异常无法提取数据";
        QTest::newRow("ParamText") << int(Failing::ParamText) << "网络异常无法提取数据";
    }

    void failingCommandAbandonsTheAction()
    {
        QFETCH(int, how);
        QFETCH(QString, message);
        DialogRecorder dialogs;
        DataSet target;
        // The target gets a field named keep, so a failing OpenQuery that changed it would show up
        // in the last check.
        target.setFields({FieldDef{QStringLiteral("keep")}});
        DataSet head;
        // The head row is branch 001 itself; inserting it again must fail and leave exactly one
        // 001.
        loadBranch(head, QStringLiteral("001"));
        DataSet gs;
        loadBranch(gs, QStringLiteral("001"));
        gs.edit();
        // gs is 001 with its code changed to 101, so an update of bh='001' from it would rename
        // the head branch.
        gs.setValue(u"bh", QStringLiteral("101"));

        // Guarded returns false when the routine abandons the action.
        const bool completed = common::Guarded([&] {
            switch (Failing(how)) {
                case Failing::OpenQuery:
                    client::OpenQuery(QStringLiteral("select * from no_such_table"), target);
                    break;
                case Failing::ExecSql:
                    client::ExecSql(QStringLiteral("update no_such_table set x=1"));
                    break;
                case Failing::DeleteFrom:
                    // DeleteFrom receives the expected message as its own text.
                    client::DeleteFrom(QStringLiteral("no_such_table where 1=1"), message);
                    break;
                case Failing::DeleteCheckedUsage:
                    client::DeleteChecked(QStringLiteral("no_such_table"), QStringLiteral("1=1"),
                                          QStringLiteral("分店"), QStringLiteral("1=1"));
                    break;
                case Failing::DeleteCheckedDelete:
                    client::DeleteChecked(QStringLiteral("no_such_table"), QStringLiteral("1=1"),
                                          QStringLiteral("分店"), QString());
                    break;
                case Failing::InsertOrAbandon:
                    client::InsertFromRowOrAbandon(QStringLiteral("s_gs"), head);
                    break;
                case Failing::UpdateCatalogue:
                    // The update is sent on the connection that has no login.
                    useConnection(m_loggedOut.get());
                    client::UpdateFromRow(QStringLiteral("s_gs"), gs, QStringLiteral("bh='001'"));
                    break;
                case Failing::UpdateStatement:
                    // Two branches with one code.
                    m_conn->execute(QStringLiteral("my@sql@% insert into s_gs (bh, mch) values ('101', '一店')"));
                    client::UpdateFromRow(QStringLiteral("s_gs"), gs, QStringLiteral("bh='001'"));
                    break;
                case Failing::UpdateValue: {
                    // A text field holding an expression meant for an integer column is not sent.
                    DataSet czy;
                    czy.setFields({FieldDef{QStringLiteral("flag")}});
                    czy.append();
                    czy.setValue(u"flag", QStringLiteral("2-1"));
                    czy.post();
                    client::UpdateFromRow(QStringLiteral("s_czy"), czy, QStringLiteral("bh='admin'"));
                    break;
                }
                case Failing::ParamFlag:
                    useConnection(m_loggedOut.get());
                    client::ParamFlag(3);
                    break;
                case Failing::ParamText:
                    useConnection(m_loggedOut.get());
                    client::ParamText(37);
                    break;
            }
            // Nothing after the failing routine runs.
            useConnection(m_conn.get());
            client::ExecSql(QStringLiteral("insert into s_gs (bh, mch) values ('999', 'after')"));
        });
        // The lambda may leave before it restores the connection, so the connection is restored
        // here as well.
        useConnection(m_conn.get());

        QVERIFY(!completed);
        // One message, the routine's own, last (a confirmation may come before it).
        QCOMPARE(dialogs.lastText(), message);
        // Only boxes with a single OK button are counted, so a confirmation asked before the
        // failure does not count.
        QCOMPARE(std::count_if(dialogs.requests().begin(), dialogs.requests().end(),
                               [](const common::DialogRequest& r) { return r.buttons == common::DialogButtons::Ok; }),
                 1);
        // 999 must be absent, 001 must still exist once, the admin's flag must still be 1, and the
        // target must keep its own field.
        QCOMPARE(count(QStringLiteral("s_gs where bh='999'")), 0);
        QCOMPARE(count(QStringLiteral("s_gs where bh='001'")), 1);
        QCOMPARE(count(QStringLiteral("s_czy where bh='admin' and flag=1")), 1);
        QCOMPARE(target.fieldNames(), QStringList{QStringLiteral("keep")});
    }

    void countWhere()
    {
        DialogRecorder dialogs;
        QCOMPARE(client::CountWhere(QStringLiteral("s_gs"), QStringLiteral("bh='001'")), 1);
        QCOMPARE(client::CountWhere(QStringLiteral("s_gs"), QStringLiteral("bh='nobody'")), 0);
        QVERIFY(dialogs.requests().isEmpty());
        // A failure reports and answers 0; the action goes on.
        bool wentOn = false;
        QVERIFY(common::Guarded([&] {
            // On failure CountWhere returns 0 and raises the network message, and the code after
            // it still runs.
            QCOMPARE(client::CountWhere(QStringLiteral("no_such_table"), QStringLiteral("1=1")), 0);
            wentOn = true;
        }));
        QVERIFY(wentOn);
        QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("网络异常")});
    }

    void deleteChecked_data()
    {
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("used");
        QTest::addColumn<QString>("usageCondition");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("shown");  // the question asked, or the refusal shown
        QTest::addColumn<bool>("deleted");
        // The usage condition matches the branch under deletion itself.
        const QString usage = QStringLiteral("bh='501'");
        const QString plain = QStringLiteral("确定删除分店吗?");
        const QString inUse = QStringLiteral("分店已被引用,确定要删除吗?");
        const QString refused = QStringLiteral("分店已被引用，不能删除");
        // An operator who answers OK to the plain question gets the branch deleted.
        QTest::newRow("operator, unused, OK") << false << false << usage << true << plain << true;
        QTest::newRow("operator, unused, Cancel") << false << false << usage << false << plain << false;
        // An operator is refused outright for a used branch, and no question is asked.
        QTest::newRow("operator, used") << false << true << usage << true << refused << false;
        // Without a usage condition the used flag is not considered, and the plain question is
        // asked.
        QTest::newRow("operator, used, no usage condition") << false << true << QString() << true << plain << true;
        // A usage condition that matches no row also leads to the plain question.
        QTest::newRow("operator, usage matches no row") << false << true << "bh='nobody'" << true << plain << true;
        QTest::newRow("admin, unused, OK") << true << false << usage << true << plain << true;
        // The admin is asked the in-use question instead of being refused.
        QTest::newRow("admin, used, OK") << true << true << usage << true << inUse << true;
        QTest::newRow("admin, used, Cancel") << true << true << usage << false << inUse << false;
        QTest::newRow("admin, used, no usage condition") << true << true << QString() << true << plain << true;
    }

    void deleteChecked()
    {
        QFETCH(bool, admin);
        QFETCH(bool, used);
        QFETCH(QString, usageCondition);
        QFETCH(bool, answer);
        QFETCH(QString, shown);
        QFETCH(bool, deleted);
        // Branch 501 is inserted with used set to 1 or 0 as the row asks.
        QVERIFY(m_conn->execute(
            QStringLiteral("my@sql@% insert into s_gs (bh, mch, used) values ('501', '五店', %1)").arg(used ? 1 : 0)));
        client::Sysinfo().czy = admin ? QStringLiteral("admin") : QStringLiteral("op1");

        DialogRecorder dialogs;
        // The queued answer is given to the question box.
        dialogs.queueAnswer(answer);
        // The result starts as the opposite of the expected one, so a call that never assigns it
        // fails.
        bool result = !deleted;
        QVERIFY(common::Guarded([&] {
            result = client::DeleteChecked(QStringLiteral("s_gs"), QStringLiteral("bh='501'"), QStringLiteral("分店"),
                                           usageCondition);
        }));
        QCOMPARE(result, deleted);
        // Exactly one box is shown: the question, or the refusal.
        QCOMPARE(dialogs.requests().size(), 1);
        const common::DialogRequest& box = dialogs.requests().first();
        QCOMPARE(box.text, shown);
        // Only the question box's caption, buttons and icon are checked; the refusal is checked by
        // its text alone.
        if (shown != QStringLiteral("分店已被引用，不能删除")) {
            QCOMPARE(box.caption, QStringLiteral("提示"));
            QCOMPARE(box.buttons, common::DialogButtons::OkCancel);
            QCOMPARE(box.icon, common::DialogIcon::Question);
        }
        QCOMPARE(count(QStringLiteral("s_gs where bh='501'")), deleted ? 0 : 1);
    }

    void insertStatementText()
    {
        DataSet ds;
        ds.setFields(
            {FieldDef{QStringLiteral("bh"), FieldType::Text, 10}, FieldDef{QStringLiteral("mch"), FieldType::Text, 20},
             FieldDef{QStringLiteral("used"), FieldType::Boolean},
             FieldDef{QStringLiteral("je"), FieldType::Decimal, 18, 2}, FieldDef{QStringLiteral("rq"), FieldType::Date},
             FieldDef{QStringLiteral("sl"), FieldType::Integer}, FieldDef{QStringLiteral("photo"), FieldType::Binary},
             FieldDef{QStringLiteral("bz"), FieldType::Text, 20}});
        // With no current row there is no statement.
        QVERIFY(!client::InsertStatement(QStringLiteral("t"), ds));  // no current row
        ds.append();
        ds.setValue(u"bh", QStringLiteral("a1"));
        // The quote is doubled in the statement: 'O''Brien'.
        ds.setValue(u"mch", QStringLiteral("O'Brien"));
        ds.setValue(u"used", true);
        // With two decimals, "12.5" becomes 12.50, unquoted; the unset date becomes null, the
        // unset text '', and the binary photo is left out.
        ds.setValue(u"je", QStringLiteral("12.5"));
        ds.setValue(u"sl", 7);
        ds.setValue(u"photo", QByteArray("\x01\x02", 2));
        ds.post();
        QCOMPARE(*client::InsertStatement(QStringLiteral("t"), ds),
                 QStringLiteral("insert into t (bh,mch,used,je,rq,sl,bz) values ('a1','O''Brien',1,12.50,null,7,'')"));
    }

    void insertFromRow()
    {
        DialogRecorder dialogs;
        DataSet ds;
        // Branch 001 is loaded and changed into 601, whose name holds a quote.
        loadBranch(ds, QStringLiteral("001"));
        ds.edit();
        ds.setValue(u"bh", QStringLiteral("601"));
        ds.setValue(u"mch", QStringLiteral("六店'东"));
        ds.post();
        // false here means the insert succeeded.
        QCOMPARE(client::InsertFromRow(QStringLiteral("s_gs"), ds), false);
        QCOMPARE(count(QStringLiteral("s_gs where bh='601' and mch='六店''东'")), 1);
        // A failure reports and answers true; the action goes on.
        QCOMPARE(client::InsertFromRow(QStringLiteral("s_gs"), ds), true);
        QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("保存数据失败")});
    }

    void updateLeavesOutFieldsThatAreNoColumns()
    {
        DialogRecorder dialogs;
        QVERIFY(m_conn->execute(QStringLiteral("my@sql@% insert into s_gs (bh, mch) values ('701', '七店')")));
        DataSet ds;
        QVERIFY(common::Guarded([&] {
            // The column extra is not a column of s_gs.
            client::OpenQuery(QStringLiteral("select bh, mch, 'x' as extra, used from s_gs where bh='701'"), ds);
        }));
        ds.edit();
        // The field name is matched without regard to case, so MCH updates mch.
        ds.setValue(u"MCH", QStringLiteral("七店'新"));
        ds.setValue(u"extra", QStringLiteral("not a column"));
        ds.setValue(u"used", true);
        ds.post();
        // The update leaves extra out and raises no dialog.
        QVERIFY(
            common::Guarded([&] { client::UpdateFromRow(QStringLiteral("s_gs"), ds, QStringLiteral("bh='701'")); }));
        QVERIFY(dialogs.requests().isEmpty());
        QCOMPARE(count(QStringLiteral("s_gs where bh='701' and mch='七店''新' and used=1")), 1);
    }

    void updateStatementText()
    {
        DataSet ds;
        ds.setFields({FieldDef{QStringLiteral("bh"), FieldType::Text, 20},
                      FieldDef{QStringLiteral("qdje"), FieldType::Decimal, 18, 2},
                      FieldDef{QStringLiteral("flag"), FieldType::Integer},
                      FieldDef{QStringLiteral("birth"), FieldType::DateTime},
                      FieldDef{QStringLiteral("depbh"), FieldType::Text, 10},
                      FieldDef{QStringLiteral("used"), FieldType::Boolean},
                      FieldDef{QStringLiteral("photo"), FieldType::Binary},
                      FieldDef{QStringLiteral("lookup"), FieldType::Text}});
        ds.append();
        ds.setValue(u"bh", QStringLiteral("op'9"));
        ds.setValue(u"qdje", QStringLiteral("12.5"));
        ds.setValue(u"flag", 3);
        ds.setValue(u"used", true);
        ds.post();
        // The catalogue of s_czy as the server reports it.
        QList<client::CatalogueColumn> columns;
        DataSet catalogue;
        QVERIFY(common::Guarded(
            [&] { client::OpenQuery(client::ColumnCatalogueSql(QStringLiteral("s_czy")), catalogue); }));
        // Each catalogue row gives a column name and a type code as the server reports it.
        for (int r = 0; r < catalogue.recordCount(); ++r)
            columns.append({catalogue.text(r, 0), catalogue.value(r, 1).toInt()});
        // More than ten columns means the catalogue query really returned s_czy's columns.
        QVERIFY(columns.size() > 10);
        // A PHOTO entry with the code 34 is added to the list; the expected statement does not set
        // photo.
        columns.append({QStringLiteral("PHOTO"), 34});
        // Unlike the insert statement, the decimal is quoted here ('12.50'). The unset date gives
        // null, the unset text '', the boolean 1, and lookup, which is not in the catalogue, is
        // left out.
        QCOMPARE(
            *client::UpdateStatement(QStringLiteral("s_czy"), ds, columns, QStringLiteral("bh='x'")),
            QStringLiteral("update s_czy set bh='op''9',qdje='12.50',flag=3,birth=null,depbh='',used=1 where bh='x'"));
    }

    void paramFlagAndText()
    {
        DialogRecorder dialogs;
        // The value goes through the stored procedure p_system_param with the value, the row
        // number and the text 测试.
        auto setParam = [&](int sn, const QString& value) {
            QCborMap r;
            QVERIFY(m_conn->open(QStringLiteral("my@sql@% exec p_system_param '%1',%2,'测试'").arg(value).arg(sn), &r));
        };
        // Without row 1 the flag is false and the text is empty.
        QVERIFY(!client::ParamFlag(1));  // IC card management is off: no row 1
        QCOMPARE(client::ParamText(1), QString());
        setParam(31, QStringLiteral("1 "));
        // "1 " with a trailing blank is not read as on, while its text is returned unchanged.
        QVERIFY(!client::ParamFlag(31));
        QCOMPARE(client::ParamText(31), QStringLiteral("1 "));
        setParam(31, QStringLiteral("1"));
        QVERIFY(client::ParamFlag(31));
        setParam(31, QStringLiteral("0"));
        QVERIFY(!client::ParamFlag(31));
        // The statement text is compared exactly, two blanks included.
        QCOMPARE(client::ParamSql(31), QStringLiteral("select *  from s_system_param where sn=31"));
        QVERIFY(dialogs.requests().isEmpty());
    }

    void templateHoldsEveryParameter()
    {
        // Rows 2 to 46 make 45 rows, so none is missing.
        QCOMPARE(count(QStringLiteral("s_system_param where sn between 2 and 46")), 45);
        QCOMPARE(count(QStringLiteral("s_system_param where sn in (-1, -2)")), 2);
        QCOMPARE(count(QStringLiteral("s_system_param where sn between 44 and 46 and remark='跟踪服务效果照片'")), 3);
        // Rows 47 and 48 hold the same digest.
        QCOMPARE(count(QStringLiteral("s_system_param where sn = 47 and paramvalue='6acd62a9dbf1b96d8359bdd7e4439f70'")), 1);
        // The password of batch-issued cards, as its digest ("730264").
        QCOMPARE(count(QStringLiteral("s_system_param where sn = 48 and paramvalue='6acd62a9dbf1b96d8359bdd7e4439f70'")), 1);
        // No row lies beyond 48 or below −2.
        QCOMPARE(count(QStringLiteral("s_system_param where sn > 48 or sn < -2")), 0);
        QCOMPARE(client::ParamText(11), QStringLiteral("2"));
        QCOMPARE(client::ParamText(36), QStringLiteral("十分位"));
    }

private:
    // The old data module is destroyed when it is replaced.
    void useConnection(RemoteConnection* connection) { m_dm = std::make_unique<client::Tfrom_DM>(connection); }

    int count(const QString& tableAndCondition)
    {
        QCborMap r;
        // A failed query gives −1, which matches no expected count.
        if (!m_conn->open(QStringLiteral("my@sql@% select count(*) from ") + tableAndCondition, &r)) return -1;
        // The count is the first cell of the first row of the result.
        return int(r.value(QLatin1String("rows")).toArray().at(0).toArray().at(0).toInteger());
    }

    // Loads the s_gs row `bh` into `ds`.
    void loadBranch(DataSet& ds, const QString& bh)
    {
        QCborMap r;
        // The branch code is pasted into the query unquoted.
        QVERIFY(m_conn->open(QStringLiteral("my@sql@% select bh, mch, used from s_gs where bh='%1'").arg(bh), &r));
        // loadResult fills ds with the columns and row of the query result.
        QVERIFY(ds.loadResult(r));
    }

    testsupport::ServerFixture m_server;
    std::unique_ptr<RemoteConnection> m_conn;
    std::unique_ptr<RemoteConnection> m_loggedOut;
    // The data module is declared last, so it is destroyed before the connections it uses.
    std::unique_ptr<client::Tfrom_DM> m_dm;
};

QTEST_MAIN(TestRemoteCommands)
#include "test_remotecommands.moc"
