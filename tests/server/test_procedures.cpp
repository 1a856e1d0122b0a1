// The database's procedures over the command channel: built ones run, listed ones not built yet
// answer an error naming them, unknown ones are refused.
#include <QtTest>

#include <QCborArray>

#include "server/procedurecatalogue.h"
#include "server/procedures.h"
#include "tests/support/serverfixture.h"

using common::RemoteConnection;
using testsupport::ServerFixture;

class TestProcedures : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
        m_conn = m_server.connect();
        QVERIFY(m_conn);
    }

    void everyBuiltProcedureIsListed()
    {
        for (const QString& name : server::BuiltProcedures()) {
            const server::CatalogueEntry* entry = server::FindDatabaseObject(name);
            QVERIFY2(entry && entry->kind == server::ObjectKind::Procedure, qPrintable(name));
        }
        QVERIFY(server::BuiltProcedures().contains(QStringLiteral("p_system_param")));
    }

    void listedProceduresNotBuiltNameThemselves()
    {
        int pending = 0;
        for (const server::CatalogueEntry& entry : server::DatabaseObjects()) {
            QVERIFY2(!entry.builtBy.isEmpty(), qPrintable(entry.name));
            if (entry.kind != server::ObjectKind::Procedure) continue;
            if (server::BuiltProcedures().contains(entry.name.toLower())) continue;
            ++pending;
            const QString expected = QStringLiteral("存储过程 %1 尚未提供").arg(entry.name);
            QCborMap r;
            // Opened as a query, as the windows call them, and executed: an error either way,
            // never a "0" that a caller would take for a refusal.
            QVERIFY2(!m_conn->open(QStringLiteral("my@sql@% exec %1 '1',2").arg(entry.name), &r),
                     qPrintable(entry.name));
            QCOMPARE(m_conn->lastError(), expected);
            QVERIFY(!m_conn->execute(QStringLiteral("my@sql@% exec dbo.%1").arg(entry.name.toUpper())));
            QCOMPARE(m_conn->lastError(), expected);
        }
        QVERIFY(pending > 0);
    }

    void builtProcedureRuns()
    {
        QCborMap r;
        QVERIFY(m_conn->open(QStringLiteral("my@sql@% exec p_system_param '1',18,'会员卡结帐密码验证'"), &r));
        QCOMPARE(r.value(QLatin1String("rows")).toArray().at(0).toArray().at(0).toString(), QStringLiteral("1"));
    }

    void unknownNamesAndViewsAreNoProcedures()
    {
        QCborMap r;
        QVERIFY(!m_conn->open(QStringLiteral("my@sql@% exec p_no_such_thing 1"), &r));
        QVERIFY(m_conn->lastError().contains(QStringLiteral("找不到存储过程")));
        QVERIFY(!m_conn->open(QStringLiteral("my@sql@% exec V_card_gl"), &r));
        QVERIFY(m_conn->lastError().contains(QStringLiteral("找不到存储过程")));
        // A view that does not exist fails naming it; the listed ones exist.
        QVERIFY(!m_conn->open(QStringLiteral("my@sql@% select * from v_jxc_none"), &r));
        QVERIFY(m_conn->lastError().contains(QStringLiteral("v_jxc_none")));
        QVERIFY(m_conn->open(QStringLiteral("my@sql@% select * from v_jxc_pdd"), &r));
    }

private:
    ServerFixture m_server;
    std::unique_ptr<RemoteConnection> m_conn;
};

QTEST_MAIN(TestProcedures)
#include "test_procedures.moc"
