// The statements windows run in daily work, on a database with a chain's shape: each is served
// by an index (a later change must not lose one silently), and the indexed forms find the same
// rows as the date-tail comparisons they stand for.
#include <QtTest>

#include <sqlite3.h>

#include "client/cards/cardrules.h"
#include "client/core/lookupwindow.h"
#include "client/core/pinyin.h"
#include "client/members/importantdates.h"
#include "client/members/lunar.h"
#include "client/reports/reportsql.h"
#include "client/reports/reportwindows.h"
#include "common/dataset.h"
#include "common/quoting.h"
#include "common/searchgrams.h"
#include "server/database.h"
#include "server/reportprocedures.h"

using server::Database;

namespace {

// Members and cards with mixed-case mnemonics, lunar and solar dates (29 February among them),
// a cancelled card and one without a member; documents over 300 days and 10 branches, lines
// and recharges.
const char kData[] = R"SQL(
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)
INSERT INTO s_hy_ren (bh, mch, zjm, birth, birthflag, birthm, birthd, jnrq, jnrqflag, jnrqm, jnrqd, zhjvalue, sjtel, gsbh)
SELECT printf('H%05d', i),
       substr('王李张刘陈', i % 5 + 1, 1) || substr('伟芳娜敏静丽', i % 6 + 1, 1) || substr('强磊军洋', i % 4 + 1, 1),
       CASE WHEN i % 3 = 0 THEN lower(substr('WLZLC', i % 5 + 1, 1) || substr('WFNMJL', i % 6 + 1, 1)) || i
            ELSE substr('WLZLC', i % 5 + 1, 1) || substr('WFNMJL', i % 6 + 1, 1) || i END,
       date('1960-01-01', '+' || (i * 37 % 20000) || ' days'), CASE WHEN i % 10 = 0 THEN 1 ELSE 0 END,
       substr('正月二月三月四月五月六月七月八月九月十月冬月腊月', (i % 12) * 2 + 1, 2),
       substr('初一初二初三初四初五初六初七初八初九初十十一十二十三十四十五', (i % 15) * 2 + 1, 2),
       CASE WHEN i % 4 = 0 THEN date('1985-01-01', '+' || (i * 11 % 9000) || ' days') END,
       CASE WHEN i % 20 = 0 THEN 1 ELSE 0 END,
       substr('正月二月三月四月五月六月七月八月九月十月冬月腊月', (i % 7) * 2 + 1, 2),
       substr('初一初二初三初四初五初六初七初八初九初十十一十二十三十四十五', (i % 13) * 2 + 1, 2),
       '110101' || (19600101 + i), '138' || printf('%08d', i), printf('%03d', i % 10 + 1)
FROM n;
INSERT INTO s_hy_ren (bh, mch, birth, birthflag, jnrq, jnrqflag) VALUES
  ('L0229', '闰日', '1996-02-29', 0, NULL, 0), ('L0228', '二八', '1990-02-28', 0, '2000-02-29', 0),
  ('L0301', '三一', '1991-03-01', 0, NULL, 0), ('L1231', '年末', '1980-12-31', 0, '2001-01-01', 0),
  ('LNULL', '无日', NULL, 0, NULL, 0);
INSERT INTO s_card (bh, xxbh, mch, type, state, gsbh, cardzjm, hyzjm)
SELECT 'C' || substr(bh, 2), bh, mch, NULL, CASE WHEN rowid % 97 = 0 THEN '注销' ELSE '启用' END, gsbh,
       'K' || zjm, CASE WHEN rowid % 50 = 0 THEN NULL ELSE zjm END
FROM s_hy_ren;
INSERT INTO s_card (bh, mch, state, cardzjm) VALUES ('CLOOSE', '散卡', '启用', 'SANKA');
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 5999)
INSERT INTO t_sale_hz (dh, czy, gsbh, cardbh, cardzjm, rq, xxrq, xj, ysje, ssje)
SELECT printf('%03d', i % 10 + 1) || strftime('%Y%m%d', date('now', '-' || (i / 20) || ' days')) || printf('%04d', i / 10 % 2 + 1),
       'admin', printf('%03d', i % 10 + 1), printf('C%05d', i % 3000 + 1),
       CASE WHEN i % 41 <> 0 THEN (SELECT cardzjm FROM s_card WHERE bh = printf('C%05d', i % 3000 + 1)) END,
       date('now', '-' || (i / 20) || ' days'),
       date('now', '-' || (i / 20) || ' days') || ' 10:00:00', 10, 10, 10
FROM n;
INSERT INTO t_sale_mx (dh, id, bh, mch, dj, sl, je, rq, cardbh, gsbh)
SELECT dh, 1, 'G1', '商品', 10, 1, 10, xxrq, cardbh, gsbh FROM t_sale_hz;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)
INSERT INTO t_chzh (bh, je, zhdje, gsbh, czy, rq)
SELECT printf('C%05d', i), 10, 10, '001', 'admin', date('now', '-' || (i % 300) || ' days')
FROM n WHERE i % 97 <> 0;
ANALYZE;
)SQL";

// Runs `sql` and gives each result row as its cells joined by '|', with null-free rows such as
// ('L0229', '闰日') becoming "L0229|闰日", so whole results compare as text lists.
QStringList rowsOf(Database& db, const QString& sql)
{
    const QCborMap answer = db.query(sql);
    QStringList rows;
    for (const QCborValue& row : answer.value(QLatin1String("rows")).toArray()) {
        QStringList cells;
        for (const QCborValue& v : row.toArray()) cells << v.toVariant().toString();
        rows << cells.join(QLatin1Char('|'));
    }
    // Sorting makes every comparison of two statements ignore the order the engine returns rows
    // in, while duplicates still count, so two statements match only when they return the same
    // multiset of rows.
    rows.sort();
    return rows;
}

// A paged list's rows in the order it shows them, read page by page as it scrolls: each row's
// key and its sort field's value.
QStringList pagedKeys(Database& db, const QString& sql, const common::PageOptions& options)
{
    // Reads with a keyset cursor: each page request carries the sort value and key of the previous
    // page's last row, so the paging statements must resume exactly after that row with no gap or
    // repeat.
    const common::PagedStatements st = common::PagedStatements::of(sql, options);
    const QString& sortField = options.sortField;
    const int pageSize = options.pageSize;
    QStringList keys;
    // No cursor yet, which asks for the first page.
    std::optional<QVariantList> after;
    for (;;) {
        const QCborMap answer = db.query(st.page(after, pageSize));
        // The key and sort columns are found by name in each answer's field list, because the
        // paging statement decides the column order.
        int keyColumn = -1, sortColumn = -1;
        const QCborArray fields = answer.value(QLatin1String("fields")).toArray();
        for (int c = 0; c < fields.size(); ++c) {
            const QString name = fields.at(c).toMap().value(QLatin1String("name")).toString();
            if (name == st.key) keyColumn = c;
            if (name == sortField) sortColumn = c;
        }
        const QCborArray rows = answer.value(QLatin1String("rows")).toArray();
        // Ends the walk when the key column is missing or a page comes back empty; the empty case
        // is the end when the previous page was exactly full.
        if (keyColumn < 0 || rows.isEmpty()) return keys;
        for (const QCborValue& row : rows) keys << row.toArray().at(keyColumn).toString();
        const QCborArray last = rows.last().toArray();
        // The cursor is (sort value, key); with no sort field the first element is an invalid
        // QVariant, leaving the key alone to order the pages.
        after =
            QVariantList{sortColumn < 0 ? QVariant() : last.at(sortColumn).toVariant(), last.at(keyColumn).toVariant()};
        // A short page is the last one: 85 matching rows at 40 a page arrive as 40, 40 and 5, and
        // the 5 ends the loop without a further query.
        if (rows.size() < pageSize) return keys;
    }
}

// The solar reminders as the windows first wrote them, comparing the last six characters of
// the date texts.
QString solarByTail(bool monthPage, const QDate& today)
{
    // Solar dates only: both halves require the flag to be 0, so lunar-flagged members never
    // appear here.
    const QString head = QStringLiteral("select * from s_hy_ren where ");
    // The month page takes the tails of the month's first and 31st day, e.g. 2027-02-28 gives
    // '-02-01' to '-02-31'; as a text range it covers 29 February and every real day of any month.
    if (monthPage) {
        const QString first = common::QuoteSql(today.toString(QStringLiteral("yyyy-MM")) + QStringLiteral("-01"));
        const QString last = common::QuoteSql(today.toString(QStringLiteral("yyyy-MM")) + QStringLiteral("-31"));
        return head + QStringLiteral("((right(birth,6)>=right(%1,6)) and (right(birth,6)<=right(%2,6)) and birthflag=0) "
                                     "or ((right(jnrq,6)>=right(%1,6)) and (right(jnrq,6)<=right(%2,6)) and jnrqflag=0)")
                          .arg(first, last);
    }
    // The day page needs the stored date's last six characters to equal today's, so 29 February
    // birthdays appear only on a 29 February.
    const QString day = common::QuoteSql(today.toString(QStringLiteral("yyyy-MM-dd")));
    return head + QStringLiteral("((right(birth,6)=right(%1,6)) and birthflag=0) or "
                                 "((right(jnrq,6)=right(%1,6)) and jnrqflag=0)")
                      .arg(day);
}

}  // namespace

// Builds one populated copy of the template database for all its tests; the data rows are
// read-only except inside the savepoint of the substring test, which is rolled back.
class TestDailyStatements : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString path = m_dir.filePath(QStringLiteral("vmhygl.db"));
        // The template path comes from the build; the copy lives in the temporary directory so the
        // tests never write to the template.
        QVERIFY(QFile::copy(QStringLiteral(VMHYGL_TEMPLATE_DB), path));
        // Made writable for the owner, since the copy may keep the template's read-only
        // permissions and the script below writes to it.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        m_db = Database::open(path);
        // The whole data script runs at once; its closing ANALYZE gives the planner statistics for
        // these row counts, which the plan checks below depend on.
        m_db->execute(QString::fromUtf8(kData));
    }
    // Closes the database before the temporary directory holding its file is removed.
    void cleanupTestCase() { m_db.reset(); }

    // Each daily statement's plan reads the large tables through an index, never whole.
    void servedByIndexes_data()
    {
        QTest::addColumn<QString>("sql");
        const QDate today = QDate::currentDate();
        using client::CardSearchKind;
        QTest::newRow("card by number") << client::CardSearchStatement(CardSearchKind::Number, QStringLiteral("C00042"));
        QTest::newRow("cards of a member") << client::CardSearchStatement(CardSearchKind::Member, QStringLiteral("H00042"));
        QTest::newRow("member by code") << QStringLiteral("select * from v_hy_ren where bh='H00042'");
        QTest::newRow("today's documents")
            << client::LookupStatement(client::kLookupDocuments, QStringLiteral("001"), today);
        // Uses the server dialect's functions as the counter window sends them, so the plan is
        // checked on the statement the database actually receives.
        QTest::newRow("reprint at the counter")
            << QStringLiteral("select * from t_sale_hz where xxrq>=dbo.getgshrq(getdate()) order by +dh desc");
        QTest::newRow("documents of a branch")
            << QStringLiteral("select * from t_sale_hz where gsbh='003' and rq>=%1")
                   .arg(common::QuoteSql(today.toString(Qt::ISODate)));
        QTest::newRow("documents of a card") << QStringLiteral("select * from t_sale_hz where cardbh='C00042' order by dh desc");
        QTest::newRow("recharges of a card") << QStringLiteral("select * from t_chzh where bh='C00042' and rq>='2026-01-01'");
        QTest::newRow("card lookup by a text") << client::LookupSearchStatement(client::kLookupCards, QStringLiteral("wf12"));
        QTest::newRow("all cards by a name") << client::LookupSearchStatement(client::kLookupAllCards, QStringLiteral("芳强"));
        QTest::newRow("documents by a card mnemonic") << client::LookupSearchStatement(client::kLookupDocuments, QStringLiteral("wf12"));
        QTest::newRow("member lookup by a text") << client::LookupSearchStatement(client::kLookupMembers, QStringLiteral("zn3"));
        QTest::newRow("card register by name")
            << client::CardSearchStatement(CardSearchKind::Name, QStringLiteral("WF12"));
        QTest::newRow("lines of a day")
            << QStringLiteral("select sum(je) from t_sale_mx where rq>=%1").arg(common::QuoteSql(today.toString(Qt::ISODate)));
        // The member and sales reports: their default queries, a universal-query condition on
        // the date, their condition windows' statements, the monthly summary's conditions, and
        // the statements of the report procedures. The balance reports (cards, packages) list
        // whole tables by nature and are left out.
        const client::ReportSession who{QStringLiteral("o1"), QStringLiteral("003"), false, today};
        // A 30-day period ending at the last second of today, restricted to branch 003, fills the
        // period and detail statements.
        client::ReportPeriod period;
        period.start = QDateTime(today.addDays(-30), QTime(0, 0));
        period.end = QDateTime(today, QTime(23, 59, 59));
        period.branch = QStringLiteral("003");
        const QStringList balances{QStringLiteral("会员卡积分表"), QStringLiteral("会员卡余额表"),
                                   QStringLiteral("限次商品余表"), QStringLiteral("限时商品余表")};
        // Row names are the report caption plus what the statement is, so a failing plan names its
        // report.
        for (const client::ReportDescription& r : client::ReportCatalogue()) {
            if (balances.contains(r.caption)) continue;
            const QByteArray name = r.caption.toUtf8();
            if (!r.defaultSql.isEmpty()) QTest::newRow(name + " default") << client::ExpandReportSql(r.defaultSql, r, who);
            if (r.queryMode > 0)
                QTest::newRow(name + " universal query")
                    << client::UniversalQuerySql(r, QStringLiteral(" where (rq>='2026-01-01 00:00')  "), who);
            // Statements that start with "exec" call a report procedure; the procedures' own
            // statements are checked through the loop below instead.
            if (!r.conditionSql.isEmpty() && !r.conditionSql.startsWith(QLatin1String("exec")))
                QTest::newRow(name + " period") << client::ExpandReportSql(r.conditionSql, r, who, period);
            // Each report's detail is checked twice: for one branch and operator, and over all of
            // them.
            if (!r.detailSql.isEmpty() && !r.detailSql.startsWith(QLatin1String("exec"))) {
                QTest::newRow(name + " detail")
                    << client::ExpandDetailSql(r.detailSql, r, who, period, QStringLiteral("003"), QStringLiteral("admin"));
                QTest::newRow(name + " detail, all") << client::ExpandReportSql(r.detailAllSql, r, who, period);
            }
            // Monthly reports get two conditions under an administrator session: the current
            // month, and every month for branch 003.
            if (r.conditionWindow == client::ConditionKind::Month) {
                const client::ReportSession admin{QStringLiteral("admin"), QStringLiteral("001"), true, today};
                const QString month = today.toString(QStringLiteral("yyyy-MM"));
                QTest::newRow(name + " months") << r.baseSelect + client::MonthlyCondition(month, QString(), admin) + r.suffix;
                QTest::newRow(name + " all months of a branch")
                    << r.baseSelect + client::MonthlyCondition(QStringLiteral("全部"), QStringLiteral("003"), admin) + r.suffix;
            }
        }
        for (const server::ReportStatement& s : server::ReportProcedureStatements())
            QTest::newRow(qPrintable(QStringLiteral("procedure ") + s.name)) << s.sql;
        // All four reminder kinds: solar or lunar, by the day or by the month.
        for (bool lunar : {false, true})
            for (bool month : {false, true})
                QTest::newRow(qPrintable(QStringLiteral("reminders lunar %1 month %2").arg(lunar).arg(month)))
                    << client::ImportantDatesSql(QStringLiteral("s_hy_ren"), lunar, month, today);
    }
    void servedByIndexes()
    {
        QFETCH(QString, sql);
        // A plan step that starts with SCAN on one of the large tables or their aliases reads it
        // whole; \b keeps neighbours out, so "SCAN s_card_type" or "SCAN q" do not match.
        static const QRegularExpression fullRead(
            QStringLiteral(R"(^SCAN (s_card|c|s_hy_ren|h|t_sale_hz|t_sale_mx|m|t_chzh|t_th_lp|t_spxc_mx|x|t_spxs|s|t_card_jl|t_card_qxj|t_card_ysjl|q)\b)"),
            QRegularExpression::CaseInsensitiveOption);
        QStringList plan;
        // The part after the third '|' is the plan row's detail text; rowsOf sorts the rows, which
        // does not matter here because each step is judged alone.
        for (const QString& row : rowsOf(*m_db, QStringLiteral("explain query plan ") + sql))
            plan << row.section(QLatin1Char('|'), 3);
        for (const QString& step : plan) QVERIFY2(!fullRead.match(step).hasMatch(), qPrintable(plan.join(QLatin1String("; "))));
    }

    // The lookups' substring searches find, through the grams, exactly the rows the plain "like"
    // finds, also after cards and members changed their texts or went away.
    void substringSearchesFindWhatLikeFinds_data()
    {
        QTest::addColumn<QString>("text");
        // The adjacent literals join into "11010119600142", the identity value of member 41
        // (19600101 + 41), and "13800000042" is member 42's phone, both exact matches; "w_1",
        // "w%2", "%" and "__" are wildcards in the reference "like", so the gram search must agree
        // with like's meaning of them, and "" matches any non-null text.
        for (const char* t : {"wf12", "WF12", "Wf1", "王芳", "芳强", "张", "K", "kzn3", "SANKA", "anK", "13800000042",
                              "110101" "19600142", "w_1", "w%2", "%", "__", "", "zz", "王伟强"})
            QTest::newRow(t) << QString::fromUtf8(t);
    }
    void substringSearchesFindWhatLikeFinds()
    {
        QFETCH(QString, text);
        using namespace client;
        // The reference conditions: mnemonics and names match as substrings, phone and identity
        // numbers only exactly.
        const QString like = common::QuoteSql(QLatin1Char('%') + text + QLatin1Char('%'));
        const QString exact = common::QuoteSql(text);
        const QString cardLike = QStringLiteral("(cardzjm like %1 or mch like %1 or sjtel=%2 or zhjvalue=%2 or hyzjm like %1)")
                                     .arg(like, exact);
        const auto compare = [&] {
            // The card lookup leaves out cancelled cards; the all-cards lookup below keeps them.
            QCOMPARE(rowsOf(*m_db, LookupSearchStatement(kLookupCards, text)),
                     rowsOf(*m_db, QStringLiteral("select * from V_card_gl where %1 and state<>'注销'").arg(cardLike)));
            QCOMPARE(rowsOf(*m_db, LookupSearchStatement(kLookupAllCards, text)),
                     rowsOf(*m_db, QStringLiteral("select * from V_card_gl where %1").arg(cardLike)));
            QCOMPARE(rowsOf(*m_db, LookupSearchStatement(kLookupMembers, text)),
                     rowsOf(*m_db, QStringLiteral("select * from s_hy_ren where zjm like %1 or mch like %1 or sjtel=%2")
                                       .arg(like, exact)));
            // Documents match by the card mnemonic they carry or by their exact number.
            const QString documents =
                QStringLiteral("select * from t_sale_hz where cardzjm like %1 or dh=%2").arg(like, exact);
            QCOMPARE(rowsOf(*m_db, LookupSearchStatement(kLookupDocuments, text)), rowsOf(*m_db, documents));
            // And a page at a time, in the lookup's order.
            common::PageOptions pages = LookupPageOptions(kLookupDocuments);
            // A page of 40 forces several pages for the broad texts, so the keyset resumption is
            // exercised; the reference list orders by date then number, both descending, and must
            // come back in exactly that sequence.
            pages.pageSize = 40;
            QStringList ordered;
            for (const QCborValue& row :
                 m_db->query(QStringLiteral("select dh from (%1) as q order by rq desc, dh desc").arg(documents))
                     .value(QLatin1String("rows"))
                     .toArray())
                ordered << row.toArray().at(0).toString();
            QCOMPARE(pagedKeys(*m_db, LookupSearchStatement(kLookupDocuments, text), pages), ordered);
            // (An empty name lists every card.)
            if (text.isEmpty()) return;
            // The name search matches the text's pinyin initials, as PinyinInitials gives them,
            // against the member mnemonic stored on the card.
            QCOMPARE(rowsOf(*m_db, CardSearchStatement(CardSearchKind::Name, text)),
                     rowsOf(*m_db, QStringLiteral("select * from V_card_gl where hyzjm like %1")
                                       .arg(common::QuoteSql(QLatin1Char('%') + PinyinInitials(text) + QLatin1Char('%')))));
        };
        // Checked once on the data as loaded and again after the changes below.
        compare();
        // Renamed, renumbered and removed rows: the grams follow in the same statement.
        m_db->execute(QStringLiteral(
            "SAVEPOINT changes; "
            "UPDATE s_card SET mch = '王芳强', hyzjm = 'WFQ', cardzjm = 'KWF12X' WHERE bh = 'C00007'; "
            "UPDATE s_card SET bh = 'CNEW' WHERE bh = 'C00012'; DELETE FROM s_card WHERE bh = 'C00097'; "
            "UPDATE s_hy_ren SET zjm = 'ZN3WF12', mch = '张娜' WHERE bh = 'H00005'; DELETE FROM s_hy_ren WHERE bh = 'H01200';"
            "UPDATE t_sale_hz SET cardzjm = 'KWF12X' WHERE dh = (SELECT min(dh) FROM t_sale_hz); "
            "INSERT INTO t_sale_hz (dh, gsbh, cardzjm, rq, xxrq) VALUES ('X1', '001', 'ANK张', date('now'), date('now'));"));
        // The changed rows cover each case: C00007 now matches "wf12" texts, C00012 has a new
        // number, C00097 (a cancelled card, rowid 97) is gone, and the new document X1 matches
        // "anK" and "张"; nothing else rebuilds the grams in between.
        compare();
        // Undoing the changes keeps the other tests and the later data rows on the original data.
        m_db->execute(QStringLiteral("ROLLBACK TO changes; RELEASE changes;"));
        // The counts follow the grams.
        QCOMPARE(rowsOf(*m_db, QStringLiteral("select gram, count(*) from t_search_card group by gram except select gram, n "
                                              "from t_search_card_n")),
                 QStringList{});
        QCOMPARE(rowsOf(*m_db, QStringLiteral("select gram from t_search_member_n where n <> (select count(*) from "
                                              "t_search_member m where m.gram = t_search_member_n.gram)")),
                 QStringList{});
        // The grams are the same as when the rows were written.
        QCOMPARE(rowsOf(*m_db, QStringLiteral("select * from t_search_card except select g.value, c.bh from s_card c, "
                                              "json_each(vm_grams(c.cardzjm, c.mch, c.hyzjm)) g")),
                 QStringList{});
    }

    // Solar reminders by month and day, 29 February in common and leap years, the turn of the
    // year; lunar ones by the stored names.
    void remindersByMonthAndDay_data()
    {
        QTest::addColumn<QDate>("today");
        // Chosen for the edges: 28 February of a common year, 29 February of a leap year, 1 March
        // after a common February, the last and first day of a year, and an ordinary midsummer
        // day.
        for (const QDate d : {QDate(2027, 2, 28), QDate(2028, 2, 29), QDate(2027, 3, 1), QDate(2026, 12, 31),
                              QDate(2027, 1, 1), QDate(2026, 7, 15)})
            QTest::newRow(qPrintable(d.toString(Qt::ISODate))) << d;
    }
    void remindersByMonthAndDay()
    {
        QFETCH(QDate, today);
        // Both the day and the month page must equal the tail form, and must not be empty, so the
        // comparison is not won by two empty results.
        for (bool month : {false, true}) {
            const QStringList rows = rowsOf(*m_db, client::ImportantDatesSql(QStringLiteral("s_hy_ren"), false, month, today));
            QCOMPARE(rows, rowsOf(*m_db, solarByTail(month, today)));
            QVERIFY(!rows.isEmpty());
        }
        // The month page, as the window pages it: by number, and sorted by the birthday as the
        // operator may, every row once in the order of the whole month sorted at once.
        const QString monthSql = client::ImportantDatesSql(QStringLiteral("s_hy_ren"), false, true, today);
        // Three orders: by number only, by birthday descending and by anniversary ascending; a
        // worked case, "birth" descending, gives " order by birth desc nulls last, bh desc", the
        // number breaking ties in the same direction.
        for (const auto& [field, ascending] :
             {std::pair{QString(), true}, {QStringLiteral("birth"), false}, {QStringLiteral("jnrq"), true}}) {
            const QString order = field.isEmpty() ? QStringLiteral(" order by bh")
                                                  : QStringLiteral(" order by %1 %2 nulls %3, bh %2")
                                                        .arg(field, QLatin1String(ascending ? "asc" : "desc"),
                                                             QLatin1String(ascending ? "first" : "last"));
            QStringList whole;
            for (const QCborValue& row :
                 m_db->query(QStringLiteral("select bh from (%1) as q%2").arg(solarByTail(true, today), order))
                     .value(QLatin1String("rows"))
                     .toArray())
                whole << row.toArray().at(0).toString();
            common::PageOptions options;
            options.sortField = field;
            options.sortDescending = !ascending;
            // A page size of 37 makes the walk cross many page boundaries.
            options.pageSize = 37;
            QCOMPARE(pagedKeys(*m_db, monthSql, options), whole);
        }
        // The paging statements' aggregate with no columns must equal the plain row count of the
        // whole month.
        QCOMPARE(rowsOf(*m_db, common::PagedStatements::of(monthSql, {}).aggregate({})),
                 rowsOf(*m_db, QStringLiteral("select count(*) from (%1) as q").arg(solarByTail(true, today))));
        const QStringList feb = rowsOf(*m_db, client::ImportantDatesSql(QStringLiteral("s_hy_ren"), false, true, today));
        // The leap-day member born 1996-02-29 shows up on February's month page, in common and
        // leap years alike, and on no other month's; the filter matches the key followed by the
        // cell separator.
        QCOMPARE(feb.filter(QStringLiteral("L0229|")).size(), today.month() == 2 ? 1 : 0);

        // Lunar reminders compare stored month and day names with today's lunar names, so no date
        // arithmetic is involved.
        const QString day = client::LunarDayName(today), monthName = client::LunarMonthName(today);
        const QStringList lunarDay = rowsOf(*m_db, client::ImportantDatesSql(QStringLiteral("s_hy_ren"), true, false, today));
        QCOMPARE(lunarDay, rowsOf(*m_db, QStringLiteral("select * from s_hy_ren where (birthflag=1 and birthm=%1 and "
                                                        "birthd=%2) or (jnrqflag=1 and jnrqm=%1 and jnrqd=%2) order by bh")
                                             .arg(common::QuoteSql(monthName), common::QuoteSql(day))));
        // The lunar month page compares the month name only.
        QCOMPARE(rowsOf(*m_db, client::ImportantDatesSql(QStringLiteral("s_hy_ren"), true, true, today)),
                 rowsOf(*m_db, QStringLiteral("select * from s_hy_ren where (birthflag=1 and birthm=%1) or "
                                              "(jnrqflag=1 and jnrqm=%1)")
                                   .arg(common::QuoteSql(monthName))));
    }

    // A page of the reminders reads each date's members from its index in number order and
    // stops there: each select of the union a co-routine with no sort of its own.
    void remindersPageReadsEachDateInNumberOrder_data()
    {
        QTest::addColumn<bool>("lunar");
        QTest::addColumn<bool>("month");
        QTest::newRow("solar today") << false << false;
        QTest::newRow("solar month") << false << true;
        QTest::newRow("lunar today") << true << false;
        QTest::newRow("lunar month") << true << true;
    }
    void remindersPageReadsEachDateInNumberOrder()
    {
        QFETCH(bool, lunar);
        QFETCH(bool, month);
        // The first page, with no cursor, of 150 rows for a fixed date, so the plan does not
        // depend on the day the test runs.
        const QString page =
            common::PagedStatements::of(
                client::ImportantDatesSql(QStringLiteral("s_hy_ren"), lunar, month, QDate(2026, 12, 13)), {})
                .page(std::nullopt, 150);
        QStringList steps;
        for (const QCborValue& row :
             m_db->query(QStringLiteral("explain query plan ") + page).value(QLatin1String("rows")).toArray())
            steps << row.toArray().at(3).toString();
        const QString plan = steps.join(QLatin1String("; "));
        QCOMPARE(steps.count(QStringLiteral("CO-ROUTINE q")), 2);
        // Each co-routine must be followed directly by an index search on the member table and
        // then the scan of q, leaving no sort step between them.
        for (qsizetype i = 0; i + 2 < steps.size(); ++i) {
            if (steps[i] != QLatin1String("CO-ROUTINE q")) continue;
            QVERIFY2(steps[i + 1].startsWith(QLatin1String("SEARCH s_hy_ren USING INDEX ix_s_hy_ren_")),
                     qPrintable(plan));
            QVERIFY2(steps[i + 2] == QLatin1String("SCAN q"), qPrintable(plan));
        }
    }

    // Every view's columns have declared types, so its results are typed without looking at
    // the rows and stream as they are read.
    void everyViewDeclaresItsColumns()
    {
        // Each view is prepared, never stepped, so no rows are read; sqlite3_column_decltype gives
        // null for a column that is an expression without a declared type, which fails the check
        // with the view and column named.
        for (const QString& view : rowsOf(*m_db, QStringLiteral("select name from sqlite_master where type='view'"))) {
            sqlite3_stmt* st = nullptr;
            const QByteArray sql = QStringLiteral("select * from %1").arg(view).toUtf8();
            QCOMPARE(sqlite3_prepare_v2(m_db->handle(), sql.constData(), -1, &st, nullptr), SQLITE_OK);
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                QVERIFY2(sqlite3_column_decltype(st, c), qPrintable(view + QLatin1Char('.') + sqlite3_column_name(st, c)));
            sqlite3_finalize(st);
        }
    }

private:
    // Declared before the database so the database, destroyed first, is closed before the
    // directory is removed, even without cleanupTestCase.
    QTemporaryDir m_dir;
    std::unique_ptr<Database> m_db;
};

// Runs with a plain core application, since these tests open no windows.
QTEST_GUILESS_MAIN(TestDailyStatements)
#include "test_dailystatements.moc"
