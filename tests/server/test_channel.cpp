// The command channel against a real server: login, command texts, result sets, procedures,
// apply updates, remote methods and sock_del.
#include <QtTest>

#include <sqlite3.h>

#include <QCborArray>
#include <QSysInfo>

#include "common/dataset.h"
#include "common/version.h"
#include "tests/support/serverfixture.h"

using common::LoginOutcome;
using common::RemoteConnection;
using testsupport::ServerFixture;

namespace {

// Returns the rows of a result map as an array of row arrays; empty when there is no "rows" key.
QCborArray rowsOf(const QCborMap& result)
{
    return result.value(QLatin1String("rows")).toArray();
}

// Returns the description map of column i, with keys such as name, type, size, nullable and scale.
QCborMap fieldOf(const QCborMap& result, int i)
{
    return result.value(QLatin1String("fields")).toArray().at(i).toMap();
}

// The single value of a one-row, one-column query.
QCborValue scalar(RemoteConnection& c, const QString& sql)
{
    QCborMap r;
    // A failed query returns its error text as the value instead of aborting, so a QCOMPARE on the
    // value fails and shows the message. An empty result set makes at(0) an undefined value.
    if (!c.open(QStringLiteral("my@sql@% ") + sql, &r)) return QCborValue(QStringLiteral("ERROR: ") + c.lastError());
    return rowsOf(r).at(0).toArray().at(0);
}

}  // namespace

class TestChannel : public QObject {
    Q_OBJECT
private slots:
    // The server started here and its admin connection serve every test except the sockDel tests,
    // which start their own servers.
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
        m_admin = m_server.connect();
        QVERIFY(m_admin);
    }

    void loginIsRequired()
    {
        // An empty user name gives a connection that has not logged in.
        auto c = m_server.connect(QString());
        QVERIFY(c);
        QCborMap r;
        QVERIFY(!c->open(QStringLiteral("my@sql@% select * from s_gs"), &r));
        QVERIFY(!c->execute(QStringLiteral("my@sql@% delete from s_gs")));
        // apply, backSj and the query calls are all refused before a login.
        QVERIFY(!c->apply(QCborArray{QStringLiteral("bh")}, QCborArray{}));
        bool flag = true;
        QVERIFY(!c->backSj(&flag));
        // The refused requests changed nothing and the connection still answers.
        QCOMPARE(scalar(*m_admin, QStringLiteral("select count(*) from s_gs")).toInteger(), 1);
        QString version;
        qint64 count = -1;
        // getmaxcount answers without a login, with the version text and a count of 0.
        QVERIFY(c->getmaxcount(&version, &count));
        QCOMPARE(version, QString::fromLatin1(common::kVersionText));
        QCOMPARE(count, 0);
    }

    void loginOutcomes_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("outcome");
        // A code made of a quote and an OR expression is matched as text, so it finds no user.
        QTest::newRow("unknown") << "nobody" << "" << int(LoginOutcome::NoUser);
        QTest::newRow("quote in code") << "x' or '1'='1" << "" << int(LoginOutcome::NoUser);
        QTest::newRow("wrong password") << "op1" << "124" << int(LoginOutcome::BadPassword);
        QTest::newRow("right password") << "op1" << "123" << int(LoginOutcome::Ok);
        // Blanks around the password are trimmed before it is checked.
        QTest::newRow("blanks around password") << "op1" << " 123 " << int(LoginOutcome::Ok);
        // admin has an empty stored digest, and then any password is accepted.
        QTest::newRow("empty digest, any password") << "admin" << "anything" << int(LoginOutcome::Ok);
    }
    void loginOutcomes()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(int, outcome);
        // op1 is added with a stored digest. `insert or ignore` lets every data row run this
        // again.
        QVERIFY(m_admin->execute(QStringLiteral("my@sql@% insert or ignore into s_czy (bh, mch, mm) values ('op1', '收银', '202cb962ac59075b964b07152d234b70')")));
        auto c = m_server.connect(QString());
        QCOMPARE(int(c->login(user, password)), outcome);
        // A fresh connection per row can run a query only when its login succeeded.
        QCOMPARE(c->open(QStringLiteral("my@sql@% select 1"), nullptr), outcome == int(LoginOutcome::Ok));
    }

    void commandTexts()
    {
        RemoteConnection& c = *m_admin;
        QCborMap r;
        // The prefix works with no space after it. Upper case, the bare prefix and empty text are
        // all refused by open.
        QVERIFY(c.open(QStringLiteral("my@sql@%select 7 as x"), &r));
        QCOMPARE(rowsOf(r).at(0).toArray().at(0).toInteger(), 7);
        QVERIFY(!c.open(QStringLiteral("MY@SQL@% select 1"), &r));
        QVERIFY(!c.open(QStringLiteral("my@sql@%"), &r));
        QVERIFY(!c.open(QString(), &r));
        qint64 affected = -1;
        // Empty text is accepted by execute and reports 0 rows affected.
        QVERIFY(c.execute(QString(), &affected));
        QCOMPARE(affected, 0);
        // Without the prefix nothing is run: s_gs keeps its one row.
        QVERIFY(!c.execute(QStringLiteral("delete from s_gs")));
        QCOMPARE(scalar(c, QStringLiteral("select count(*) from s_gs")).toInteger(), 1);
    }

    void databaseErrorKeepsConnection()
    {
        RemoteConnection& c = *m_admin;
        // A database error fails only that request; its message names the table or the violated
        // constraint, and the same connection keeps answering.
        QVERIFY(!c.open(QStringLiteral("my@sql@% select * from no_such_table"), nullptr));
        QVERIFY(c.lastError().contains(QStringLiteral("no_such_table")));
        QVERIFY(!c.execute(QStringLiteral("my@sql@% insert into s_gs (bh, mch) values ('001', 'dup')")));
        QVERIFY(c.lastError().contains(QStringLiteral("UNIQUE")));
        QCOMPARE(scalar(c, QStringLiteral("select mch from s_gs where bh='001'")).toString(), QStringLiteral("总公司"));
    }

    void executeIsAllOrNothing()
    {
        RemoteConnection& c = *m_admin;
        qint64 affected = 0;
        // Both statements run in one execute, and `affected` counts rows across them: 2.
        QVERIFY(c.execute(QStringLiteral("my@sql@% insert into s_gs (bh, mch) values ('101', 'A'); insert into s_gs (bh, mch) values ('102', 'B')"), &affected));
        QCOMPARE(affected, 2);
        // 103 is inserted and then duplicate 101 fails. The count of 2 shows the 103 insert was
        // undone as well.
        QVERIFY(!c.execute(QStringLiteral("my@sql@% insert into s_gs (bh, mch) values ('103', 'C'); insert into s_gs (bh, mch) values ('101', 'dup')")));
        QCOMPARE(scalar(c, QStringLiteral("select count(*) from s_gs where bh like '10%'")).toInteger(), 2);
        QVERIFY(c.execute(QStringLiteral("my@sql@% delete from s_gs where bh in ('101','102')")));
    }

    void resultSetTypes()
    {
        RemoteConnection& c = *m_admin;
        // Sets a decimal amount and a date on admin so the types and text forms can be checked,
        // then restores them at the end.
        QVERIFY(c.execute(QStringLiteral("my@sql@% update s_czy set qdje=12.3, birth='2001-02-03' where bh='admin'")));
        QCborMap r;
        QVERIFY(c.open(QStringLiteral("my@sql@% select bh, flag, qdje, birth, mm, zjm, sum(qdje) as s, count(*) as n from s_czy where bh='admin' "
                                       "group by bh, flag, qdje, birth, mm, zjm"), &r));
        // Types per column: text, integer, decimal, datetime, text, text, and for the aggregates
        // float for sum and integer for count.
        const QStringList expected{QStringLiteral("text"), QStringLiteral("integer"), QStringLiteral("decimal"), QStringLiteral("datetime"),
                                   QStringLiteral("text"), QStringLiteral("text"), QStringLiteral("float"), QStringLiteral("integer")};
        for (int i = 0; i < expected.size(); ++i) QCOMPARE(fieldOf(r, i).value(QLatin1String("type")).toString(), expected[i]);
        QCOMPARE(fieldOf(r, 0).value(QLatin1String("size")).toInteger(), 20);
        QCOMPARE(fieldOf(r, 0).value(QLatin1String("nullable")).toBool(), false);
        QCOMPARE(fieldOf(r, 5).value(QLatin1String("nullable")).toBool(), true);
        QCOMPARE(fieldOf(r, 2).value(QLatin1String("scale")).toInteger(), 2);
        const QCborArray row = rowsOf(r).at(0).toArray();
        // A decimal with scale 2 comes back as "12.30", not 12.3.
        QCOMPARE(row.at(2).toString(), QStringLiteral("12.30"));
        QCOMPARE(row.at(3).toString(), QStringLiteral("2001-02-03"));

        // An empty result still has typed fields.
        QVERIFY(c.open(QStringLiteral("my@sql@% select sn, paramvalue, used from s_system_param, s_gs where 1=0"), &r));
        QCOMPARE(rowsOf(r).size(), 0);
        QCOMPARE(fieldOf(r, 0).value(QLatin1String("type")).toString(), QStringLiteral("integer"));
        QCOMPARE(fieldOf(r, 2).value(QLatin1String("type")).toString(), QStringLiteral("boolean"));
        QVERIFY(c.execute(QStringLiteral("my@sql@% update s_czy set qdje=0, birth=null where bh='admin'")));
    }

    void streamedAndTreeLoadsAgree_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("declared columns") << "select * from s_system_param order by sn";
        // A column of values of more than one type is SQLite's alone.
        QTest::newRow("expressions") << QStringLiteral("select sn, sn * 1.5 as x, case when sn > 3 then 'a' else %1 end as mixed, "
                                                       "null as n from s_system_param")
                                            .arg(QLatin1String(testsupport::TestsOnPostgres() ? "cast(sn as varchar)" : "sn"));
        QTest::newRow("empty") << "select * from s_czy where 1=0";
        QTest::newRow("empty with an expression") << "select *, bh || mch as both from s_czy where 1=0";
        // 40000 rows, including a binary value, make a body long enough to arrive in many pieces.
        QTest::newRow("many pieces") << "with recursive n(i) as (select 1 union all select i + 1 from n where i < 40000)"
                                        " select i, 'row ' || i as t, x'00ff' as b, 0.5 * i as h from n";
    }
    void streamedAndTreeLoadsAgree()
    {
        QFETCH(QString, sql);
        const QString text = QStringLiteral("my@sql@% ") + sql;
        QCborMap tree;
        QByteArray body;
        QVERIFY(m_admin->open(text, &tree));
        // The same query is loaded once as a CBOR tree and once as a streamed body. Fields, row
        // count and every value must match.
        QVERIFY(m_admin->openBody(text, &body));
        common::DataSet fromTree, fromStream;
        QVERIFY(fromTree.loadResult(tree));
        QVERIFY(fromStream.loadResultBody(body));
        QCOMPARE(fromStream.fields(), fromTree.fields());
        QCOMPARE(fromStream.recordCount(), fromTree.recordCount());
        for (int r = 0; r < fromTree.recordCount(); ++r)
            for (int c = 0; c < fromTree.fieldCount(); ++c) QCOMPARE(fromStream.value(r, c), fromTree.value(r, c));
        // A damaged body is refused and leaves the data set as it was.
        QVERIFY(!fromStream.loadResultBody(body.left(body.size() / 2)));
        QCOMPARE(fromStream.recordCount(), fromTree.recordCount());

        // Any beginning of the body, as it arrives: nothing until the fields are whole, then the
        // rows that arrived whole, the same as the full load's first rows, never fewer later.
        QList<qsizetype> cuts;
        // The cut points are every byte up to 600 plus 40 even steps to the full size. Sorting
        // them lets lastCount check that rows never decrease as more of the body arrives.
        for (qsizetype i = 0; i < qMin<qsizetype>(body.size(), 600); ++i) cuts << i;
        for (int k = 1; k <= 40; ++k) cuts << body.size() * k / 40;
        std::sort(cuts.begin(), cuts.end());
        int lastCount = 0;
        for (const qsizetype cut : cuts) {
            common::DataSet partial;
            // A prefix that cannot be read yet must come before any rows have appeared and leave
            // the data set closed.
            if (!partial.loadResultPrefix(body.left(cut))) {
                QVERIFY2(lastCount == 0 && !partial.isOpen(), qPrintable(QString::number(cut)));
                continue;
            }
            QCOMPARE(partial.fields(), fromTree.fields());
            QVERIFY(partial.recordCount() >= lastCount && partial.recordCount() <= fromTree.recordCount());
            lastCount = partial.recordCount();
            // Only the last two rows of each prefix are compared, which keeps the 40000-row case
            // fast while still catching a half-read row.
            for (int r = qMax(0, lastCount - 2); r < lastCount; ++r)
                for (int c = 0; c < fromTree.fieldCount(); ++c) QCOMPARE(partial.value(r, c), fromTree.value(r, c));
        }
        // The last cut is the whole body, so every row must be present at the end.
        QCOMPARE(lastCount, fromTree.recordCount());
    }

    // A column typed from its first rows as whole numbers keeps a later fraction (a sum over
    // amounts grouped by day, say): shown, summed and sorted as it is, never truncated.
    void laterFractionInAWholeNumberColumn()
    {
        QByteArray body;
        QVERIFY(m_admin->openBody(QStringLiteral("my@sql@% with recursive n(i) as (select 1 union all select i + 1 from n where i < 1100)"
                                                 " select i, case when i <= 1050 then i else i + 0.5 end as v from n"),
                                  &body));
        common::DataSet ds;
        QVERIFY(ds.loadResultBody(body));
        QCOMPARE(ds.recordCount(), 1100);
        // Row index 1049 is i = 1050, shown as a whole number. Index 1059 is i = 1060, shown as
        // 1060.5.
        QCOMPARE(ds.text(1049, 1), QStringLiteral("1050"));
        QCOMPARE(ds.text(1059, 1), QStringLiteral("1060.5"));
        // 1 + … + 1100 = 605550, plus 50 × 0.5 = 25, gives 605575.00, so no half was truncated.
        QCOMPARE(ds.sum(QStringLiteral("v")).toString(2), QStringLiteral("605575.00"));
    }

    void procedures()
    {
        RemoteConnection& c = *m_admin;
        QCborMap r;
        // A procedure answers with one column named "result"; "1" means it wrote the parameter.
        QVERIFY(c.open(QStringLiteral("my@sql@% exec p_system_param '我的店',37,'单位名称'"), &r));
        QCOMPARE(fieldOf(r, 0).value(QLatin1String("name")).toString(), QStringLiteral("result"));
        QCOMPARE(rowsOf(r).at(0).toArray().at(0).toString(), QStringLiteral("1"));
        QCOMPARE(scalar(c, QStringLiteral("select paramvalue||'/'||remark from s_system_param where sn=37")).toString(), QStringLiteral("我的店/单位名称"));
        // A bad argument fails the procedure: "0", nothing written.
        QVERIFY(c.open(QStringLiteral("my@sql@% exec p_system_param 'x','abc','y'"), &r));
        QCOMPARE(rowsOf(r).at(0).toArray().at(0).toString(), QStringLiteral("0"));
        // An unknown procedure fails the request, and the error names it.
        QVERIFY(!c.open(QStringLiteral("my@sql@% exec p_no_such_thing 1"), &r));
        QVERIFY(c.lastError().contains(QStringLiteral("p_no_such_thing")));
    }

    void applyUpdates()
    {
        RemoteConnection& c = *m_admin;
        QVERIFY(c.execute(QStringLiteral("my@sql@% insert into s_gs (bh, mch) values ('201', '一店'), ('202', '二店')")));
        // An open is done first so the apply has a result to refer to. `calc` is computed, not a
        // table column.
        QVERIFY(c.open(QStringLiteral("my@sql@% select bh, mch, 'extra' as calc from s_gs where bh like '20%' order by bh"), nullptr));
        const QCborArray fields{QStringLiteral("bh"), QStringLiteral("mch"), QStringLiteral("calc")};
        // Builds one change entry, leaving out "old" for an insert and "new" for a delete.
        auto change = [](const char* kind, const QCborArray& old, const QCborArray& now) {
            QCborMap m;
            m[QLatin1String("kind")] = QLatin1String(kind);
            if (!old.isEmpty()) m[QLatin1String("old")] = old;
            if (!now.isEmpty()) m[QLatin1String("new")] = now;
            return QCborValue(m);
        };
        qint64 applied = 0;
        QVERIFY2(c.apply(fields,
                         {change("modify", {"201", "一店", "extra"}, {"201", "一号店", "changed"}),
                          change("delete", {"202", "二店", "extra"}, {}), change("insert", {}, {"203", "三店", "x"})},
                         &applied),
                 qPrintable(c.lastError()));
        // All three changes are counted: 201 renamed, 202 deleted, 203 inserted.
        QCOMPARE(applied, 3);
        QCOMPARE(scalar(c, QStringLiteral("select group_concat(bh||mch, ',') from (select * from s_gs where bh like '20%' order by bh)")).toString(),
                 QStringLiteral("201一号店,203三店"));

        // A stale row fails the batch: the insert before it is undone too.
        QVERIFY(c.open(QStringLiteral("my@sql@% select bh, mch from s_gs where bh like '20%'"), nullptr));
        QVERIFY(!c.apply({QStringLiteral("bh"), QStringLiteral("mch")},
                         {change("insert", {}, {"204", "四店"}), change("modify", {"201", "一店"}, {"201", "x"})}));
        QVERIFY(c.lastError().contains(QStringLiteral("已被其他用户修改")));
        QCOMPARE(scalar(c, QStringLiteral("select group_concat(bh||mch, ',') from (select * from s_gs where bh like '20%' order by bh)")).toString(),
                 QStringLiteral("201一号店,203三店"));
        QVERIFY(c.execute(QStringLiteral("my@sql@% delete from s_gs where bh like '20%'")));
    }

    void backupIsADatabaseWithTheSameRows()
    {
        RemoteConnection& c = *m_admin;
        QVERIFY(c.execute(QStringLiteral("my@sql@% insert into s_gs (bh, mch) values ('301', '备份店')")));
        bool flag = false;
        QVERIFY(c.backSj(&flag));
        QVERIFY(flag);
        // A backup taken again on the same day overwrites the file, so the folder holds exactly
        // one file.
        QVERIFY(c.backSj(&flag));  // the same day again replaces the file
        const QString file = m_server.folder() + QStringLiteral("/back/") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("备份数据.bak");
        QVERIFY(QFileInfo::exists(file));
        QCOMPARE(QDir(m_server.folder() + QStringLiteral("/back")).entryList(QDir::Files).size(), 1);
        if (m_server.onPostgres()) {
            // PostgreSQL's own dump, which pg_restore reads back.
            QFile dump(file);
            QVERIFY(dump.open(QIODevice::ReadOnly));
            QCOMPARE(dump.read(5), QByteArray("PGDMP"));
            QVERIFY(c.execute(QStringLiteral("my@sql@% delete from s_gs where bh='301'")));
            return;
        }
        sqlite3* db = nullptr;
        // The SQLite backup is opened read-only and must contain the company rows 001 and 301.
        QCOMPARE(sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        QCOMPARE(sqlite3_prepare_v2(db, "select group_concat(bh, ',') from (select bh from s_gs order by bh)", -1, &st, nullptr), SQLITE_OK);
        QCOMPARE(sqlite3_step(st), SQLITE_ROW);
        QCOMPARE(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))), QStringLiteral("001,301"));
        sqlite3_finalize(st);
        sqlite3_close(db);
        QVERIFY(c.execute(QStringLiteral("my@sql@% delete from s_gs where bh='301'")));
    }

    void sockDelWithHostNamesOff()
    {
        auto a = m_server.connect();
        auto b = m_server.connect();
        // With host names not shown (the default), sockDel for this computer closes nothing: both
        // connections still answer.
        QVERIFY(m_admin->sockDel(QSysInfo::machineHostName()));
        QVERIFY(a->open(QStringLiteral("my@sql@% select 1"), nullptr));
        QVERIFY(b->open(QStringLiteral("my@sql@% select 1"), nullptr));
    }

    void sockDelClosesDuplicates()
    {
        ServerFixture server;
        // ShowHost on makes the connections identifiable by computer name, which sockDel needs.
        server.setSocketSetting(QStringLiteral("Settings/ShowHost"), true);
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        auto first = server.connect();
        auto second = server.connect();
        auto third = server.connect();
        auto caller = server.connect();
        QVERIFY(first && second && third && caller);
        // Four rows of this computer: the walk closes the first and the third.
        QVERIFY(caller->sockDel(QSysInfo::machineHostName().toUpper()));
        // The server closes the sockets asynchronously, so the test waits before checking them.
        QTest::qWait(200);
        QVERIFY(!first->open(QStringLiteral("my@sql@% select 1"), nullptr));
        QVERIFY(second->open(QStringLiteral("my@sql@% select 1"), nullptr));
        QVERIFY(!third->open(QStringLiteral("my@sql@% select 1"), nullptr));
        QVERIFY(caller->open(QStringLiteral("my@sql@% select 1"), nullptr));
    }

    void sockDelNeedsLoginAndSparesTheCaller()
    {
        ServerFixture server;
        server.setSocketSetting(QStringLiteral("Settings/ShowHost"), true);
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        auto stale1 = server.connect();
        auto stale2 = server.connect();
        auto stranger = server.connect(QString());
        QVERIFY(stale1 && stale2 && stranger);
        // Before a login nothing is closed, whatever the name.
        QVERIFY(!stranger->sockDel(QSysInfo::machineHostName()));
        QVERIFY(!stranger->sockDel(QStringLiteral("(Not Shown)")));
        QVERIFY(stale1->open(QStringLiteral("my@sql@% select 1"), nullptr));
        // Two stale connections before the asking one: the asking one always stays.
        auto caller = server.connect();
        auto later = server.connect();
        QVERIFY(caller->sockDel(QSysInfo::machineHostName()));
        QTest::qWait(200);
        QVERIFY(!stale1->open(QStringLiteral("my@sql@% select 1"), nullptr));
        QVERIFY(caller->open(QStringLiteral("my@sql@% select 1"), nullptr));
        QVERIFY(later->open(QStringLiteral("my@sql@% select 1"), nullptr));
        // Asked again, the one stale connection left goes; the later one is never the caller's.
        QVERIFY(caller->sockDel(QSysInfo::machineHostName()));
        QTest::qWait(200);
        QVERIFY(!stale2->open(QStringLiteral("my@sql@% select 1"), nullptr));
        QVERIFY(caller->open(QStringLiteral("my@sql@% select 1"), nullptr));
        QVERIFY(later->open(QStringLiteral("my@sql@% select 1"), nullptr));
    }

    void catalogueOverTheChannel()
    {
        QCborMap r;
        // The syscolumns and sysobjects catalogue is readable over the channel: s_czy_qx has two
        // columns, the second being mch with length 50.
        QVERIFY(m_admin->open(QStringLiteral("my@sql@% select name,xtype,length from syscolumns where id=(select id from sysobjects where name='s_czy_qx')"), &r));
        QCOMPARE(rowsOf(r).size(), 2);
        QCOMPARE(rowsOf(r).at(1).toArray().at(0).toString(), QStringLiteral("mch"));
        QCOMPARE(rowsOf(r).at(1).toArray().at(2).toInteger(), 50);
    }

private:
    ServerFixture m_server;
    std::unique_ptr<RemoteConnection> m_admin;
};

QTEST_GUILESS_MAIN(TestChannel)
#include "test_channel.moc"
