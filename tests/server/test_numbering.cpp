// Sales document numbers: branch code, day and a sequence one above the largest of that branch
// and day, unique and increasing across branches and days, whatever else wrote documents.
#include <QtTest>

#include "server/database.h"
#include "server/pgdatabase.h"
#include "server/postingprocedures.h"
#include "tests/support/serverfixture.h"

using server::Database;

class TestNumbering : public QObject {
    Q_OBJECT
private slots:
    // A fresh database for every case: a copy of the template, or on PostgreSQL a database of
    // the cluster made from the schema script.
    void init()
    {
        ++m_count;
        if (testsupport::TestsOnPostgres()) {
            const auto cluster = testsupport::PgClusterSettings();
            QVERIFY2(cluster, "no PostgreSQL cluster: VMHYGL_PG_DIR must name a folder started by scripts/pgcluster");
            m_pgName = QStringLiteral("vmt_numbering_%1_%2").arg(QCoreApplication::applicationPid()).arg(m_count);
            auto db = server::PgDatabase::connect(testsupport::FreshPgDatabase(*cluster, m_pgName));
            testsupport::LayPgSchema(*db);
            m_db = std::move(db);
            return;
        }
        QVERIFY(m_dir.isValid());
        const QString path = m_dir.filePath(QStringLiteral("n%1.db").arg(m_count));
        QVERIFY(QFile::copy(QStringLiteral(VMHYGL_TEMPLATE_DB), path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        m_db = Database::open(path);
    }
    void cleanup()
    {
        m_db.reset();
        if (m_pgName.isEmpty()) return;
        testsupport::DropPgDatabase(*testsupport::PgClusterSettings(), m_pgName);
        m_pgName.clear();
    }

    // Numbers as postings take them, interleaving branches and days.
    void sequencePerBranchAndDay()
    {
        const QDate d1(2026, 12, 12), d2(2026, 12, 13);
        const QList<std::tuple<QString, QDate, QString>> steps = {
            {"001", d1, "001202612120001"}, {"001", d1, "001202612120002"}, {"002", d1, "002202612120001"},
            {"001", d2, "001202612130001"}, {"001", d1, "001202612120003"}, {"002", d1, "002202612120002"},
            {"01", d1, "01202612120001"},  {"001", d2, "001202612130002"},
        };
        for (const auto& [branch, day, expected] : steps) QCOMPARE(take(branch, day), expected);
    }

    // Documents that are already there, written by any means: the next number follows the
    // largest of the branch and day.
    void followsExistingDocuments_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<bool>("counterFirst");  // one number taken before the documents appear
        QTest::addColumn<QString>("expected");
        const QString p = QStringLiteral("00120261212");
        QTest::newRow("none") << QStringList() << false << p + "0001";
        QTest::newRow("older database") << QStringList{p + "0007", p + "0003"} << false << p + "0008";
        QTest::newRow("written past the counter") << QStringList{p + "0050"} << true << p + "0051";
        QTest::newRow("past four digits") << QStringList{p + "9999", p + "10000"} << true << p + "10001";
        QTest::newRow("other branches and days ignored")
            << QStringList{"002202612120042", "001202612130042", p + "00X9"} << false << p + "0001";
    }
    void followsExistingDocuments()
    {
        QFETCH(QStringList, existing);
        QFETCH(bool, counterFirst);
        QFETCH(QString, expected);
        const QDate day(2026, 12, 12);
        if (counterFirst) take(QStringLiteral("001"), day);
        for (const QString& dh : existing)
            m_db->run(QStringLiteral("INSERT INTO t_sale_hz (dh, gsbh) VALUES (?1, '001')"), {dh});
        QCOMPARE(take(QStringLiteral("001"), day), expected);
        QCOMPARE(take(QStringLiteral("001"), day).toLongLong(), expected.toLongLong() + 1);
    }

    // Past four digits: a document written at the number the counter would give next is
    // noticed, and numbering goes on after the day's largest.
    void pastFourDigitsSkipsTakenNumbers()
    {
        const QDate day(2026, 12, 12);
        const QString p = QStringLiteral("00120261212");
        m_db->run(QStringLiteral("INSERT INTO t_sale_hz (dh, gsbh) VALUES (?1, '001')"), {p + "10000"});
        QCOMPARE(take(QStringLiteral("001"), day), p + "10001");
        m_db->run(QStringLiteral("INSERT INTO t_sale_hz (dh, gsbh) VALUES (?1, '001')"), {p + "10002"});
        QCOMPARE(take(QStringLiteral("001"), day), p + "10003");
        QCOMPARE(take(QStringLiteral("001"), day), p + "10004");
    }

private:
    // Takes a number as a posting does and writes its document.
    QString take(const QString& branch, const QDate& day)
    {
        server::Transaction t(*m_db);
        const QString dh = server::NextDocumentNumber(*m_db, branch, day);
        m_db->run(QStringLiteral("INSERT INTO t_sale_hz (dh, gsbh) VALUES (?1, ?2)"), {dh, branch});
        t.commit();
        return dh;
    }

    QTemporaryDir m_dir;
    int m_count = 0;
    QString m_pgName;  // the case's database on PostgreSQL
    std::unique_ptr<Database> m_db;
};

QTEST_GUILESS_MAIN(TestNumbering)
#include "test_numbering.moc"
