// The schema on both engines: the engine-specific files are twins, the generated PostgreSQL script
// makes the same objects as the SQLite template, and the triggers and compatibility functions
// behave alike on both. The PostgreSQL part runs on the throwaway cluster of the CTest fixture
// "pgcluster" (its folder in VMHYGL_PG_DIR).
#include <QtTest>

#include <sqlite3.h>

#include <algorithm>

#include "client/members/importantdates.h"
#include "common/dataset.h"
#include "common/searchgrams.h"
#include "server/sql/compat.h"
#include "server/sql/pgschema.h"

namespace {

// Trigger and view names created by a schema file, in lower case (PostgreSQL folds them).
QStringList createdObjects(const QString& path)
{
    // Reads the whole file; a file that is missing or unreadable gives an empty list, so a file
    // found on only one side is reported by twinFiles as making nothing rather than failing here.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    // Static, so the pattern is compiled once for all calls. Case-insensitive, with an optional OR
    // REPLACE; it captures the kind and the bare word after it. The text is matched as is, so a
    // CREATE inside an SQL comment counts as well.
    static const QRegularExpression re(QStringLiteral(R"(CREATE\s+(?:OR\s+REPLACE\s+)?(TRIGGER|VIEW)\s+(\w+))"),
                                       QRegularExpression::CaseInsensitiveOption);
    QStringList names;
    // Each entry is "kind name" in lower case: "CREATE VIEW V_card_gl" gives "view v_card_gl", so
    // a file spelling the name in different case still matches its twin.
    for (const auto& m : re.globalMatch(QString::fromUtf8(f.readAll())))
        names << m.captured(1).toLower() + QLatin1Char(' ') + m.captured(2).toLower();
    // Sorting makes the comparison independent of the order of statements in the two files.
    // Duplicates are kept, so a name made twice in one file must be made twice in its twin.
    names.sort();
    return names;
}

QStringList sqlFiles(const QString& folder)
{
    // Only regular files matching *.sql in this folder, sorted by name, without recursing. So the
    // top-level list of shared files leaves out sqlite/ and postgresql/, and a missing folder
    // gives an empty list.
    return QDir(folder).entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
}

// The result of a script: its rows ("|" between values, NULL as empty), or the error message of
// the statement that failed.
struct Outcome {
    // One string per result row, with values joined by "|" in both runSqlite and psql (-F |), so
    // the two engines' outcomes compare as plain strings.
    QStringList rows;
    // Empty means the script succeeded. Otherwise it holds the failing statement's message, and
    // rows is left empty.
    QString error;
};

QString describe(const Outcome& o)
{
    // Produces the form the behaviour cases expect: the rows joined by newlines, or "error: "
    // followed by the message.
    return o.error.isEmpty() ? o.rows.join(QLatin1Char('\n')) : QStringLiteral("error: ") + o.error;
}

// Runs statements on SQLite in a transaction that is rolled back; the rows are the last statement's.
Outcome runSqlite(sqlite3* db, const QStringList& statements)
{
    // The transaction keeps the template copy unchanged between data rows: whatever the statements
    // or their triggers write is undone before the next case.
    Outcome out;
    // Its result is not checked. Every statement below runs inside this transaction until the
    // ROLLBACK further down.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (const QString& s : statements) {
        // Cleared for each statement, so only the last statement's rows survive, as the behaviour
        // cases expect.
        out.rows.clear();
        sqlite3_stmt* st = nullptr;
        const QByteArray text = s.toUtf8();
        // Length -1 reads up to the terminating NUL. Only the first statement in the text is
        // prepared, because no tail pointer is asked for, so each list element must hold exactly
        // one statement.
        if (sqlite3_prepare_v2(db, text.constData(), -1, &st, nullptr) != SQLITE_OK) {
            out.error = QString::fromUtf8(sqlite3_errmsg(db));
            break;
        }
        // Kept outside the loop so that the code below can tell a normal end (SQLITE_DONE) from a
        // failure after the last row.
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            QStringList cells;
            // Every column is read as text, so numbers come out in SQLite's own text form, which
            // the cases make comparable with CAST(round(x * 100) AS integer).
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
                // SQL NULL gives a null pointer and so an empty cell; NULL and '' look the same.
                // In the card list view, C0 has no introducer and its row reads "C0||0|10|1".
                cells << (p ? QString::fromUtf8(p) : QString());
            }
            out.rows << cells.join(QLatin1Char('|'));
        }
        // A step that ends otherwise, for instance a trigger that aborts the statement, records
        // SQLite's message. The remaining statements are skipped.
        if (rc != SQLITE_DONE) out.error = QString::fromUtf8(sqlite3_errmsg(db));
        // Finalized on the error path too, so the statement is released before the next prepare or
        // the ROLLBACK.
        sqlite3_finalize(st);
        if (!out.error.isEmpty()) break;
    }
    // Runs after an error as well, so a failed case still leaves the database as the template had
    // it. Its own result is ignored.
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    // Rows gathered before the failure are dropped, so describe shows only the message.
    if (!out.error.isEmpty()) out.rows.clear();
    return out;
}

}  // namespace

// The SQLite side is a private copy of the template database with the compatibility functions
// registered. The PostgreSQL side is one database per process, made and loaded on first need by
// database() and dropped in cleanupTestCase; each behaviour and plan case wraps its writes in a
// transaction that is rolled back.
class TestPgSchema : public QObject {
    Q_OBJECT

    // The cluster's port, or a failure saying why there is none.
    bool clusterPort(QString* why)
    {
        // The folder of the CTest fixture's cluster reaches the test only through the environment.
        const QString dir = qEnvironmentVariable("VMHYGL_PG_DIR");
        if (dir.isEmpty()) {
            *why = QStringLiteral(
                "VMHYGL_PG_DIR is not set: run this test through ctest (fixture pgcluster), "
                "or start a cluster with scripts/pgcluster start DIR and set VMHYGL_PG_DIR=DIR");
            return false;
        }
        // The cluster is expected to have written its port into a file named port in that folder.
        QFile f(dir + QStringLiteral("/port"));
        if (!f.open(QIODevice::ReadOnly)) {
            *why = QStringLiteral("no PostgreSQL cluster in %1 (no port file): did pg_cluster_start fail?").arg(dir);
            return false;
        }
        // Trimmed so that a trailing newline does not reach psql's -p. An empty file also counts
        // as no cluster.
        m_port = QString::fromLatin1(f.readAll()).trimmed();
        return !m_port.isEmpty();
    }

    // Runs a script with psql on `database`, stopping at the first error, in the connection
    // settings the server uses.
    Outcome psql(const QString& database, const QString& script, const QStringList& extra = {})
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Names pg_catalog after public on purpose: in PostgreSQL, a search_path that lists
        // pg_catalog explicitly searches it in that position, so objects in public are found
        // before built-ins with the same name and arguments.
        env.insert(QStringLiteral("PGOPTIONS"), QStringLiteral("-c search_path=public,pg_catalog"));
        // The scripts and expected outputs hold Chinese text, so the client side uses UTF-8 both
        // ways, matching toUtf8 and fromUtf8 here.
        env.insert(QStringLiteral("PGCLIENTENCODING"), QStringLiteral("UTF8"));
        p.setProcessEnvironment(env);
        // -X skips any psqlrc, -q drops status lines such as INSERT tags, -A and -t give bare
        // unaligned rows, and -F | joins values as runSqlite does. ON_ERROR_STOP=1 stops at the
        // first failing statement with a non-zero exit.
        QStringList args{
            QStringLiteral("-X"), QStringLiteral("-q"),        QStringLiteral("-A"), QStringLiteral("-t"),
            QStringLiteral("-F"), QStringLiteral("|"),         QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
            QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), m_port,
            QStringLiteral("-U"), QStringLiteral("postgres"),  QStringLiteral("-d"), database};
        // The extra arguments come after -d; database() passes "-1 -f file" here.
        p.start(QStringLiteral("psql"), args + extra);
        Outcome out;
        if (!p.waitForStarted()) {
            out.error = QStringLiteral("psql does not start");
            return out;
        }
        // The script goes in on standard input. Closing the channel ends the input so psql
        // finishes. With -f the script is empty and only closes the input.
        p.write(script.toUtf8());
        p.closeWriteChannel();
        p.waitForFinished(120000);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        // Keeps only the text after the first "ERROR:", trimmed, without psql's location prefix or
        // CONTEXT lines: "psql:<stdin>:3: ERROR:  message" gives "message", the same form
        // sqlite3_errmsg gives.
        const auto m = QRegularExpression(QStringLiteral(R"(ERROR:\s+([^\n]*))")).match(err);
        if (m.hasMatch())
            out.error = m.captured(1).trimmed();
        else if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            out.error = err.isEmpty() ? QStringLiteral("psql failed") : err;
        // Rows are read only on success. SkipEmptyParts drops the piece after the final newline,
        // and also any empty row, so a single NULL or '' result gives no rows and joins to "".
        if (out.error.isEmpty())
            out.rows = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return out;
    }

    // The fresh database with the generated script loaded, made once.
    bool database(QString* why)
    {
        // Memoised: only the first call does the work. A failure is kept in m_loadError so that
        // every later test function fails at once with the same reason instead of retrying.
        if (m_loaded) return true;
        if (!m_loadError.isEmpty()) {
            *why = m_loadError;
            return false;
        }
        if (!clusterPort(why)) {
            m_loadError = *why;
            return false;
        }
        // The process id in the name keeps concurrent runs on one cluster apart. The DROP first
        // clears one left by an earlier process with the same id.
        m_database = QStringLiteral("vm_pgschema_%1").arg(QCoreApplication::applicationPid());
        // Run from the postgres database, since PostgreSQL cannot drop the database a session is
        // connected to.
        Outcome made = psql(QStringLiteral("postgres"),
                            QStringLiteral("DROP DATABASE IF EXISTS %1;\nCREATE DATABASE %1;\n").arg(m_database));
        if (!made.error.isEmpty()) {
            m_loadError = QStringLiteral("cannot make a database on port %1: %2").arg(m_port, made.error);
        } else {
            // As the server runs it: one transaction, stopping at the first error.
            const Outcome loaded = psql(m_database, QString(),
                                        {QStringLiteral("-1"), QStringLiteral("-f"), QStringLiteral(VMHYGL_PG_SCHEMA)});
            if (!loaded.error.isEmpty())
                m_loadError = QStringLiteral("the schema script does not load: ") + loaded.error;
        }
        // Success is recorded only when both steps passed; *why is left empty on success.
        m_loaded = m_loadError.isEmpty();
        *why = m_loadError;
        return m_loaded;
    }

    // A failure becomes a single row "error: ...", so a QCOMPARE against the SQLite list shows the
    // message in its diff instead of an empty list.
    QStringList pgRows(const QString& sql)
    {
        const Outcome o = psql(m_database, sql);
        return o.error.isEmpty() ? o.rows : QStringList{QStringLiteral("error: ") + o.error};
    }

    // One statement in a transaction that is rolled back. A SQLite error gives an empty list,
    // since runSqlite clears the rows.
    QStringList sqliteRows(const QString& sql) { return runSqlite(m_sqlite, {sql}).rows; }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString path = m_dir.filePath(QStringLiteral("vmhygl.db"));
        // A copy in the temporary folder keeps the template untouched and is removed with the
        // folder.
        QVERIFY(QFile::copy(QStringLiteral(VMHYGL_TEMPLATE_DB), path));
        // Owner read and write are set so that a read-only template does not leave the copy
        // unwritable for the transactions below.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(sqlite3_open(path.toUtf8().constData(), &m_sqlite), SQLITE_OK);
        QString error;
        // The compatibility functions that the behaviour cases call on SQLite, such as getgshrq
        // and vm_cents, exist only once they are registered on this connection.
        QVERIFY2(sqlcompat::RegisterCompat(m_sqlite, &error), qPrintable(error));
    }

    void cleanupTestCase()
    {
        sqlite3_close(m_sqlite);
        // The database is dropped only when it was made and loaded.
        if (m_loaded) psql(QStringLiteral("postgres"), QStringLiteral("DROP DATABASE IF EXISTS %1;\n").arg(m_database));
    }

    // Every trigger and engine-specific view of sqlite/NNN has its twin by name in postgresql/NNN
    // and the other way round; the shared files hold none.
    void twinFiles()
    {
        // VMHYGL_DB_DIR is a build-time path to the schema files.
        const QString db = QStringLiteral(VMHYGL_DB_DIR);
        // The union of names from both folders, so a file present in only one folder is still
        // checked, and its missing twin reads as making nothing.
        QStringList areas = sqlFiles(db + QStringLiteral("/sqlite")) + sqlFiles(db + QStringLiteral("/postgresql"));
        areas.removeDuplicates();
        QVERIFY(!areas.isEmpty());
        int triggers = 0;
        for (const QString& area : areas) {
            // The compatibility layer has no file twin: SQLite's is server/sql/compat.cpp.
            if (area.endsWith(QLatin1String("_compat.sql"))) continue;
            const QStringList sqlite = createdObjects(db + QStringLiteral("/sqlite/") + area);
            const QStringList postgres = createdObjects(db + QStringLiteral("/postgresql/") + area);
            QVERIFY2(sqlite == postgres, qPrintable(QStringLiteral("%1: sqlite/ makes [%2], postgresql/ makes [%3]")
                                                        .arg(area, sqlite.join(QStringLiteral(", ")),
                                                             postgres.join(QStringLiteral(", ")))));
            // Triggers are counted over all files so that a pattern or path that finds nothing
            // anywhere fails the test, instead of every pair comparing equal as empty.
            triggers += sqlite.filter(QStringLiteral("trigger ")).size();
        }
        QVERIFY(triggers > 0);
        // Views are allowed in the shared files; only triggers are refused there.
        for (const QString& shared : sqlFiles(db))
            QVERIFY2(createdObjects(db + QLatin1Char('/') + shared).filter(QStringLiteral("trigger ")).isEmpty(),
                     qPrintable(shared + QStringLiteral(
                                             " holds a trigger: engine-specific forms go to sqlite/ and postgresql/")));
    }

    // What the translation changes, and what it leaves alone (literals, comments, calls).
    void translation_data()
    {
        QTest::addColumn<QString>("shared");
        QTest::addColumn<QString>("postgres");
        // INTEGER PRIMARY KEY is SQLite's row-number alias, with or without AUTOINCREMENT or NOT
        // NULL, so it becomes an identity column. The int spelling two rows down is not the alias
        // and stays as written.
        QTest::newRow("row-number key") << "id integer PRIMARY KEY AUTOINCREMENT,"
                                        << "id integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,";
        QTest::newRow("row-number key, not null") << "id integer NOT NULL PRIMARY KEY,"
                                                  << "id integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,";
        QTest::newRow("int key stays") << "sn int NOT NULL PRIMARY KEY,"
                                       << "sn int NOT NULL PRIMARY KEY,";
        // The precision and scale become part of a domain name, and the space after the comma
        // disappears: decimal(18, 2) gives vm_dec_18_2.
        QTest::newRow("decimal") << "je decimal(18, 2) NOT NULL DEFAULT 0"
                                 << "je vm_dec_18_2 NOT NULL DEFAULT 0";
        QTest::newRow("types") << "a date NULL, b bit, c image, d datetime, e money"
                               << "a vm_date NULL, b vm_bit, c bytea, d datetime, e vm_money";
        // date followed by a parenthesis is a call and is not a type, so it stays, as do words
        // inside literals and comments and the qualified t.date.
        QTest::newRow("date call stays") << "SELECT date('now', 'localtime')"
                                         << "SELECT date('now', 'localtime')";
        QTest::newRow("literal and comment stay") << "-- a date\nSELECT 'bit image date' AS x"
                                                  << "-- a date\nSELECT 'bit image date' AS x";
        QTest::newRow("qualified stays") << "SELECT t.date FROM t"
                                         << "SELECT t.date FROM t";
        QTest::newRow("without rowid") << "CREATE TABLE t (a text PRIMARY KEY) WITHOUT ROWID;"
                                       << "CREATE TABLE t (a text PRIMARY KEY);";
        // The conflict clause goes before the semicolon, and the translated statement ends with a
        // newline.
        QTest::newRow("insert or ignore") << "INSERT OR IGNORE INTO t (a) VALUES ('x');"
                                          << "INSERT INTO t (a) VALUES ('x') ON CONFLICT DO NOTHING;\n";
    }
    void translation()
    {
        QFETCH(QString, shared);
        QFETCH(QString, postgres);
        QCOMPARE(sqlcompat::PostgresDdl(shared), postgres);
    }

    // The generated script loads into a fresh database, and makes the template's tables and views
    // (columns in order, with their nullability and catalogue types), indexes and triggers.
    void sameObjects()
    {
        QString why;
        QVERIFY2(database(&why), qPrintable(why));
        // Lower-cases before sorting, because PostgreSQL folds unquoted names while sqlite_master
        // keeps them as written.
        auto sorted = [](QStringList l) {
            for (QString& s : l) s = s.toLower();
            l.sort();
            return l;
        };
        // Objects by kind, name and (for indexes and triggers) table.
        const QStringList sqliteObjects = sorted(sqliteRows(QStringLiteral(
            "SELECT type || ' ' || name || ' ' || CASE WHEN type IN ('index', 'trigger') THEN tbl_name ELSE '' END "
            "FROM sqlite_master WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\'")));
        // Indexes that back a constraint are left out, because their SQLite counterparts are the
        // automatic ones filtered out above. sysobjects and syscolumns are also left out by name,
        // and so are triggers named vm_, so those are not compared.
        const QStringList pgObjects = sorted(pgRows(QStringLiteral(
            "SELECT CASE c.relkind WHEN 'r' THEN 'table' WHEN 'v' THEN 'view' ELSE 'index' END || ' ' || c.relname || "
            "' ' || "
            "  CASE WHEN c.relkind = 'i' THEN (SELECT t.relname FROM pg_index i JOIN pg_class t ON t.oid = i.indrelid "
            "WHERE i.indexrelid = c.oid) ELSE '' END "
            "FROM pg_class c WHERE c.relnamespace = 'public'::regnamespace AND c.relkind IN ('r', 'v', 'i') "
            "  AND c.relname NOT IN ('sysobjects', 'syscolumns') "
            "  AND NOT EXISTS (SELECT 1 FROM pg_constraint k WHERE k.conindid = c.oid) "
            "UNION ALL SELECT 'trigger ' || t.tgname || ' ' || c.relname FROM pg_trigger t JOIN pg_class c ON c.oid = "
            "t.tgrelid "
            "WHERE c.relnamespace = 'public'::regnamespace AND NOT t.tgisinternal AND t.tgname NOT LIKE 'vm\\_%';")));
        QCOMPARE(pgObjects, sqliteObjects);

        // Every table's and view's columns as the clients' catalogue gives them.
        const QString columns = QStringLiteral(
            "SELECT o.name || ' ' || c.colid || ' ' || c.name || ' ' || c.xtype || ' ' || c.length || ' ' || "
            "c.isnullable "
            "FROM syscolumns c JOIN sysobjects o ON o.id = c.id WHERE o.xtype IN ('U', 'V');");
        // More than 100 rows rules out an empty catalogue on both sides comparing equal.
        const QStringList sqliteColumns = sorted(sqliteRows(columns));
        QVERIFY(sqliteColumns.size() > 100);
        QCOMPARE(sorted(pgRows(columns)), sqliteColumns);
        // The version row and the seed rows.
        const QString seed = QStringLiteral("SELECT sn, paramvalue FROM s_system_param WHERE sn IN (-1, 36, 48);");
        QCOMPARE(sorted(pgRows(seed)), sorted(sqliteRows(seed)));
    }

    // The PostgreSQL functions that restate rules of common/ give what common/ gives: the business
    // day of a time text (and so the date reading of the package rules) and the search grams.
    void sameAsCommon_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected");
        // Doubles single quotes for an SQL literal: 50%_x'y becomes '50%_x''y'.
        auto quoted = [](QString s) {
            return QLatin1Char('\'') + s.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
        };
        // The expected values come from the C++ code when the data is built, so getgshrq must
        // agree with it on well-formed, impossible (2023-02-29, month 13), padded, unpadded,
        // compact, empty and non-date input.
        for (const char* text : {"2024-03-04 12:34:56", "2024-02-29", "2023-02-29", "2024-13-01", " 2024-01-05 ",
                                 "2024-1-5", "20240105", "", "x"}) {
            const QString t = QString::fromUtf8(text);
            QTest::addRow("business day of '%s'", text)
                << QStringLiteral("SELECT getgshrq(%1)").arg(quoted(t)) << sqlcompat::BusinessDayStart(t);
        }
        for (const char* text : {"AbAb", "张三丰", "13800138000", "a", "Wang Wu", "50%_x'y"}) {
            const QString t = QString::fromUtf8(text);
            // The grams as a compact JSON array, the text vm_grams is expected to print.
            const QByteArray json =
                QJsonDocument(QJsonArray::fromStringList(common::SearchGrams({t}))).toJson(QJsonDocument::Compact);
            QTest::addRow("grams of '%s'", text)
                << QStringLiteral("SELECT vm_grams(%1)").arg(quoted(t)) << QString::fromUtf8(json);
        }
        // The NULL argument is skipped: the expected value is the grams of the two other texts
        // only.
        QTest::newRow("grams of several texts, NULL left out")
            << QStringLiteral("SELECT vm_grams('ZS', NULL, '张三')")
            << QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(
                                                   common::SearchGrams({QStringLiteral("ZS"), QStringLiteral("张三")})))
                                     .toJson(QJsonDocument::Compact));
    }
    void sameAsCommon()
    {
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        QString why;
        QVERIFY2(database(&why), qPrintable(why));
        // psql runs a statement only once it ends with a semicolon. An empty result joins to "",
        // which is the expected value when the C++ side also gives an empty text.
        const Outcome o = psql(m_database, sql + QLatin1Char(';'));
        QVERIFY2(o.error.isEmpty(), qPrintable(o.error));
        QCOMPARE(o.rows.join(QLatin1Char('\n')), expected);
    }

    // Trigger behaviours and compatibility functions on both engines: each case's statements run
    // in a transaction that is rolled back; the outcome is the last statement's rows (in any
    // order) or the first error's message.
    void behaviour_data()
    {
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<QString>("expected");
        const QString card = QStringLiteral("INSERT INTO s_card (bh, mch, ye) VALUES ('C1', '张三', 5)");
        QTest::newRow("fraction of a cent on a new card")
            << QStringList{QStringLiteral("INSERT INTO s_card (bh, ye) VALUES ('C1', 10.005)")}
            << "error: 金额必须精确到分";
        QTest::newRow("fraction of a cent on a balance")
            << QStringList{card, QStringLiteral("UPDATE s_card SET ye = 5.001 WHERE bh = 'C1'")}
            << "error: 金额必须精确到分";
        // The expected row says the insert copies the balance and points into qcye and qcjf: 10.25
        // becomes 1025 cents on both.
        QTest::newRow("whole cents kept, opening balance set")
            << QStringList{QStringLiteral("INSERT INTO s_card (bh, ye, jf) VALUES ('C1', 10.25, 3)"),
                           QStringLiteral("SELECT CAST(round(ye * 100) AS integer), CAST(round(qcye * 100) AS "
                                          "integer), qcjf FROM s_card WHERE bh = 'C1'")}
            << "1025|1025|3";
        QTest::newRow("card with a balance kept")
            << QStringList{card, QStringLiteral("DELETE FROM s_card WHERE bh = 'C1'")} << "error: 卡有余额不能删除!";
        QTest::newRow("empty card deleted with its grams")
            << QStringList{QStringLiteral("INSERT INTO s_card (bh, mch) VALUES ('C1', '张三')"),
                           QStringLiteral("DELETE FROM s_card WHERE bh = 'C1'"),
                           QStringLiteral("SELECT count(*) FROM t_search_card WHERE bh = 'C1'")}
            << "0";
        QTest::newRow("used flags")
            << QStringList{QStringLiteral("INSERT INTO s_goods_type (bh, mch) VALUES ('T1', '饮料')"),
                           QStringLiteral("INSERT INTO s_goods (bh, mch, lbbh) VALUES ('G1', '可乐', 'T1')"),
                           QStringLiteral("INSERT INTO s_card_type (mch) VALUES ('金卡')"),
                           QStringLiteral("INSERT INTO s_hy_ren (bh, mch) VALUES ('M1', '李四')"),
                           QStringLiteral("INSERT INTO s_card (bh, xxbh, type) VALUES ('C1', 'M1', '金卡')"),
                           QStringLiteral("SELECT 'type', used FROM s_goods_type WHERE bh = 'T1' UNION ALL "
                                          "SELECT 'cardtype', used FROM s_card_type WHERE mch = '金卡' UNION ALL "
                                          "SELECT 'member', used FROM s_hy_ren WHERE bh = 'M1' UNION ALL "
                                          "SELECT 'goods', used FROM s_goods WHERE bh = 'G1'")}
            << "cardtype|1\ngoods|0\nmember|1\ntype|1";
        QTest::newRow("grams on insert")
            << QStringList{QStringLiteral("INSERT INTO s_hy_ren (bh, mch, zjm) VALUES ('M1', '张三丰', 'ZS')"),
                           QStringLiteral("SELECT gram FROM t_search_member WHERE bh = 'M1'")}
            << "zs\n三丰\n张三\n张三丰";
        QTest::newRow("grams on update")
            << QStringList{QStringLiteral("INSERT INTO s_hy_ren (bh, mch, zjm) VALUES ('M1', '张三丰', 'ZS')"),
                           QStringLiteral("UPDATE s_hy_ren SET mch = '王五', zjm = 'Wang' WHERE bh = 'M1'"),
                           QStringLiteral("SELECT gram, (SELECT n FROM t_search_member_n WHERE gram = t.gram) FROM "
                                          "t_search_member t WHERE bh = 'M1'")}
            << "ang|1\nan|1\nng|1\nwang|1\nwan|1\nwa|1\n王五|1";
        QTest::newRow("grams on delete")
            << QStringList{QStringLiteral("INSERT INTO s_hy_ren (bh, mch, zjm) VALUES ('M1', '张三丰', 'ZS')"),
                           QStringLiteral("DELETE FROM s_hy_ren WHERE bh = 'M1'"),
                           QStringLiteral("SELECT count(*) FROM t_search_member WHERE bh = 'M1' UNION ALL "
                                          "SELECT n FROM t_search_member_n WHERE gram = '张三'")}
            << "0\n0";
        QTest::newRow("substr from the end")
            << QStringList{QStringLiteral("INSERT INTO s_hy_ren (bh, mch, birth) VALUES ('M1', '李四', '1990-05-17')"),
                           QStringLiteral("SELECT substr(birth, -6), substr('abcdef', -3, 2), bh FROM s_hy_ren WHERE "
                                          "substr(birth, -6) = '-05-17'")}
            << "-05-17|de|M1";
        QTest::newRow("catalogue types")
            << QStringList{QStringLiteral(
                   "SELECT c.name, c.xtype, c.length, c.isnullable FROM syscolumns c WHERE c.id = "
                   "(SELECT id FROM sysobjects WHERE name = 's_card') AND c.name IN ('bh', 'ye', 'endrq', 'used', "
                   "'maxje')")}
            << "bh|167|30|0\nendrq|61|8|1\nmaxje|56|4|0\nused|104|1|0\nye|106|9|0";
        QTest::newRow("catalogue kinds") << QStringList{QStringLiteral(
                                                "SELECT xtype FROM sysobjects WHERE name IN ('T_Card_qxj', "
                                                "'V_card_gl', 'tr_s_card_delete', 'ix_s_card_xxbh')")}
                                         << "IX\nTR\nU\nV";
        // The expected row says the balance grows by zhdje, not je (120 gives 12000 cents), and
        // the points are je over the type's jfje, rounded to cents: 100 / 3 gives 33.33, which is
        // 3333.
        QTest::newRow("recharge with points")
            << QStringList{QStringLiteral("UPDATE s_system_param SET paramvalue = '1' WHERE sn = 7"),
                           QStringLiteral("INSERT INTO s_card_type (mch, jfje) VALUES ('金卡', 3)"),
                           QStringLiteral("INSERT INTO s_card (bh, type) VALUES ('C1', '金卡')"),
                           QStringLiteral("INSERT INTO t_chzh (bh, je, zhdje) VALUES ('C1', 100, 120)"),
                           QStringLiteral(
                               "SELECT CAST(round(k.ye * 100) AS integer), CAST(round(k.jf * 100) AS integer), "
                               "CAST(round(k.ljjf * 100) AS integer), "
                               "CAST(round(c.jf * 100) AS integer) FROM s_card k, t_chzh c WHERE k.bh = 'C1'")}
            << "12000|3333|3333|3333";
        QTest::newRow("recharge for a card not in use")
            << QStringList{QStringLiteral("INSERT INTO s_card (bh, state) VALUES ('C1', '挂失')"),
                           QStringLiteral("INSERT INTO t_chzh (bh, je, zhdje) VALUES ('C1', 100, 100)")}
            << "error: 该卡没有启用";
        // The card does not exist and the amount has a fraction of a cent; the case requires the
        // cents check to fire first on both engines.
        QTest::newRow("two faults: the whole cents first")
            << QStringList{QStringLiteral("INSERT INTO t_chzh (bh, je, zhdje) VALUES ('none', 1.001, 1)")}
            << "error: 金额必须精确到分";
        // An explicit NULL id must still get a generated positive value on both engines.
        QTest::newRow("row-number key left to the database")
            << QStringList{card, QStringLiteral("INSERT INTO s_goods (bh, mch) VALUES ('G1', '健身')"),
                           QStringLiteral("INSERT INTO t_spxs (id, bh, spbh, je, fkfsh, endrq) VALUES (NULL, 'C1', "
                                          "'G1', 0, '现金', '2030-01-01')"),
                           QStringLiteral("SELECT count(*) FROM t_spxs WHERE id > 0")}
            << "1";
        // The expected row says the package is paid from the balance: 50 − 30 leaves 20, which is
        // 2000 cents.
        QTest::newRow("package bought from the stored value")
            << QStringList{QStringLiteral("INSERT INTO s_card (bh, ye) VALUES ('C1', 50)"),
                           QStringLiteral("INSERT INTO s_goods (bh, mch) VALUES ('G1', '洗发')"),
                           QStringLiteral("INSERT INTO t_spxc_mx (bh, spbh, dj, sl, je, fkfsh, rq) VALUES ('C1', 'G1', "
                                          "10, 3, 30, '卡现金', '2024-01-01')"),
                           QStringLiteral("SELECT CAST(round(k.ye * 100) AS integer), x.sl, CASE WHEN x.qsid = (SELECT "
                                          "max(rowid) FROM t_spxc_mx) THEN 1 ELSE 0 END, "
                                          "x.qsxs, CASE WHEN x.endrq IS NULL THEN 1 ELSE 0 END, (SELECT used FROM "
                                          "s_goods WHERE bh = 'G1') "
                                          "FROM s_card k, t_spxc x WHERE k.bh = 'C1' AND x.bh = 'C1'")}
            << "2000|3|1|0|1|1";
        QTest::newRow("package beyond the stored value")
            << QStringList{QStringLiteral("INSERT INTO s_card (bh, ye) VALUES ('C1', 20)"),
                           QStringLiteral("INSERT INTO s_goods (bh, mch) VALUES ('G1', '洗发')"),
                           QStringLiteral("INSERT INTO t_spxc_mx (bh, spbh, dj, sl, je, fkfsh) VALUES ('C1', 'G1', 10, "
                                          "3, 30, '卡现金')")}
            << "error: 卡现金不足！，请选择其他付款方式";
        QTest::newRow("entitlement with no date")
            << QStringList{card, QStringLiteral("INSERT INTO s_goods (bh, mch) VALUES ('G1', '健身')"),
                           QStringLiteral("INSERT INTO t_spxs (bh, spbh, je, fkfsh, endrq) VALUES ('C1', 'G1', 0, "
                                          "'现金', '2024-13-01')")}
            << "error: 有效日期不对";
        // 5.01 is over the card's balance of 5; the withdrawal below leaves 5 − 1.5 = 3.5, which
        // is 350 cents.
        QTest::newRow("withdrawal beyond the balance")
            << QStringList{card, QStringLiteral("INSERT INTO T_Card_qxj (bh, je) VALUES ('C1', 5.01)")}
            << "error: 取款金额不能大于卡余额！";
        QTest::newRow("withdrawal")
            << QStringList{card, QStringLiteral("INSERT INTO T_Card_qxj (bh, je) VALUES ('C1', 1.5)"),
                           QStringLiteral("SELECT CAST(round(ye * 100) AS integer) FROM s_card WHERE bh = 'C1'")}
            << "350";
        QTest::newRow("printed stays printed")
            << QStringList{QStringLiteral("INSERT INTO t_jxc_cgd (dh, id, rq, gsbh, bh, flag) VALUES ('D1', 1, "
                                          "'2024-01-01', '001', 'G1', 1)"),
                           QStringLiteral("UPDATE t_jxc_cgd SET flag = 0 WHERE dh = 'D1'")}
            << "error: 单据打印标记只能设为已打印";
        QTest::newRow("operator code carries permissions")
            << QStringList{QStringLiteral("INSERT INTO s_czy (bh, mch) VALUES ('007', '小王')"),
                           QStringLiteral("INSERT INTO s_czy_qx (bh, mch) VALUES ('007', '会员管理')"),
                           QStringLiteral("UPDATE s_czy SET bh = '008' WHERE bh = '007'"),
                           QStringLiteral("SELECT bh, mch FROM s_czy_qx")}
            << "008|会员管理";
        QTest::newRow("card list view")
            << QStringList{QStringLiteral("INSERT INTO s_card (bh, mch) VALUES ('C0', '介绍人')"),
                           QStringLiteral("INSERT INTO s_card (bh, mch, jsr) VALUES ('C1', '张三', 'C0')"),
                           QStringLiteral(
                               "SELECT bh, jsrmch, zwflag, length(dqrq), used FROM V_card_gl WHERE bh IN ('C0', 'C1')")}
            << "C0||0|10|1\nC1|介绍人|0|10|0";
        QTest::newRow("compatibility functions")
            << QStringList{QStringLiteral(
                   "SELECT getgshrq('2024-03-04 12:34:56'), len('ab  '), ifnull(NULL, 'x'), vm_cents(1.005), "
                   "vm_cents(1.05), vm_xs_usable('2000-01-01'), vm_xc_usable(2, ''), length(getdate())")}
            << "2024-03-04 00:00:00|2|x|0|1|0|1|19";
    }
    void behaviour()
    {
        QFETCH(QStringList, statements);
        QFETCH(QString, expected);
        QString why;
        QVERIFY2(database(&why), qPrintable(why));
        // Rows are sorted because neither engine guarantees their order. An error outcome has no
        // rows, so only its message is compared.
        auto normalised = [](Outcome o) {
            o.rows.sort();
            return describe(o);
        };
        QCOMPARE(normalised(runSqlite(m_sqlite, statements)), expected);
        // With ON_ERROR_STOP, psql stops before the ROLLBACK, and the open transaction is
        // discarded when the session ends. psql prints the rows of every SELECT in the script, so
        // only the last statement of a case may return rows.
        const QString script =
            QStringLiteral("BEGIN;\n") + statements.join(QStringLiteral(";\n")) + QStringLiteral(";\nROLLBACK;\n");
        QCOMPARE(normalised(psql(m_database, script)), expected);
    }

    // The solar reminders' first page, today's and the month's, as the server hands it to
    // PostgreSQL: each date's members read from its index in number order and cut short at the
    // page (a limit straight over the index scan, the flag a condition of the index), not every
    // member of the day or the month gathered and sorted. On a table this small a scan of the
    // table costs less, so other scans are ruled out: what is asked is whether the indexes can
    // serve. The members are rolled back.
    void remindersReadEachDateInNumberOrder_data()
    {
        QTest::addColumn<bool>("month");
        QTest::addColumn<QString>("birthIndex");
        QTest::addColumn<QString>("anniversaryIndex");
        QTest::newRow("today") << false << "ix_s_hy_ren_birth_md"
                               << "ix_s_hy_ren_jnrq_md";
        QTest::newRow("this month") << true << "ix_s_hy_ren_birth_m"
                                    << "ix_s_hy_ren_jnrq_m";
    }
    void remindersReadEachDateInNumberOrder()
    {
        QFETCH(bool, month);
        QFETCH(QString, birthIndex);
        QFETCH(QString, anniversaryIndex);
        QString why;
        QVERIFY2(database(&why), qPrintable(why));
        // The first page of 150 rows, with no position to continue from, for the reference date
        // 2026-12-13, translated as the server translates it for PostgreSQL.
        const QString page =
            common::PagedStatements::of(
                client::ImportantDatesSql(QStringLiteral("s_hy_ren"), false, month, QDate(2026, 12, 13)), {})
                .page(std::nullopt, 150);
        const QString sql = sqlcompat::TranslateSql(page, sqlcompat::Dialect::Postgres);
        // 5000 members: birthdays fall on 1 to 28 December with every other one flagged, and
        // anniversaries fall on the 13th of every month, unflagged. ANALYZE gives the planner
        // statistics. SET LOCAL lasts only for this transaction and leaves the index scans as the
        // only choice.
        const Outcome o = psql(
            m_database, QStringLiteral("BEGIN;\n"
                                       "INSERT INTO s_hy_ren (bh, mch, birth, birthflag, jnrq, jnrqflag) SELECT "
                                       "'R' || i, 'M' || i, '1990-12-' || lpad((i % 28 + 1)::text, 2, '0'), i % 2, "
                                       "'2010-' || lpad((i % 12 + 1)::text, 2, '0') || '-13', 0 "
                                       "FROM generate_series(1, 5000) i;\n"
                                       "ANALYZE s_hy_ren;\n"
                                       "SET LOCAL enable_seqscan = off;\n"
                                       "SET LOCAL enable_bitmapscan = off;\n"
                                       "EXPLAIN (COSTS OFF) %1;\n"
                                       "ROLLBACK;\n")
                            .arg(sql));
        QVERIFY2(o.error.isEmpty(), qPrintable(o.error));
        const QString plan = o.rows.join(QLatin1Char('\n'));
        for (const QString& index : {birthIndex, anniversaryIndex}) {
            // Each index must appear as an index scan directly under a Limit node; the \n and
            // indentation match EXPLAIN's text layout with COSTS OFF.
            const QRegularExpression limitedScan(QStringLiteral(R"(Limit\n\s*->\s+Index Scan using %1 on)").arg(index));
            QVERIFY2(limitedScan.match(plan).hasMatch(), qPrintable(plan));
        }
        // No Filter anywhere: every condition must be an index condition and not a check on rows
        // already read.
        QVERIFY2(!plan.contains(QStringLiteral("Filter")), qPrintable(plan));
    }

private:
    QTemporaryDir m_dir;
    // The connection to the template copy, opened in initTestCase and closed in cleanupTestCase.
    sqlite3* m_sqlite = nullptr;
    QString m_port;
    QString m_database;
    bool m_loaded = false;
    QString m_loadError;
};

QTEST_GUILESS_MAIN(TestPgSchema)
#include "test_pgschema.moc"
