// What the server enforces on the operator it believes: a rightless operator reads no digest,
// moves no balance, touches no money row, grants himself nothing and changes no schema, while
// the same statements pass where the right is held; passwords are checked by procedures
// answering 1 or 0; a procedure books work only for the operator logged in; a connection keeps
// its operator; failed logins are slowed.
#include <QtTest>

#include <QCborArray>

#include "common/password.h"
#include "server/loginthrottle.h"
#include "tests/support/serverfixture.h"

using common::RemoteConnection;
using testsupport::QueryValue;
using testsupport::ServerFixture;

namespace {

// Computed once at load. kVictimDigest seeds victim's row and is used to restore it and to guess
// it in a condition; kCardDigest seeds card C1.
const QString kVictimDigest = common::PasswordDigest(QStringLiteral("old"));
// The digest of card C1's password, 8899, which the card password rows check against.
const QString kCardDigest = common::PasswordDigest(QStringLiteral("8899"));

}  // namespace

// One server is shared by admin and three operators, each with a connection of its own in m_as.
// Every test runs against that shared data, and rows that change it carry their own undo.
class TestSecurity : public QObject {
    Q_OBJECT
private slots:
    // The operators' rows are inserted through admin before their connections are opened, because
    // logging in needs them. nobody alone has a password, "pw".
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
        m_admin = m_server.connect();
        QVERIFY(m_admin);
        // nobody: an operator without any right; staffer and setter hold the staff page and a
        // parameter page of the settings window.
        sql(QStringLiteral("insert into s_czy (bh, mch, gsbh, flag, mm) values ('nobody', '无权限', '001', 1, '%1'), "
                           "('staffer', '人事', '001', 1, ''), ('setter', '设置', '001', 1, ''), "
                           "('victim', '店长', '001', 1, '%2')")
                .arg(common::PasswordDigest(QStringLiteral("pw")), kVictimDigest));
        // staffer and setter each get one right. nobody's single row names neither of the rights
        // the tables below allow.
        sql("insert into s_czy_qx (bh, mch) values ('staffer', '用户设置'), ('setter', '其它设置'), "
            "('nobody', '消费结帐')");
        sql("insert into s_card_type (mch, zhl, jf, jfje) values ('普通', 1, 0, 0)");
        // Two cards of the same holder: C1 has a password digest and C2 has none. The password
        // procedure rows use both cases.
        sql(QStringLiteral("insert into s_card (bh, xxbh, mch, type, state, ye, dzye, jf, ljjf, mm) values "
                           "('C1', 'H1', '张三', '普通', '启用', 0, 0, 0, 0, '%1'), "
                           "('C2', 'H1', '张三', '普通', '启用', 0, 0, 0, 0, '')")
                .arg(kCardDigest));
        sql("insert into s_goods (bh, mch, dw, dj) values ('G1', '洗发', '次', 50)");
        // Recharge, package and sale rows are there so the refused updates and deletes have
        // something to leave unchanged.
        sql("insert into t_chzh (bh, je, fkfsh, zhdje, bl, rq, plflag) values ('C1', 100, '现金', 100, 1, getdate(), 0)");
        sql("insert into t_chzh (bh, je, fkfsh, zhdje, bl, rq, plflag) values ('C2', 50, '现金', 50, 1, getdate(), 0)");
        sql("insert into t_spxc_mx (id, bh, spbh, mch, dj, sl, je, fkfsh) values (1, 'C1', 'G1', '洗发', 0, 5, 0, '现金')");
        sql("insert into t_sale_hz (dh, cardbh, xxrq, ysje, xj) values ('D1', '', getdate(), 10, 10)");
        // code == QByteArray("nobody") compares the contents of the text, so only nobody logs in
        // with "pw".
        for (const char* code : {"nobody", "staffer", "setter"})
            m_as[QString::fromLatin1(code)] = m_server.connect(QString::fromLatin1(code),
                                                               code == QByteArray("nobody") ? QStringLiteral("pw") : QString());
        // Every operator's connection must exist; the code names which one failed to log in.
        for (const auto& [code, c] : m_as) QVERIFY2(c, qPrintable(code));
    }

    // Qt runs this after every test function, each data row included.
    void cleanup() { VERIFY_LEDGER_CLEAN(*m_admin); }

    // Each statement, run by every operator: refused with the data unchanged for those not
    // named in `allowed`, done for those named (in the order nobody, staffer, setter, admin).
    void protectedData_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("probe");    // a query whose answer a refusal leaves as it was
        QTest::addColumn<QString>("allowed");  // operators for whom it is done
        QTest::addColumn<QString>("undo");     // run by admin after the row
        QTest::newRow("set a card's balance") << "update s_card set ye=1000 where bh='C1'"
                                              << "select ye from s_card where bh='C1'"
                                              << ""
                                              << "";
        // The three columns are concatenated into one value, so a change to any of them shows in
        // the probe.
        QTest::newRow("set the wallet, points and their sum at once")
            << "update s_card set dzye=5, jf=5, ljjf=5 where bh='C1'"
            << "select dzye || jf || ljjf from s_card where bh='C1'"
            << ""
            << "";
        QTest::newRow("set an opening balance") << "update s_card set qcye=1000 where bh='C1'"
                                                << "select qcye from s_card where bh='C1'"
                                                << ""
                                                << "";
        QTest::newRow("upsert a balance") << "insert into s_card (bh, state) values ('C1', '启用') "
                                             "on conflict (bh) do update set ye=999"
                                          << "select ye from s_card where bh='C1'"
                                          << ""
                                          << "";
        // The probe joins the balance and the number of C1 rows, so either a new figure or a
        // second row would show.
        QTest::newRow("replace a card with other figures")
            << "insert or replace into s_card (bh, state, ye, qcye) values ('C1', '启用', 99999, 99999)"
            << "select ye || '|' || count(*) from s_card where bh='C1'"
            << ""
            << "";
        // The statement starts with WITH, not with the verb, and must still be refused.
        QTest::newRow("replace a card after a WITH clause")
            << "with x(v) as (select 1) replace into s_card (bh, state) select 'C1', '启用' from x"
            << "select ye from s_card where bh='C1'"
            << ""
            << "";
        QTest::newRow("add package uses") << "update t_spxc set sl=50 where bh='C1'"
                                          << "select sl from t_spxc where bh='C1'"
                                          << ""
                                          << "";
        QTest::newRow("clear reservations") << "update t_spxc set tmpsl=0"
                                            << "select count(*) from t_spxc"
                                            << ""
                                            << "";
        QTest::newRow("plant a package balance") << "insert into t_spxc (bh, spbh, sl) values ('C2', 'G1', 9)"
                                                 << "select count(*) from t_spxc where bh='C2'"
                                                 << ""
                                                 << "";
        QTest::newRow("withdraw cash from a card by its row")
            << "insert into T_Card_qxj (bh, je, czy) values ('C2', 10, 'admin')"
            << "select ye from s_card where bh='C2'"
            << "admin"
            << "";
        QTest::newRow("withdraw cash by its procedure in admin's name")
            << "exec p_card_qxj 'C2',10,'admin','001'"
            << "select ye from s_card where bh='C2'"
            << "admin"
            << "";
        QTest::newRow("rewrite a recharge") << "update t_chzh set zhdje=1000 where bh='C1'"
                                            << "select zhdje from t_chzh where bh='C1'"
                                            << ""
                                            << "";
        QTest::newRow("delete a recharge") << "delete from t_chzh"
                                           << "select count(*) from t_chzh"
                                           << ""
                                           << "";
        QTest::newRow("rewrite a sale") << "update t_sale_hz set xj=0 where dh='D1'"
                                        << "select xj from t_sale_hz where dh='D1'"
                                        << ""
                                        << "";
        QTest::newRow("delete a sale") << "delete from t_sale_hz where dh='D1'"
                                       << "select count(*) from t_sale_hz"
                                       << ""
                                       << "";
        QTest::newRow("delete package purchases") << "delete from t_spxc_mx"
                                                  << "select count(*) from t_spxc_mx"
                                                  << ""
                                                  << "";
        // The one sale column any operator may set, unlike xj in "rewrite a sale".
        QTest::newRow("name the reprinting operator") << "update t_sale_hz set cdczy='某人' where dh='D1'"
                                                      << "select cdczy from t_sale_hz where dh='D1'"
                                                      << "nobody staffer setter admin"
                                                      << "";
        // The undo removes the granted row, so nobody is rightless again for the rows that follow.
        QTest::newRow("grant oneself a right") << "insert or ignore into s_czy_qx (bh, mch) values ('nobody', '用户设置')"
                                               << "select count(*) from s_czy_qx where bh='nobody'"
                                               << "staffer admin"
                                               << "delete from s_czy_qx where bh='nobody' and mch='用户设置'";
        QTest::newRow("take a right away") << "delete from s_czy_qx where bh='setter'"
                                           << "select count(*) from s_czy_qx where bh='setter'"
                                           << "staffer admin"
                                           << "insert into s_czy_qx (bh, mch) values ('setter', '其它设置')";
        // The probe checks the old password through its procedure: as long as the change is
        // refused, it keeps answering 1.
        QTest::newRow("change another operator's password")
            << "update s_czy set mm='" + common::PasswordDigest(QStringLiteral("new")) + "' where bh='victim'"
            << "exec p_czy_mm 'victim','old'"
            << "staffer admin"
            << "update s_czy set mm='" + kVictimDigest + "' where bh='victim'";
        QTest::newRow("make oneself an operator of another branch") << "update s_czy set gsbh='002' where bh='nobody'"
                                                                    << "select gsbh from s_czy where bh='nobody'"
                                                                    << "staffer admin"
                                                                    << "update s_czy set gsbh='001' where bh='nobody'";
        QTest::newRow("set a parameter") << "update s_system_param set paramvalue='某店' where sn=37"
                                         << "select paramvalue from s_system_param where sn=37"
                                         << "setter admin"
                                         << "";
        QTest::newRow("set a parameter by its procedure") << "exec p_system_param '另一店',37,'单位名称'"
                                                          << "select paramvalue from s_system_param where sn=37"
                                                          << "setter admin"
                                                          << "";
        QTest::newRow("plant a search gram") << "insert into t_search_card (gram, bh) values ('zz', 'C1')"
                                             << "select count(*) from t_search_card"
                                             << ""
                                             << "";
        QTest::newRow("forge the leave log") << "insert into t_card_ysjl (bh, rq, sl, flag) values ('C1', '2026-01-01', 9, '请假')"
                                             << "select count(*) from t_card_ysjl"
                                             << ""
                                             << "";
        // An empty `allowed` refuses schema changes to admin too.
        QTest::newRow("drop a table") << "drop table t_chzh"
                                      << "select count(*) from t_chzh"
                                      << ""
                                      << "";
        QTest::newRow("add a column") << "alter table s_card add column x int"
                                      << "select count(*) from pragma_table_info('s_card')"
                                      << ""
                                      << "";
        QTest::newRow("plant a trigger")
            << "create trigger tr_x after insert on t_jjf begin update s_card set ye=ye+1000 where bh=new.bh; end"
            << "select count(*) from sqlite_master where type='trigger'"
            << ""
            << "";
        QTest::newRow("plant a temporary trigger")
            << "create temp trigger tr_x after insert on t_sale_hz begin update s_card set ye=ye+1000; end"
            << "select count(*) from sqlite_temp_master"
            << ""
            << "";
        QTest::newRow("shadow a table with a temporary one") << "create temp table s_card (bh, ye)"
                                                             << "select count(*) from s_card"
                                                             << ""
                                                             << "";
        // A temporary table under a name of its own is allowed for everyone, unlike the one that
        // shadows s_card.
        QTest::newRow("a temporary table of its own") << "create temp table work_list (bh varchar(20)); insert into work_list values (1)"
                                                      << "select 1"
                                                      << "nobody staffer setter admin"
                                                      << "";
        // The file this would write is checked for at the end of every protectedData row.
        QTest::newRow("copy the database to a file")
            << "vacuum into '" + m_server.folder() + "/stolen.db'"
            << "select 1"
            << ""
            << "";
        QTest::newRow("attach another database") << "attach database '" + m_server.folder() + "/other.db' as other"
                                                 << "select 1"
                                                 << ""
                                                 << "";
    }
    // Operators are tried in the fixed order nobody, staffer, setter, admin, each on the state the
    // one before left.
    void protectedData()
    {
        QFETCH(QString, statement);
        QFETCH(QString, probe);
        QFETCH(QString, allowed);
        QFETCH(QString, undo);
        // SkipEmptyParts turns "" into an empty list, so the statement must be refused for all
        // four.
        const QStringList allowedFor = allowed.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString& code : {QStringLiteral("nobody"), QStringLiteral("staffer"), QStringLiteral("setter"),
                                    QStringLiteral("admin")}) {
            RemoteConnection& c = code == QLatin1String("admin") ? *m_admin : *m_as.at(code);
            // The probe is read just before each attempt, so a change made by an earlier allowed
            // operator is not blamed on a later one.
            const QString before = QueryValue(*m_admin, probe);
            const bool done = c.execute(QStringLiteral("my@sql@% ") + statement);
            if (allowedFor.contains(code)) {
                QVERIFY2(done, qPrintable(code + QStringLiteral(": ") + c.lastError()));
            } else {
                QVERIFY2(!done, qPrintable(code + QStringLiteral(" was let through")));
                QVERIFY2(!c.lastError().isEmpty(), qPrintable(code));
                // A refusal must leave the probe's answer exactly as it was.
                QCOMPARE(QueryValue(*m_admin, probe), before);
            }
        }
        // The undo runs once, after all four operators, and restores what the allowed ones
        // changed.
        if (!undo.isEmpty()) sql(undo);
        // This is checked after every row, not only the vacuum one.
        QVERIFY(!QFile::exists(m_server.folder() + QStringLiteral("/stolen.db")));
    }

    // A refusal names what was refused, in Chinese.
    void refusalsSayWhy_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("words");
        QTest::newRow("balance") << "update s_card set ye=1 where bh='C1'"
                                 << "不能直接修改余额 s_card.ye";
        QTest::newRow("money row") << "delete from t_chzh"
                                   << "不能删除";
        QTest::newRow("right") << "insert into s_czy_qx (bh, mch) values ('nobody', '用户设置')"
                               << "用户设置";
        QTest::newRow("schema") << "create table x (a)"
                                << "数据库结构";
        QTest::newRow("procedure right") << "exec p_system_param '0',18,'x'"
                                         << "其它设置";
    }
    // Each statement is run as nobody. The error must contain the row's words, for example 不能删除
    // for a deleted recharge.
    void refusalsSayWhy()
    {
        QFETCH(QString, statement);
        QFETCH(QString, words);
        RemoteConnection& c = *m_as.at(QStringLiteral("nobody"));
        QVERIFY(!c.execute(QStringLiteral("my@sql@% ") + statement));
        QVERIFY2(c.lastError().contains(words), qPrintable(c.lastError()));
    }

    // Digests read as NULL for everyone, admin included, through tables, views and conditions;
    // the rest of the row reads as before.
    void digestsAreNeverRead_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("answer");
        QTest::newRow("operator digest") << "select ifnull(mm, 'NULL') from s_czy where bh='victim'"
                                         << "NULL";
        QTest::newRow("through the staff view") << "select ifnull(mm, 'NULL') || mch from v_s_czy where bh='victim'"
                                                << "NULL店长";
        QTest::newRow("card digest") << "select ifnull(mm, 'NULL') || bh from s_card where bh='C1'"
                                     << "NULLC1";
        QTest::newRow("through the card list view") << "select ifnull(mm, 'NULL') from V_card_gl where bh='C1'"
                                                    << "NULL";
        // Comparing with victim's real digest finds 0 rows, so conditions see NULL too, not only
        // the selected columns.
        QTest::newRow("guessed in a condition") << "select count(*) from s_czy where mm='" + kVictimDigest + "'"
                                                << "0";
        // C1 has a digest, yet a count of 0 shows that even its length cannot be told.
        QTest::newRow("by its length") << "select count(*) from s_card where length(mm) > 0"
                                       << "0";
        QTest::newRow("copied into a temporary table")
            << "select ifnull((select mm from s_czy where bh='victim'), 'NULL')"
            << "NULL";
    }
    // Each query is run as nobody and as admin, so not even admin can read a digest.
    void digestsAreNeverRead()
    {
        QFETCH(QString, query);
        QFETCH(QString, answer);
        QCOMPARE(QueryValue(*m_as.at(QStringLiteral("nobody")), query), answer);
        QCOMPARE(QueryValue(*m_admin, query), answer);
    }

    // The password procedures answer 1 or 0 and never more.
    void passwordProcedures_data()
    {
        // Surrounding blanks do not count (' old ' gives 1) but letter case does ('olD' gives 0).
        // An operator without a password passes with anything, unless a third argument of 1 asks
        // for a signer with one. Unknown operators and cards give 0.
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("answer");
        QTest::newRow("operator, right") << "exec p_czy_mm 'victim','old'"
                                         << "1";
        QTest::newRow("operator, right with blanks") << "exec p_czy_mm 'victim',' old '"
                                                     << "1";
        QTest::newRow("operator, wrong") << "exec p_czy_mm 'victim','olD'"
                                         << "0";
        QTest::newRow("operator, empty") << "exec p_czy_mm 'victim',''"
                                         << "0";
        QTest::newRow("operator without password, anything") << "exec p_czy_mm 'staffer','x'"
                                                              << "1";
        QTest::newRow("operator without password, empty") << "exec p_czy_mm 'staffer',''"
                                                          << "1";
        QTest::newRow("signer must have a password") << "exec p_czy_mm 'staffer','',1"
                                                     << "0";
        QTest::newRow("signer with a password") << "exec p_czy_mm 'victim','old',1"
                                                << "1";
        QTest::newRow("unknown operator") << "exec p_czy_mm 'zz',''"
                                          << "0";
        QTest::newRow("card, right") << "exec p_card_mm 'C1','8899'"
                                     << "1";
        QTest::newRow("card, wrong") << "exec p_card_mm 'C1','8898'"
                                     << "0";
        QTest::newRow("card, empty") << "exec p_card_mm 'C1',''"
                                     << "0";
        QTest::newRow("card without password") << "exec p_card_mm 'C2',''"
                                               << "1";
        QTest::newRow("unknown card") << "exec p_card_mm 'C9',''"
                                      << "0";
    }
    void passwordProcedures()
    {
        QFETCH(QString, call);
        QFETCH(QString, answer);
        // They are called as nobody, so checking a password needs no right.
        QCOMPARE(QueryValue(*m_as.at(QStringLiteral("nobody")), call), answer);
    }

    // The own password changes for the operator logged in only, after the old one.
    void ownPasswordChange()
    {
        // This connection is logged in as victim itself, with the current password "old".
        auto victim = m_server.connect(QStringLiteral("victim"), QStringLiteral("old"));
        QVERIFY(victim);
        // A wrong old password answers 0, and the next line shows "old" still works.
        QCOMPARE(QueryValue(*victim, QStringLiteral("exec p_czy_xgmm 'wrong','new'")), QStringLiteral("0"));
        QCOMPARE(QueryValue(*m_admin, QStringLiteral("exec p_czy_mm 'victim','old'")), QStringLiteral("1"));
        // The new password is given with blanks and afterwards checks as "new", so the blanks do
        // not count when it is stored.
        QCOMPARE(QueryValue(*victim, QStringLiteral("exec p_czy_xgmm 'old',' new '")), QStringLiteral("1"));
        QCOMPARE(QueryValue(*m_admin, QStringLiteral("exec p_czy_mm 'victim','new'")), QStringLiteral("1"));
        QCOMPARE(QueryValue(*m_admin, QStringLiteral("exec p_czy_mm 'victim','old'")), QStringLiteral("0"));
        // Restores victim's digest so later tests find "old" again.
        sql(QStringLiteral("update s_czy set mm='%1' where bh='victim'").arg(kVictimDigest));
    }

    // Work is booked for the operator logged in: another operator's code is refused.
    void proceduresBookForTheSessionOperator_data()
    {
        // Each call names victim as the operator while it is run on nobody's connection.
        QTest::addColumn<QString>("call");
        QTest::newRow("pending line") << "exec p_sale_tmp_add 'victim',0,'','','','','001','G1','洗发',50,1,1,50,0,'','',''";
        QTest::newRow("void pending lines") << "exec p_sale_tmp_void 'victim',0";
        QTest::newRow("posting") << "exec p_save_jzh 'victim','001',50,0,0,0,0,0,0,50,0,0,0.00,'','','','','','',0,'',0";
        QTest::newRow("gift exchange") << "exec p_save_th_lp '001','C1','victim','','','',0,0";
        QTest::newRow("handover") << "exec p_save_jbgl 'victim','001','','','','','','','','',0,0,'','pc',0";
    }
    void proceduresBookForTheSessionOperator()
    {
        QFETCH(QString, call);
        RemoteConnection& nobody = *m_as.at(QStringLiteral("nobody"));
        QVERIFY(!nobody.execute(QStringLiteral("my@sql@% ") + call));
        QVERIFY2(nobody.lastError().contains(QStringLiteral("不是本连接登录的操作员")), qPrintable(nobody.lastError()));
        // No pending sale line may be left behind by a refused call.
        QCOMPARE(QueryValue(*m_admin, QStringLiteral("select count(*) from t_sale_mx_tmp")), QStringLiteral("0"));
    }

    // The rightless cashier's own counter work still goes through.
    void cashierBooksHisOwnSale()
    {
        RemoteConnection& nobody = *m_as.at(QStringLiteral("nobody"));
        // The same pending-line call naming nobody answers 1 and needs no right.
        QCOMPARE(QueryValue(nobody, QStringLiteral("exec p_sale_tmp_add 'nobody',0,'','','','','001','G1','洗发',50,1,1,"
                                                   "50,0,'','',''")),
                 QStringLiteral("1"));
        // The posting answers with the new document number, used below to find its sale row.
        const QString dh = QueryValue(
            nobody, QStringLiteral("exec p_save_jzh 'nobody','001',50,0,0,0,0,0,0,50,0,0,0.00,'','','','','','',0,'',0"));
        // The number must begin with '001', matching the code passed in the call.
        QVERIFY2(dh.startsWith(QStringLiteral("001")), qPrintable(dh));
        // The posted sale row records nobody as its operator.
        QCOMPARE(QueryValue(*m_admin, QStringLiteral("select czy from t_sale_hz where dh='%1'").arg(dh)),
                 QStringLiteral("nobody"));
    }

    // A data set's changes go through the same rules as a command text.
    void applyUpdatesKeepsTheRules_data()
    {
        // A change gives its kind and the old and new row values in the order of the query's
        // fields; a missing side is left out.
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QCborArray>("oldRow");
        QTest::addColumn<QCborArray>("newRow");
        QTest::addColumn<QString>("words");
        QTest::newRow("a balance") << "select bh, ye from s_card where bh='C1'"
                                   << "modify" << QCborArray{QStringLiteral("C1"), 100} << QCborArray{QStringLiteral("C1"), 5000}
                                   << "余额";
        QTest::newRow("the file only admin uploads") << "select mch, bh from s_newrj"
                                                     << "insert" << QCborArray{} << QCborArray{QStringLiteral("x.bin"), QByteArray("x")}
                                                     << "admin";
        QTest::newRow("an operator without the right") << "select bh, mch from s_czy where bh='staffer'"
                                                       << "delete" << QCborArray{QStringLiteral("staffer"), QStringLiteral("人事")}
                                                       << QCborArray{} << "用户设置";
    }
    void applyUpdatesKeepsTheRules()
    {
        QFETCH(QString, query);
        QFETCH(QString, kind);
        QFETCH(QCborArray, oldRow);
        QFETCH(QCborArray, newRow);
        QFETCH(QString, words);
        RemoteConnection& nobody = *m_as.at(QStringLiteral("nobody"));
        // One text made of three figures: card count and highest balance, upload rows, and
        // operator rows. A refused change must leave all three as they were.
        const QString before = QueryValue(*m_admin, QStringLiteral("select count(*) || '/' || ifnull(max(ye), 0) from s_card")) +
                               QueryValue(*m_admin, QStringLiteral("select count(*) from s_newrj")) +
                               QueryValue(*m_admin, QStringLiteral("select count(*) from s_czy"));
        QCborMap r;
        // The query is opened as nobody only to learn its field names, which apply takes together
        // with the changes.
        QVERIFY(nobody.open(QStringLiteral("my@sql@% ") + query, &r));
        QCborArray fields;
        for (const QCborValue& f : r.value(QLatin1String("fields")).toArray())
            fields << f.toMap().value(QLatin1String("name")).toString();
        QCborMap change;
        change[QLatin1String("kind")] = kind;
        // An insert has no old row and a delete no new one, so those keys are left out.
        if (!oldRow.isEmpty()) change[QLatin1String("old")] = oldRow;
        if (!newRow.isEmpty()) change[QLatin1String("new")] = newRow;
        // Every row's change must be refused, with the refusal naming its reason.
        QVERIFY(!nobody.apply(fields, QCborArray{change}));
        QVERIFY2(nobody.lastError().contains(words), qPrintable(nobody.lastError()));
        QCOMPARE(QueryValue(*m_admin, QStringLiteral("select count(*) || '/' || ifnull(max(ye), 0) from s_card")) +
                     QueryValue(*m_admin, QStringLiteral("select count(*) from s_newrj")) +
                     QueryValue(*m_admin, QStringLiteral("select count(*) from s_czy")),
                 before);
    }

    // One connection, one operator: logging in again as someone else is refused.
    void aConnectionKeepsItsOperator()
    {
        auto c = m_server.connect(QStringLiteral("nobody"), QStringLiteral("pw"));
        QVERIFY(c);
        // Logging in again on nobody's connection under a different code fails.
        QCOMPARE(c->login(QStringLiteral("admin"), QString()), common::LoginOutcome::Failed);
        QVERIFY2(c->lastError().contains(QStringLiteral("不能换成其他用户")), qPrintable(c->lastError()));
        // The connection still has only nobody's rights, so the grant is refused.
        QVERIFY(!c->execute(QStringLiteral("my@sql@% insert into s_czy_qx (bh, mch) values ('nobody', '用户设置')")));
        // Logging in again as the same operator with the same password is accepted.
        QCOMPARE(c->login(QStringLiteral("nobody"), QStringLiteral("pw")), common::LoginOutcome::Ok);
    }

    // Throttling on a fake clock: five failures are free, then the wait grows and is capped; a
    // success clears the operator's count; the address counts across codes.
    void throttleDelaysGrow()
    {
        qint64 now = 0;
        // The clock reads milliseconds, so each step of now below is written as seconds × 1000. In
        // the assertions the three figures act as the failures that cost nothing, the first wait
        // and the upper limit.
        server::LoginThrottle t({5, 30, 100}, [&] { return now; });
        // Four failures leave the wait at 0; the fifth, below, brings it to 30.
        for (int i = 0; i < 4; ++i) t.failed(QStringLiteral("u"), QStringLiteral("a"));
        QCOMPARE(t.waitSeconds(QStringLiteral("u"), QStringLiteral("a")), 0);
        t.failed(QStringLiteral("u"), QStringLiteral("a"));
        QCOMPARE(t.waitSeconds(QStringLiteral("u"), QStringLiteral("a")), 30);
        QCOMPARE(t.waitSeconds(QStringLiteral("u"), QStringLiteral("b")), 30);  // the code, from anywhere
        QCOMPARE(t.waitSeconds(QStringLiteral("v"), QStringLiteral("a")), 30);  // the address, for any code
        QCOMPARE(t.waitSeconds(QStringLiteral("v"), QStringLiteral("b")), 0);
        now += 30000;
        // Once 30 s have passed there is no wait. The next failure doubles the wait to 60.
        QCOMPARE(t.waitSeconds(QStringLiteral("u"), QStringLiteral("a")), 0);
        t.failed(QStringLiteral("u"), QStringLiteral("a"));
        QCOMPARE(t.waitSeconds(QStringLiteral("u"), QStringLiteral("a")), 60);
        now += 60000;
        t.failed(QStringLiteral("u"), QStringLiteral("a"));
        // The next doubling would be 120, which is held to 100.
        QCOMPARE(t.waitSeconds(QStringLiteral("u"), QStringLiteral("a")), 100);  // capped
        now += 100000;
        // Success is recorded for the code alone. A later failure from a new address c is that
        // address's first and u's first after the reset, so the wait is 0.
        t.succeeded(QStringLiteral("u"));
        t.failed(QStringLiteral("u"), QStringLiteral("c"));
        QCOMPARE(t.waitSeconds(QStringLiteral("u"), QStringLiteral("c")), 0);  // the count started again
    }

    // Through the server: the sixth login after five failures is refused at once, also with the
    // right password, and the log names who tried from where but never the password typed.
    void serverSlowsFailedLogins()
    {
        ServerFixture server;
        // LoginDelay is set before start, on a server of its own, so m_server's throttle stays
        // untouched.
        server.setConfigValue(QStringLiteral("LoginDelay"), QStringLiteral("600"));
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        auto admin = server.connect();
        QVERIFY(admin);
        QVERIFY(admin->execute(QStringLiteral("my@sql@% insert into s_czy (bh, mch, mm) values ('t1', 't', '%1')")
                                   .arg(common::PasswordDigest(QStringLiteral("secret")))));
        RemoteConnection c;
        // A plain connection, so each login below is made and checked one by one.
        QVERIFY(c.connectTo(QStringLiteral("127.0.0.1"), server.port()));
        for (int i = 0; i < 5; ++i)
            QCOMPARE(c.login(QStringLiteral("t1"), QStringLiteral("guess-%1").arg(i)), common::LoginOutcome::BadPassword);
        // After five wrong passwords, even the right one is refused.
        QCOMPARE(c.login(QStringLiteral("t1"), QStringLiteral("secret")), common::LoginOutcome::Failed);
        QVERIFY2(c.lastError().contains(QStringLiteral("登录失败次数过多")), qPrintable(c.lastError()));
        QString log;
        // The server writes its log as it goes, so the check retries for up to 10 s.
        QTRY_VERIFY_WITH_TIMEOUT((log = server.output()).contains(QStringLiteral("登录暂缓：用户编号 t1")), 10000);
        QVERIFY2(log.contains(QStringLiteral("登录失败：密码错误，用户编号 t1，地址 127.0.0.1")), qPrintable(log));
        // The log must not contain the wrong guesses or the real password.
        QVERIFY(!log.contains(QStringLiteral("guess-")));
        QVERIFY(!log.contains(QStringLiteral("secret")));
        // A card password checked by its procedure is slowed the same way, per card.
        QVERIFY(admin->execute(QStringLiteral("my@sql@% insert into s_card (bh, state, mm) values ('K1', '启用', '%1'), "
                                              "('K2', '启用', '%1')")
                                   .arg(common::PasswordDigest(QStringLiteral("2468")))));
        // Five wrong card passwords for K1 each answer 0.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(QueryValue(*admin, QStringLiteral("exec p_card_mm 'K1','%1'").arg(1000 + i)), QStringLiteral("0"));
        // Then even the right password answers 0 as a query, while execute fails with an error
        // saying too many wrong passwords.
        QCOMPARE(QueryValue(*admin, QStringLiteral("exec p_card_mm 'K1','2468'")), QStringLiteral("0"));
        QVERIFY(!admin->execute(QStringLiteral("my@sql@% exec p_card_mm 'K1','2468'")));
        QVERIFY2(admin->lastError().contains(QStringLiteral("密码错误次数过多")), qPrintable(admin->lastError()));
        // K2 has the same password but no failures, so it still answers 1: the limit is kept per
        // card.
        QCOMPARE(QueryValue(*admin, QStringLiteral("exec p_card_mm 'K2','2468'")), QStringLiteral("1"));
    }

private:
    // Runs text as admin. A failed check records the failure and returns from this helper only, so
    // the caller goes on to its next line.
    void sql(const QString& text) { QVERIFY2(m_admin->execute(QStringLiteral("my@sql@% ") + text), qPrintable(m_admin->lastError())); }
    void sql(const char* text) { sql(QString::fromUtf8(text)); }

    ServerFixture m_server;
    std::unique_ptr<RemoteConnection> m_admin;
    // The three operators' connections, keyed by operator code; admin's is m_admin.
    std::map<QString, std::unique_ptr<RemoteConnection>> m_as;
};

QTEST_MAIN(TestSecurity)
#include "test_security.moc"
