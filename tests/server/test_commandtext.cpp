// Command texts, procedure calls, the table of a select and the sock_del walk.
#include <QtTest>

#include "server/commandtext.h"
#include "server/connectionregistry.h"
#include "server/database.h"

using namespace server;

class TestCommandText : public QObject {
    Q_OBJECT
private slots:
    // The rows pin the prefix rule down: "my@sql@%" in lower case at the very start gives Sql, and
    // sql is everything after it with nothing trimmed, so " select 1" keeps its leading blank and
    // the bare prefix gives an empty sql; capitals, a leading blank or no prefix give NoPrefix,
    // and only the fully empty text gives Empty, not " ".
    void prefixRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("sql");
        // The kinds go into plain int columns and are compared as int, so each enum value is cast
        // once here.
        const int empty = int(CommandText::Kind::Empty), sql = int(CommandText::Kind::Sql), none = int(CommandText::Kind::NoPrefix);
        QTest::newRow("empty") << "" << empty << "";
        QTest::newRow("with blank") << "my@sql@% select 1" << sql << " select 1";
        QTest::newRow("no blank") << "my@sql@%select 1" << sql << "select 1";
        QTest::newRow("exactly the prefix") << "my@sql@%" << sql << "";
        QTest::newRow("capitals") << "MY@SQL@% select 1" << none << "";
        QTest::newRow("bare sql") << "select 1" << none << "";
        QTest::newRow("leading blank") << " my@sql@% select 1" << none << "";
        QTest::newRow("blank only") << " " << none << "";
    }
    // Both kind and sql are checked on every row, so a NoPrefix or Empty result must also leave
    // sql empty.
    void prefixRule()
    {
        QFETCH(QString, text);
        QFETCH(int, kind);
        QFETCH(QString, sql);
        const CommandText c = ParseCommandText(text);
        QCOMPARE(int(c.kind), kind);
        QCOMPARE(c.sql, sql);
    }

    // An empty name marks text that is not a call. The call rows show leading blanks are allowed,
    // EXECUTE in capitals counts, a dbo. owner and an N before a quote are dropped, a doubled
    // quote becomes one, numbers keep their text such as "-3.5", and a comma inside quotes does
    // not split.
    void execCalls_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("args");
        QTest::newRow("not a call") << "select 1" << "" << QStringList();
        QTest::newRow("no args") << " exec p_x" << "p_x" << QStringList();
        QTest::newRow("texts and numbers") << "exec p_system_param '1',12,'名称'" << "p_system_param" << QStringList{"1", "12", "名称"};
        QTest::newRow("doubled quotes") << "exec p 'it''s', -3.5" << "p" << QStringList{"it's", "-3.5"};
        // Empty places stay as empty strings, the trailing comma included: "'a',,'c'," gives four
        // arguments, the last one empty.
        QTest::newRow("empty places") << "exec p 'a',,'c'," << "p" << QStringList{"a", "", "c", ""};
        QTest::newRow("N prefix and dbo") << "EXECUTE dbo.p N'x'" << "p" << QStringList{"x"};
        QTest::newRow("comma inside text") << "exec p 'a,b'" << "p" << QStringList{"a,b"};
    }
    void execCalls()
    {
        QFETCH(QString, sql);
        QFETCH(QString, name);
        QFETCH(QStringList, args);
        const auto call = ParseExecCall(sql);
        // has_value must match whether a name was expected, so for "select 1" ParseExecCall
        // returns no value instead of throwing.
        QCOMPARE(call.has_value(), !name.isEmpty());
        if (!call) return;
        QCOMPARE(call->name, name);
        QCOMPARE(call->args, args);
    }

    // Text that starts like a call but cannot be split into a name and literal arguments throws
    // DbError, unlike text that is simply not a call.
    void malformedCallsAreErrors_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("open quote") << "exec p 'abc";
        QTest::newRow("expression") << "exec p 1+1";
        QTest::newRow("two values") << "exec p 'a' 'b'";
        QTest::newRow("no name") << "exec ";
    }
    void malformedCallsAreErrors()
    {
        QFETCH(QString, sql);
        QVERIFY_THROWS_EXCEPTION(DbError, ParseExecCall(sql));
    }

    // TableOfSelect gives the table of the outer FROM. A FROM inside a parenthesised subquery or
    // inside a quoted literal is passed over, a column such as fromx is not the keyword, the
    // keyword matches in any case, brackets and a dbo. owner are stripped, and no FROM gives an
    // empty string.
    void tableOfSelect_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("table");
        QTest::newRow("plain") << " select * from s_goods where bh='1'" << "s_goods";
        QTest::newRow("subquery in columns") << "select *,(select dw from s_goods where bh=t.bh) as dw from t_sale_mx t" << "t_sale_mx";
        QTest::newRow("literal with from") << "select 'from x' as a from s_gs" << "s_gs";
        QTest::newRow("upper case and brackets") << "SELECT a FROM [s_czy]" << "s_czy";
        QTest::newRow("dbo") << "select * from dbo.s_gs" << "s_gs";
        QTest::newRow("no from") << "select 1" << "";
        QTest::newRow("column named fromx") << "select fromx from s_dep" << "s_dep";
    }
    void tableOfSelect()
    {
        QFETCH(QString, sql);
        QFETCH(QString, table);
        QCOMPARE(TableOfSelect(sql), table);
    }

    // Each row gives the connection hosts, the bh sought and the indexes SockDelWalk returns.
    // Matching ignores case ("Pc1" matches "PC1" and "pc1"). A lone match and "(Not Shown)" hosts
    // close nothing. Several matches give only some of their indexes: four equal hosts give {0,
    // 2}, and matches at 0, 2 and 3 also give {0, 2}.
    void sockDelWalk_data()
    {
        QTest::addColumn<QStringList>("hosts");
        QTest::addColumn<QString>("bh");
        QTest::addColumn<QList<int>>("closed");
        QTest::newRow("one match") << QStringList{"A", "B"} << "a" << QList<int>{};
        QTest::newRow("none") << QStringList{"A", "B"} << "c" << QList<int>{};
        QTest::newRow("two") << QStringList{"PC1", "x", "pc1"} << "Pc1" << QList<int>{0};
        QTest::newRow("three: first and third") << QStringList{"PC", "PC", "PC"} << "pc" << QList<int>{0, 2};
        QTest::newRow("four in a row") << QStringList{"P", "P", "P", "P"} << "P" << QList<int>{0, 2};
        QTest::newRow("interleaved") << QStringList{"P", "q", "P", "P"} << "P" << QList<int>{0, 2};
        QTest::newRow("hosts not shown") << QStringList{"(Not Shown)", "(Not Shown)"} << "PC" << QList<int>{};
    }
    void sockDelWalk()
    {
        QFETCH(QStringList, hosts);
        QFETCH(QString, bh);
        QFETCH(QList<int>, closed);
        QCOMPARE(SockDelWalk(hosts, bh), closed);
    }
};

// QTEST_GUILESS_MAIN builds a QCoreApplication, which is enough because nothing here opens a
// widget.
QTEST_GUILESS_MAIN(TestCommandText)
#include "test_commandtext.moc"
