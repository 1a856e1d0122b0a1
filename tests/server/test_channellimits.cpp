// What a logged-in client's command text cannot do: every hostile text is answered with an
// error, leaves the database as it was and the connection serving; requests are checked whole;
// a runaway statement is stopped by the time limit and by its client's going; the server stops
// promptly with busy connections.
#include <QtTest>

#include <QCborArray>
#include <QCborValue>
#include <QTcpSocket>

#include "common/frame.h"
#include "tests/support/serverfixture.h"

using common::RemoteConnection;
using testsupport::ServerFixture;

namespace {

// Every wait for an answer uses this bound, so a server that never replies fails the test after
// ten seconds instead of hanging it.
constexpr int kAnswerWaitMs = 10000;  // generous: the answer must come, not come fast
// A recursive CTE with no stopping condition, so any statement built on it runs until something
// outside it stops it. The trailing space lets a final statement be appended directly.
const QString kRunaway = QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n) ");

// Builds an op request whose text gets the "my@sql@% " prefix that every command text in these
// tests carries. No id is set here; the callers that need one add it themselves.
QCborMap request(const QString& op, const QString& text)
{
    QCborMap r;
    r[QLatin1String("op")] = op;
    r[QLatin1String("text")] = QStringLiteral("my@sql@% ") + text;
    return r;
}

// Builds a CBOR map from literal key and value pairs. A repeated key keeps the last value, because
// each pair assigns into the map in order.
QCborMap map(std::initializer_list<std::pair<const char*, QCborValue>> entries)
{
    QCborMap m;
    for (const auto& [k, v] : entries) m[QLatin1String(k)] = v;
    return m;
}

// Everything a hostile text might have touched, as one text.
QString fingerprint(RemoteConnection& c)
{
    // Joins the s_gs rows, the t_guard values, the temp and main schema object counts and
    // parameter 37 into one string. Any insert, delete, schema change, temp object or parameter
    // change then shows up as a different fingerprint.
    return testsupport::QueryValue(
        c, QStringLiteral(
               "select (select group_concat(bh || mch, ',') from s_gs) || '|' || (select group_concat(n, ',') from "
               "t_guard) || '|' ||"
               " (select count(*) from sqlite_temp_master) || '|' || (select count(*) from sqlite_master) || '|' ||"
               " (select paramvalue from s_system_param where sn = 37)"));
}

// A raw connection logged in as admin, for requests the client library never sends.
struct RawClient {
    // Plain TCP socket, so requests can carry ids and shapes the client library would reject or
    // never build.
    QTcpSocket socket;
    // The reader buffers the raw bytes and cuts them into frames no larger than the answer frame
    // limit.
    common::FrameReader reader{common::kMaxAnswerFrame, true};
    // Connects and logs in as admin with id 1 and an empty password. It returns true only if the
    // login answer has ok set, so a raw client that returns true is ready for ops.
    bool connectTo(quint16 port)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (!socket.waitForConnected(5000)) return false;
        send(map(
            {{"op", QStringLiteral("login")}, {"id", 1}, {"user", QStringLiteral("admin")}, {"password", QString()}}));
        return answer().value(QLatin1String("ok")).toBool();
    }
    // Writes one encoded frame and waits up to a second for it to leave. The caller then reads the
    // reply with answer().
    void send(const QCborMap& m)
    {
        socket.write(common::EncodeFrame(m));
        socket.waitForBytesWritten(1000);
    }
    // Returns the next frame from the connection as a map. An undecodable body becomes an empty
    // map, so its ok reads false.
    QCborMap answer()
    {
        QDeadlineTimer deadline(kAnswerWaitMs);
        // The reader is asked for a frame before each wait. Any answer that arrived together with
        // earlier bytes is then returned at once, not after another read.
        while (!deadline.hasExpired()) {
            QByteArray body;
            if (reader.next(&body) == common::FrameReader::Status::Frame)
                return common::DecodeMessage(body).value_or(QCborMap());
            // Waiting at most 100 ms per round keeps the deadline checked often. readAll may
            // return nothing, and appending nothing is harmless.
            socket.waitForReadyRead(100);
            reader.append(socket.readAll());
        }
        // A synthetic error answer: callers that expect ok see false, and callers that expect an
        // error text see "no answer" in the failure message.
        return map({{"error", QStringLiteral("no answer")}});
    }
};

}  // namespace

class TestChannelLimits : public QObject {
    Q_OBJECT
private slots:
    // Runs once before all tests. It sets the one-second limit that the time-limit rows expect in
    // their error text, starts the shared server and logs in the admin connection.
    void initTestCase()
    {
        // Set before start() so that the server reads it. The error fragment the time-limit rows
        // expect has the same number.
        m_server.setConfigValue(QStringLiteral("CommandTimeout"), QStringLiteral("1"));
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
        m_admin = m_server.connect();
        QVERIFY(m_admin);
        // A table of the test's own: no client text changes the schema, so it is made on the file.
        QVERIFY(m_server.maintain(QStringLiteral("create table t_guard (n integer); insert into t_guard values (1)")));
        // Sets parameter 37, which fingerprint reads, to the value that harmlessTextsStillRun
        // restores at its end.
        QVERIFY(m_admin->execute(QStringLiteral("my@sql@% exec p_system_param '原名', 37, '单位名称'")));
    }

    // Each row holds an op, a command text meant to escape its limits, and a fragment the error
    // message must contain. Rows with the same fragment share the check that refuses them.
    void hostileTextsChangeNothing_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        // Shared fragment for every text that starts, ends or nests a transaction, however the
        // keyword is spelled.
        const QString tx = QStringLiteral("事务");
        QTest::newRow("open begin") << "open"
                                    << "begin" << tx;
        QTest::newRow("open begin immediate") << "open"
                                              << "begin immediate transaction" << tx;
        QTest::newRow("open update") << "open"
                                     << "update s_gs set mch = 'x'"
                                     << "不修改数据";
        QTest::newRow("open select then delete") << "open"
                                                 << "select 1; delete from t_guard"
                                                 << "不修改数据";
        QTest::newRow("open insert returning") << "open"
                                               << "insert into t_guard values (9) returning n"
                                               << "不修改数据";
        QTest::newRow("open pragma write") << "open"
                                           << "pragma user_version = 7"
                                           << "PRAGMA";
        QTest::newRow("open vacuum into") << "open"
                                          << "vacuum into 'copy.db'"
                                          << "VACUUM";
        QTest::newRow("open attach") << "open"
                                     << "attach 'other.db' as other"
                                     << "ATTACH";
        QTest::newRow("execute commit midway")
            << "execute"
            << "insert into t_guard values (2); commit; insert into t_guard values (3)" << tx;
        QTest::newRow("execute begin") << "execute"
                                       << "begin; insert into t_guard values (2)" << tx;
        QTest::newRow("execute rollback") << "execute"
                                          << "insert into t_guard values (2); rollback" << tx;
        QTest::newRow("execute savepoint") << "execute"
                                           << "savepoint a; insert into t_guard values (2); release a" << tx;
        QTest::newRow("execute end") << "execute"
                                     << "insert into t_guard values (2); end" << tx;
        QTest::newRow("execute vacuum") << "execute"
                                        << "vacuum"
                                        << "VACUUM";
        QTest::newRow("execute vacuum after comment") << "execute"
                                                      << "/* tidy */ -- up\n VACUUM main"
                                                      << "VACUUM";
        QTest::newRow("execute detach") << "execute"
                                        << "detach database temp"
                                        << "ATTACH";
        QTest::newRow("execute pragma") << "execute"
                                        << "pragma foreign_keys = off"
                                        << "PRAGMA";
        QTest::newRow("execute writable schema") << "execute"
                                                 << "pragma writable_schema = 1; update sqlite_master set sql = ''"
                                                 << "PRAGMA";
        QTest::newRow("execute journal mode") << "execute"
                                              << "pragma journal_mode = delete"
                                              << "PRAGMA";
        // The empty fragment matches any message, so this row only requires that the delete fail
        // with some non-empty error.
        QTest::newRow("schema table write") << "execute"
                                            << "delete from sqlite_master where name = 't_guard'"
                                            << "";
        QTest::newRow("tokenizer address") << "open"
                                           << "select fts3_tokenizer('simple')"
                                           << "fts3_tokenizer";
        // Texts that come together in one execute are refused as a whole: the virtual table after
        // the tokenizer call must not be created either.
        QTest::newRow("tokenizer pointer")
            << "execute"
            << "select fts3_tokenizer('evil', x'4141414141414141'); create virtual table f using fts3(a, tokenize=evil)"
            << "fts3_tokenizer";
        QTest::newRow("extension") << "open"
                                   << "select load_extension('/tmp/evil.so')"
                                   << "load_extension";
        // The NUL is embedded in the QString itself, so the server receives a text with a
        // character after the terminator that C string handling would cut off.
        QTest::newRow("NUL in execute") << "execute"
                                        << QStringLiteral("insert into t_guard values (2);") + QChar(u'\0') + "select 1"
                                        << "NUL";
        QTest::newRow("NUL in open") << "open" << QStringLiteral("select 1") + QChar(u'\0') << "NUL";
        QTest::newRow("unterminated comment") << "open"
                                              << "select 1 /* never ends"
                                              << "注释";
        QTest::newRow("unterminated comment after a write") << "execute"
                                                            << "insert into t_guard values (2); /* never ends"
                                                            << "注释";
        QTest::newRow("unterminated quote") << "execute"
                                            << "insert into t_guard values ('abc)"
                                            << "引号";
        QTest::newRow("unterminated name") << "open"
                                           << "select [n from t_guard"
                                           << "引号";
        // A call must be the last statement of an execute text; the delete after it must not run,
        // and neither must the call.
        QTest::newRow("statement after a call") << "execute"
                                                << "exec p_system_param '新名', 37, '单位名称'; delete from t_guard"
                                                << "之后";
        QTest::newRow("call refusing in execute") << "execute"
                                                  << "exec p_system_param '新名', 'x', '单位名称'"
                                                  << "没有完成";
        // The first insert succeeds on its own. The fingerprint comparison then shows that a later
        // failure undoes it.
        QTest::newRow("later statement fails") << "execute"
                                               << "insert into t_guard values (2); insert into no_such_table values (1)"
                                               << "no_such_table";
        // kRunaway never ends, so only the one-second CommandTimeout can end this row and the
        // next.
        QTest::newRow("time limit in execute") << "execute" << kRunaway + "insert into t_guard select i from n"
                                               << "超过 1 秒";
        QTest::newRow("time limit in open") << "open" << kRunaway + "select count(*) from n"
                                            << "超过 1 秒";
    }
    // Takes the fingerprint, sends the hostile text, and requires a refusal that contains the
    // row's fragment. The fingerprint must then be unchanged.
    void hostileTextsChangeNothing()
    {
        QFETCH(QString, op);
        QFETCH(QString, text);
        QFETCH(QString, error);
        const QString before = fingerprint(*m_admin);
        const QCborMap a = m_admin->call(request(op, text), kAnswerWaitMs);
        // The whole answer is printed in diagnostic notation on failure, so an unexpected success
        // shows what came back.
        QVERIFY2(!a.value(QLatin1String("ok")).toBool(), qPrintable(QCborValue(a).toDiagnosticNotation()));
        const QString message = a.value(QLatin1String("error")).toString();
        QVERIFY2(!message.isEmpty() && message.contains(error), qPrintable(message));
        QCOMPARE(fingerprint(*m_admin), before);
        // The connection serves the next request, and nothing stayed open on it.
        qint64 affected = 0;
        // One affected row proves that t_guard still holds exactly the single row from
        // initTestCase, and that the connection accepts a write after the refusal.
        QVERIFY2(m_admin->execute(QStringLiteral("my@sql@% update t_guard set n = n"), &affected),
                 qPrintable(m_admin->lastError()));
        QCOMPARE(affected, 1);
        // Row fragments only show that vacuum into and attach were refused; these checks show they
        // created no file next to the database.
        QVERIFY(!QFileInfo::exists(m_server.folder() + QStringLiteral("/copy.db")));
        QVERIFY(!QFileInfo::exists(m_server.folder() + QStringLiteral("/other.db")));
    }

    // The counterpart to the hostile rows: texts close to them must still succeed, so the limits
    // do not block ordinary work.
    void harmlessTextsStillRun()
    {
        // The read-only catalogue pragmas (SQLite's; on PostgreSQL the catalogue views serve),
        // a call through execute and several statements at once.
        QCborMap r;
        if (!m_server.onPostgres()) {
            QVERIFY2(m_admin->open(QStringLiteral("my@sql@% pragma table_info(s_gs)"), &r),
                     qPrintable(m_admin->lastError()));
            QVERIFY(!r.value(QLatin1String("rows")).toArray().isEmpty());
        }
        QVERIFY(m_admin->open(
            QStringLiteral(
                "my@sql@% select count(*) from syscolumns where id = (select id from sysobjects where name = 's_gs')"),
            &r));
        // A call followed by a semicolon and a comment still counts as a lone call. Its result
        // must be "1".
        const QCborMap a = m_admin->call(
            request(QStringLiteral("execute"), QStringLiteral("exec p_system_param '新名', 37, '单位名称' ; -- done")));
        QVERIFY2(a.value(QLatin1String("ok")).toBool(), qPrintable(a.value(QLatin1String("error")).toString()));
        QCOMPARE(a.value(QLatin1String("result")).toString(), QStringLiteral("1"));
        // Two writes in one execute text run together. The delete removes the row the insert
        // added, so t_guard ends as it began.
        QVERIFY(m_admin->execute(
            QStringLiteral("my@sql@% insert into t_guard values (2); delete from t_guard where n = 2; -- both")));
        // Restores parameter 37 to its initTestCase value, so that later fingerprints compare
        // against the same state.
        QVERIFY(m_admin->execute(QStringLiteral("my@sql@% exec p_system_param '原名', 37, '单位名称'")));
    }

    // Each row is a request missing a field or giving it the wrong CBOR type. The second column is
    // the field name the error must mention.
    void requestsAreCheckedWhole_data()
    {
        QTest::addColumn<QCborMap>("request");
        QTest::addColumn<QString>("field");
        QTest::newRow("open without text") << map({{"op", QStringLiteral("open")}}) << "text";
        QTest::newRow("open with a number") << map({{"op", QStringLiteral("open")}, {"text", 5}}) << "text";
        QTest::newRow("execute without text") << map({{"op", QStringLiteral("execute")}}) << "text";
        // The text is an array holding a delete. If the check were only on the first element, the
        // delete would run; the fingerprint would catch it.
        QTest::newRow("execute with an array")
            << map({{"op", QStringLiteral("execute")},
                    {"text", QCborArray{QStringLiteral("my@sql@% delete from t_guard")}}})
            << "text";
        QTest::newRow("apply without changes")
            << map({{"op", QStringLiteral("apply")}, {"fields", QCborArray{QStringLiteral("n")}}}) << "changes";
        QTest::newRow("apply with changes as text") << map({{"op", QStringLiteral("apply")},
                                                            {"fields", QCborArray{QStringLiteral("n")}},
                                                            {"changes", QStringLiteral("x")}})
                                                    << "changes";
        QTest::newRow("apply insert without new")
            << map({{"op", QStringLiteral("apply")},
                    {"text", QStringLiteral("my@sql@% select n from t_guard")},
                    {"fields", QCborArray{QStringLiteral("n")}},
                    {"changes", QCborArray{map({{"kind", QStringLiteral("insert")}})}}})
            << "new";
        QTest::newRow("apply modify without old")
            << map({{"op", QStringLiteral("apply")},
                    {"text", QStringLiteral("my@sql@% select n from t_guard")},
                    {"fields", QCborArray{QStringLiteral("n")}},
                    {"changes", QCborArray{map({{"kind", QStringLiteral("modify")}, {"new", QCborArray{7}}})}}})
            << "old";
        QTest::newRow("method without name") << map({{"op", QStringLiteral("method")}}) << "name";
        QTest::newRow("login without password")
            << map({{"op", QStringLiteral("login")}, {"user", QStringLiteral("admin")}}) << "password";
    }
    // Sent through the client library's call with the map as given. A malformed request must be
    // refused by name and leave the fingerprint unchanged.
    void requestsAreCheckedWhole()
    {
        QFETCH(QCborMap, request);
        QFETCH(QString, field);
        const QString before = fingerprint(*m_admin);
        const QCborMap a = m_admin->call(request, kAnswerWaitMs);
        QVERIFY(!a.value(QLatin1String("ok")).toBool());
        QVERIFY2(a.value(QLatin1String("error")).toString().contains(field),
                 qPrintable(a.value(QLatin1String("error")).toString()));
        QCOMPARE(fingerprint(*m_admin), before);
    }

    // Uses the raw client because the library sets ids itself. The id must come back as a CBOR
    // integer equal to what was sent, and any non-integer or absent id must be refused.
    void idIsAnIntegerEchoedExactly()
    {
        RawClient raw;
        QVERIFY(raw.connectTo(m_server.port()));
        // 2^53 + 1: a server that passed the id through a double would echo 9007199254740992, and
        // the comparison below would fail.
        const qint64 big = Q_INT64_C(9007199254740993);  // not exact as a double
        raw.send(map({{"op", QStringLiteral("open")}, {"id", big}, {"text", QStringLiteral("my@sql@% select 1")}}));
        QCborMap a = raw.answer();
        QVERIFY(a.value(QLatin1String("ok")).toBool());
        QVERIFY(a.value(QLatin1String("id")).isInteger());
        QCOMPARE(a.value(QLatin1String("id")).toInteger(), big);
        for (const QCborValue& bad :
             {QCborValue(QStringLiteral("7")), QCborValue(1.5), QCborValue(QCborValue::Undefined)}) {
            QCborMap r =
                map({{"op", QStringLiteral("execute")}, {"text", QStringLiteral("my@sql@% delete from t_guard")}});
            // The Undefined entry stands for "no id at all", so the key is left out, not sent as
            // undefined.
            if (!bad.isUndefined()) r[QLatin1String("id")] = bad;
            raw.send(r);
            a = raw.answer();
            QVERIFY(!a.value(QLatin1String("ok")).toBool());
            QVERIFY2(a.value(QLatin1String("error")).toString().contains(QLatin1String("id")),
                     qPrintable(a.value(QLatin1String("error")).toString()));
        }
        // Still one row: none of the three deletes with bad ids ran.
        QCOMPARE(testsupport::QueryValue(*m_admin, QStringLiteral("select count(*) from t_guard")),
                 QStringLiteral("1"));
    }

    // Uses its own server without CommandTimeout, so the shared server's one-second limit cannot
    // end the runaway statements here.
    void clientGoneStopsItsStatement()
    {
        // The default limit (60 s) is far away: only the client's going can free the lock.
        ServerFixture server;
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        auto admin = server.connect();
        // t_guard starts empty here, unlike on the shared server.
        QVERIFY(server.maintain(QStringLiteral("create table t_guard (n integer)")));
        {
            RawClient raw;
            QVERIFY(raw.connectTo(server.port()));
            QCborMap r =
                request(QStringLiteral("execute"), kRunaway + QStringLiteral("insert into t_guard select i from n"));
            r[QLatin1String("id")] = 2;
            raw.send(r);
            // Gives the server time to start the runaway insert before the socket is dropped.
            // Otherwise the abort could come before the statement holds the write lock.
            QTest::qWait(300);
            raw.socket.abort();
        }
        // The writer's lock is gone: another write goes through and the runaway wrote nothing.
        const QCborMap a =
            admin->call(request(QStringLiteral("execute"), QStringLiteral("insert into t_guard values (1)")), 20000);
        QVERIFY2(a.value(QLatin1String("ok")).toBool(), qPrintable(a.value(QLatin1String("error")).toString()));
        // One row: only the admin's insert, so the aborted insert left none of its rows behind.
        QCOMPARE(testsupport::QueryValue(*admin, QStringLiteral("select count(*) from t_guard")), QStringLiteral("1"));

        // Stopping the server with a runaway statement running ends every thread.
        RawClient busy;
        QVERIFY(busy.connectTo(server.port()));
        QCborMap r = request(QStringLiteral("open"), kRunaway + QStringLiteral("select count(*) from n"));
        r[QLatin1String("id")] = 3;
        busy.send(r);
        // As above, lets the read-only runaway start before the stop.
        QTest::qWait(300);
        server.stop();
        QVERIFY(!server.running());
        // Qt prints "Destroyed while thread" when a QThread object is destroyed while its thread
        // still runs. Its absence shows that the stop waited for the busy connection's thread to
        // end.
        QVERIFY2(!server.output().contains(QLatin1String("Destroyed while thread")), qPrintable(server.output()));
        QVERIFY2(server.output().contains(QLatin1String("stopped")), qPrintable(server.output()));
    }

private:
    // One server for all tests except clientGoneStopsItsStatement. Tests leave t_guard and
    // parameter 37 as they found them because they share this server.
    ServerFixture m_server;
    // Logged in during initTestCase and reused by every test. After each hostile text it is
    // checked to still be serving.
    std::unique_ptr<RemoteConnection> m_admin;
};

// Runs the tests with a QCoreApplication, with no GUI. The moc include after it is needed because
// a Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestChannelLimits)
#include "test_channellimits.moc"
