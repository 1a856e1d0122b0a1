// The SQL compatibility layer and the database template, on a real database file.
#include <QtTest>

#include <sqlite3.h>

#include "common/version.h"
#include "server/sql/compat.h"

using namespace sqlcompat;

namespace {

// Runs one statement (translated as the server does) and returns its rows, each row's values
// as text joined by "|", NULL as "\N".
QStringList query(sqlite3* db, const QString& sql, QString* error = nullptr)
{
    QStringList rows;
    sqlite3_stmt* st = nullptr;
    // The text is run through TranslateSql before it is prepared, so every query here meets the
    // same rewriting the server applies; for example, a bare left( becomes vm_left( as
    // translateKeepsCommentsAndQualifiedNames shows.
    const QByteArray text = TranslateSql(sql).toUtf8();
    // Only the first statement is prepared, because the tail pointer is not kept. A failed prepare
    // answers the single row "ERROR" and fills error when it is given; callers compare against
    // exactly that one-row list.
    if (sqlite3_prepare_v2(db, text.constData(), -1, &st, nullptr) != SQLITE_OK) {
        if (error) *error = QString::fromUtf8(sqlite3_errmsg(db));
        return {QStringLiteral("ERROR")};
    }
    // Stepping stops at the first result that is not a row. A statement that yields no rows, such
    // as DDL, or that fails while stepping, such as a constraint violation, therefore gives an
    // empty list rather than "ERROR".
    while (sqlite3_step(st) == SQLITE_ROW) {
        QStringList cells;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            // sqlite3_column_text turns numbers into text, so count(*) comes back as "0". A null
            // pointer marks an SQL NULL, written as "\N".
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
            cells << (p ? QString::fromUtf8(p) : QStringLiteral("\\N"));
        }
        rows << cells.join(QLatin1Char('|'));
    }
    sqlite3_finalize(st);
    return rows;
}

QString one(sqlite3* db, const QString& sql)
{
    const QStringList rows = query(db, sql);
    // If the row count is not one, the answer is "<n rows>" instead of a row, so QCOMPARE shows
    // the count. A prepare failure counts as one row and comes back as "ERROR".
    return rows.size() == 1 ? rows.first() : QStringLiteral("<%1 rows>").arg(rows.size());
}

}  // namespace

// All slots share one connection to one copy of the template, and Qt runs them in declaration
// order. Later slots therefore see earlier changes: the three s_gs columns checked in
// catalogueFollowsSchemaChanges hold only before its alter table runs.
class TestSqlCompat : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString path = m_dir.filePath(QStringLiteral("vmhygl.db"));
        // The template is copied into the temporary directory so that no test writes to the
        // template itself.
        QVERIFY(QFile::copy(QStringLiteral(VMHYGL_TEMPLATE_DB), path));
        // Owner read and write are set so that SQLite can open the copy for writing even if the
        // template's permission bits carried over.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(sqlite3_open(path.toUtf8().constData(), &m_db), SQLITE_OK);
        QString error;
        // The compatibility functions must be registered before any query, or calls such as len,
        // left or getgshrq would not resolve.
        QVERIFY2(RegisterCompat(m_db, &error), qPrintable(error));
    }
    // m_db stays null if opening never ran, and sqlite3_close(nullptr) does nothing.
    void cleanupTestCase() { sqlite3_close(m_db); }

    void templateRows()
    {
        // The row sn=-1 holds the version text, which must equal common::kVersionText; start-up
        // compares the same row.
        QCOMPARE(one(m_db, QStringLiteral("select paramvalue from s_system_param where sn=-1")),
                 QString::fromLatin1(common::kVersionText));
        QCOMPARE(one(m_db, QStringLiteral("select count(*) from s_system_param where sn=1")), QStringLiteral("0"));
        QCOMPARE(one(m_db, QStringLiteral("select count(*) from s_system_param where sn=2")), QStringLiteral("1"));
        QCOMPARE(one(m_db, QStringLiteral("select count(*) from s_system_param where sn between 44 and 46 and remark='跟踪服务效果照片'")),
                 QStringLiteral("3"));
        QCOMPARE(one(m_db, QStringLiteral("select paramvalue from s_system_param where sn=36")), QStringLiteral("十分位"));
        // "|001" means mm is an empty string and not NULL, which would print as "\N".
        QCOMPARE(one(m_db, QStringLiteral("select mm, gsbh from s_czy where bh='admin'")), QStringLiteral("|001"));
        QCOMPARE(one(m_db, QStringLiteral("select mch from s_gs where bh='001'")), QStringLiteral("总公司"));
        QCOMPARE(one(m_db, QStringLiteral("select count(*) from FuWQDLMX")), QStringLiteral("0"));
        // Codes are unique.
        query(m_db, QStringLiteral("insert into s_gs (bh, mch) values ('001', 'x')"));
        // The duplicate code makes the insert fail while stepping, and query ignores that failure,
        // so only the count proves the row was refused.
        QCOMPARE(one(m_db, QStringLiteral("select count(*) from s_gs")), QStringLiteral("1"));
    }

    void functions_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected");
        QTest::newRow("len trailing blanks") << "select len('ab  ')" << "2";
        // len drops trailing blanks only, and it counts characters rather than UTF-8 bytes, as the
        // three-character case below shows.
        QTest::newRow("len leading blanks kept") << "select len('  ab')" << "4";
        QTest::newRow("len chinese") << "select len('会员卡')" << "3";
        QTest::newRow("len null") << "select len(null)" << "\\N";
        QTest::newRow("left") << "select left('20261212', 4)" << "2026";
        QTest::newRow("LEFT upper case") << "select LEFT('会员卡', 2)" << "会员";
        QTest::newRow("left beyond") << "select left('ab', 5)" << "ab";
        // A negative length gives an empty string, not an error.
        QTest::newRow("left negative") << "select left('ab', -1)" << "";
        QTest::newRow("right") << "select right('0001', 2)" << "01";
        // A function name is still rewritten when a blank stands before its parenthesis.
        QTest::newRow("right with blank before paren") << "select right ('abc', 1)" << "c";
        QTest::newRow("isnull") << "select isnull(null, 'x'), isnull('y', 'x')" << "x|y";
        QTest::newRow("getgshrq") << "select getgshrq('2026-03-05 17:20:01')" << "2026-03-05 00:00:00";
        QTest::newRow("dbo.getgshrq") << "select dbo.getgshrq('2026-03-05')" << "2026-03-05 00:00:00";
        // Text that holds no date gives NULL.
        QTest::newRow("getgshrq no date") << "select getgshrq('x')" << "\\N";
        // Words inside a string literal are never rewritten.
        QTest::newRow("literal untouched") << "select 'left(1) dbo.x isnull('" << "left(1) dbo.x isnull(";
        // The left of a left join has no parenthesis after it and must stay as it is.
        QTest::newRow("left join untouched")
            << "select g.mch from s_gs g left join s_czy c on c.gsbh=g.bh and c.bh='admin'" << "总公司";
        // Double quotes name a column here; they do not make a string.
        QTest::newRow("quoted identifier") << "select \"mch\" from s_gs" << "总公司";
    }
    void functions()
    {
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        QString error;
        const QStringList rows = query(m_db, sql, &error);
        QVERIFY2(rows != QStringList{QStringLiteral("ERROR")}, qPrintable(error));
        // rows.value(0) gives an empty string when no row came back.
        QCOMPARE(rows.value(0), expected);
    }

    void getdateIsLocalTimeText()
    {
        const QString now = one(m_db, QStringLiteral("select getdate()"));
        // fromString with no zone reads the text as local time, so the 120-second window against
        // currentDateTime checks both the format and the local clock while allowing for a slow
        // run.
        const QDateTime t = QDateTime::fromString(now, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QVERIFY2(t.isValid(), qPrintable(now));
        QVERIFY(qAbs(t.secsTo(QDateTime::currentDateTime())) < 120);
    }

    void catalogue_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("expected");  // xtype|length|isnullable
        QTest::newRow("int key") << "s_system_param" << "sn" << "56|4|0";
        QTest::newRow("varchar") << "s_system_param" << "paramvalue" << "167|200|0";
        QTest::newRow("nullable varchar") << "s_czy" << "zjm" << "167|40|1";
        QTest::newRow("decimal") << "s_czy" << "qdje" << "106|9|0";
        QTest::newRow("datetime") << "s_czy" << "birth" << "61|8|1";
        QTest::newRow("bit") << "s_gs" << "used" << "104|1|0";
        QTest::newRow("mixed-case table") << "FuWQDLMX" << "YongHBM" << "167|20|1";
    }
    void catalogue()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, expected);
        // The table's id is looked up in sysobjects by name, and then the column is looked up by
        // name within that id.
        QCOMPARE(one(m_db, QStringLiteral("select xtype,length,isnullable from syscolumns where id=(select id from sysobjects where name='%1') and name='%2'")
                               .arg(table, column)),
                 expected);
    }

    void catalogueFollowsSchemaChanges()
    {
        // Columns come back in declaration order.
        QCOMPARE(query(m_db, QStringLiteral("select name from syscolumns where id=(select id from sysobjects where name='s_gs')")),
                 (QStringList{QStringLiteral("bh"), QStringLiteral("mch"), QStringLiteral("used")}));
        // A custom column added later answers too, and so does a new table.
        QVERIFY(query(m_db, QStringLiteral("alter table s_gs add column zdy_1 varchar(30) null")).isEmpty());
        // Success is an empty row list; a failed prepare would give the "ERROR" row.
        QVERIFY(query(m_db, QStringLiteral("create table t_new (a nvarchar(10) not null, b numeric(5,1))")).isEmpty());
        // A column added by alter table reports the same type code as a template varchar, with its
        // declared size 30.
        QCOMPARE(one(m_db, QStringLiteral("select xtype,length from syscolumns where id=(select id from sysobjects where name='s_gs') and name='zdy_1'")),
                 QStringLiteral("167|30"));
        // nvarchar(10) reports length 20, and numeric(5,1) reports its precision 5; b is nullable
        // because it has no not null.
        QCOMPARE(query(m_db, QStringLiteral("select name,length,isnullable from syscolumns where id=(select id from sysobjects where name='t_new')")),
                 (QStringList{QStringLiteral("a|20|0"), QStringLiteral("b|5|1")}));
        QCOMPARE(one(m_db, QStringLiteral("select xtype from sysobjects where name='t_new'")), QStringLiteral("U"));
        // An unknown name gives a count of 0 rather than an error.
        QCOMPARE(one(m_db, QStringLiteral("select count(*) from sysobjects where name='nothing'")), QStringLiteral("0"));
    }

    void translateKeepsCommentsAndQualifiedNames()
    {
        QCOMPARE(TranslateSql(QStringLiteral("select x.left(1) -- left(\n/* isnull( */ left(a,1)")),
                 QStringLiteral("select x.left(1) -- left(\n/* isnull( */ vm_left(a,1)"));
        // The doubled quote inside the literal does not end it, so the left( after it is still
        // literal text.
        QCOMPARE(TranslateSql(QStringLiteral("select 'it''s left(' , right(b,2)")),
                 QStringLiteral("select 'it''s left(' , vm_right(b,2)"));
        // dbo. is dropped from the procedure name but kept inside the literal.
        QCOMPARE(TranslateSql(QStringLiteral("exec dbo.p_x 'dbo.y'")), QStringLiteral("exec p_x 'dbo.y'"));
    }

    // The scalar subqueries of a SELECT list that read one plain column, by the result's name.
    void scalarSubqueryColumns_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected");  // name=column@tables;...
        QTest::newRow("aliased, after a star")
            << "select *,(select sl from t_jxc_spye where bh=s_goods.bh and gsbh='001') as sl from s_goods"
            << "sl=sl@t_jxc_spye";
        QTest::newRow("unaliased, qualified by the alias")
            << "select bh, (select t.tch from s_card_type t where t.mch=s_card.type) from s_card"
            << "tch=tch@s_card_type";
        // dbo. is dropped from the table, and the quoted alias keeps its case.
        QTest::newRow("alias without as, quoted name") << "select (select ye from dbo.s_card where bh='x') \"Ye\""
                                                       << "Ye=ye@s_card";
        // The comma inside the literal does not split the select list, and every joined table is
        // listed.
        QTest::newRow("joined tables, unqualified")
            << "select (select mch from t_a a join t_b b on a.x=b.x where a.y=',') je, 1"
            << "je=mch@t_a,t_b";
        // The (select 1) nested in the second subquery's WHERE adds no entry of its own.
        QTest::newRow("two of them")
            << "select (select a from t1) x, (select b from t2 as q where q.c=(select 1)) y from z"
            << "x=a@t1;y=b@t2";
        QTest::newRow("through a paged list's outline")
            << "select * from (select *,(select sl from t_jxc_spye where bh=s_goods.bh) as sl from s_goods) as q "
               "where bh > 'x' order by bh limit 50"
            << "sl=sl@t_jxc_spye";
        // Each of the rows from here down expects an empty list: nothing is reported.
        QTest::newRow("an expression in the subquery") << "select (select sum(je) from t1) as je from z"
                                                       << "";
        QTest::newRow("an expression around it") << "select (select je from t1) * 2 as je from z"
                                                 << "";
        QTest::newRow("a derived table inside") << "select (select je from (select je from t1) q) as je"
                                                << "";
        QTest::newRow("in the WHERE clause only") << "select bh from t where ye > (select ye from t2)"
                                                  << "";
        QTest::newRow("not a select") << "update t set ye = (select ye from t2)"
                                      << "";
    }
    void scalarSubqueryColumns()
    {
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        QStringList found;
        for (const auto& c : sqlcompat::ScalarSubqueryColumns(sql))
            found << c.name + QLatin1Char('=') + c.column + QLatin1Char('@') + c.tables.join(QLatin1Char(','));
        QCOMPARE(found.join(QLatin1Char(';')), expected);
    }

private:
    // Removing the temporary directory at destruction also removes the copied database.
    QTemporaryDir m_dir;
    sqlite3* m_db = nullptr;
};

// Only a QCoreApplication is created; no GUI is needed.
QTEST_GUILESS_MAIN(TestSqlCompat)
#include "test_sqlcompat.moc"
