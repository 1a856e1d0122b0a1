// Custom member fields become columns of the member table, all or nothing.
#include <QtTest>

#include <QCborArray>

#include "server/customfields.h"
#include "tests/support/serverfixture.h"

namespace {

// Sends a query through the command channel with the "my@sql@% " prefix and returns the first
// column of the first row, with an integer given as decimal text. A failed open gives "ERROR "
// plus lastError, so callers can test for failure with startsWith.
QString result(common::RemoteConnection& c, const QString& call)
{
    QCborMap r;
    if (!c.open(QStringLiteral("my@sql@% ") + call, &r)) return QStringLiteral("ERROR ") + c.lastError();
    const QCborValue v = r.value(QLatin1String("rows")).toArray().at(0).toArray().at(0);
    return v.isInteger() ? QString::number(v.toInteger()) : v.toString();
}

// Lists the columns of s_hy_ren in column order, so fields added later come last and mid(base)
// gives just those.
QStringList memberColumns(common::RemoteConnection& c)
{
    QCborMap r;
    c.open(QStringLiteral("my@sql@% select name from syscolumns where id=(select id from sysobjects where name='s_hy_ren') order by colid"), &r);
    QStringList out;
    for (const QCborValue& row : r.value(QLatin1String("rows")).toArray()) out << row.toArray().at(0).toString();
    return out;
}

}  // namespace

class TestCustomFields : public QObject {
    Q_OBJECT
private slots:
    // The rows show IsValidFieldName accepting Chinese, ASCII letters, digits and underscores with
    // no digit first. It refuses an empty name, blanks, quotes, SQL punctuation and full-width
    // punctuation.
    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("chinese") << "爱好" << true;
        QTest::newRow("letters digits underscore") << "hobby_2" << true;
        QTest::newRow("digit later") << "爱好2" << true;
        QTest::newRow("digit first") << "2爱好" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blank inside") << "a b" << false;
        QTest::newRow("quote") << "a\"b" << false;
        QTest::newRow("sql") << "x);drop table s_card;--" << false;
        QTest::newRow("full-width punctuation") << "爱好：" << false;
    }
    void names()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QCOMPARE(server::IsValidFieldName(name), valid);
    }

    void submitRenameAndDrop()
    {
        testsupport::ServerFixture server;
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        auto c = server.connect();
        // base is the column count before any custom field, taken at run time, so the test does
        // not depend on how many columns the schema gives the table.
        const int base = memberColumns(*c).size();

        // Two definitions are inserted with editflag and cjflag 0. p_crt_gz_table answers 1 when
        // it has turned them into columns and 0 when the submit fails.
        QVERIFY(c->execute(QStringLiteral("my@sql@% insert into s_zdy_xm (mch, oldmch, zoldmch, editflag, cjflag) values ('爱好', '爱好', '爱好', 0, 0), ('职业', '职业', '职业', 0, 0)")));
        QCOMPARE(result(*c, QStringLiteral("exec p_crt_gz_table")), QStringLiteral("1"));
        QCOMPARE(memberColumns(*c).mid(base), (QStringList{QStringLiteral("爱好"), QStringLiteral("职业")}));
        // The value holds a doubled quote and is read back later as 游泳's through the renamed
        // column.
        QVERIFY(c->execute(QStringLiteral("my@sql@% insert into s_hy_ren (bh, mch, 爱好) values ('H1', '甲', '游泳''s')")));
        // Submitting again changes nothing.
        QCOMPARE(result(*c, QStringLiteral("exec p_crt_gz_table")), QStringLiteral("1"));
        // base + 2 again: a second submit with nothing changed adds no column.
        QCOMPARE(memberColumns(*c).size(), base + 2);

        // A rename keeps the values.
        QVERIFY(c->execute(QStringLiteral("my@sql@% update s_zdy_xm set mch='兴趣', editflag=1 where mch='爱好'")));
        QCOMPARE(result(*c, QStringLiteral("exec p_crt_gz_table")), QStringLiteral("1"));
        QVERIFY(memberColumns(*c).contains(QStringLiteral("兴趣")));
        QCOMPARE(result(*c, QStringLiteral("select 兴趣 from s_hy_ren where bh='H1'")), QStringLiteral("游泳's"));
        // The member list's view shows the columns as they are now, on either engine.
        QCOMPARE(result(*c, QStringLiteral(
                                "select ifnull(兴趣, '') || '/' || ifnull(职业, '-') from v_hy_ren where bh='H1'")),
                 QStringLiteral("游泳's/-"));

        // A bad or taken name fails the whole submit: the good new one is not applied either.
        for (const char* bad : {"地 址", "mch"}) {
            QVERIFY(c->execute(QStringLiteral("my@sql@% insert into s_zdy_xm (mch, oldmch, zoldmch) values ('身高', '身高', '身高'), ('%1', '%1', '%1')").arg(QLatin1String(bad))));
            QCOMPARE(result(*c, QStringLiteral("exec p_crt_gz_table")), QStringLiteral("0"));
            QVERIFY(!memberColumns(*c).contains(QStringLiteral("身高")));
            QVERIFY(c->execute(QStringLiteral("my@sql@% delete from s_zdy_xm where cjflag=0")));
        }

        // Dropping removes the definition and the column.
        QCOMPARE(result(*c, QStringLiteral("exec  p_del_zd '职业','职业'")), QStringLiteral("1"));
        QVERIFY(!memberColumns(*c).contains(QStringLiteral("职业")));
        // The dropped column is gone from the view as well: selecting it fails, so the helper's
        // answer starts with ERROR.
        QVERIFY(result(*c, QStringLiteral("select 职业 from v_hy_ren")).startsWith(QLatin1String("ERROR")));
        QCOMPARE(result(*c, QStringLiteral("select 兴趣 from v_hy_ren where bh='H1'")), QStringLiteral("游泳's"));
        // Only the renamed definition is left.
        QCOMPARE(result(*c, QStringLiteral("select count(*) from s_zdy_xm")), QStringLiteral("1"));
        QCOMPARE(result(*c, QStringLiteral("exec  p_del_zd '没有','没有'")), QStringLiteral("0"));
    }
};

// A QCoreApplication is enough, since only the command channel is used.
QTEST_GUILESS_MAIN(TestCustomFields)
#include "test_customfields.moc"
