// The data tools: the spreadsheet import, data management, the backup window and the shared
// file, against a real server, driven with keys and clicks as an operator holding that right.
#include <QtTest>

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "client/core/datagrid.h"
#include "client/core/sysinfo.h"
#include "client/core/windowregistry.h"
#include "client/members/tform_hyxx.h"
#include "client/reports/datatools.h"
#include "client/reports/datatoolwindows.h"
#include "client/reports/tform_back.h"
#include "client/reports/tform_data_gl.h"
#include "client/reports/tform_dr_data.h"
#include "client/reports/tfrm_downloads.h"
#include "common/dialogs.h"
#include "tests/support/clientfixture.h"
#include "tests/support/modaldriver.h"
#include "tests/support/workbookfiles.h"

using namespace client;
using common::DialogRecorder;

using Rows = QList<QStringList>;

// m_client starts one server for the whole test case and holds the sessions the slots log in with.
// m_dir holds the generated sheets and the transfer files.
class TestDataTools : public QObject {
    Q_OBJECT

    testsupport::ClientFixture m_client;
    QTemporaryDir m_dir;

    bool sql(const QString& text) { return m_client.sql(text); }
    QString value(const QString& text) { return m_client.value(text); }
    QString backDir() { return m_client.server().folder() + QStringLiteral("/back"); }
    // Counts only the *.bak files in the server's back folder, the number the backup checks
    // compare before and after.
    int backups() { return int(QDir(backDir()).entryList({QStringLiteral("*.bak")}, QDir::Files).size()); }

    // Makes the server's backups fail: its back folder becomes a file.
    void breakBackups(bool broken)
    {
        // Moves the back folder aside to ".keep" and creates an empty file under the folder's
        // name; passing false removes that file and moves the folder back. Calls must come in
        // pairs, true first. Every caller restores the folder before its checks, so a failing
        // check cannot leave backups broken for later tests.
        const QString keep = backDir() + QStringLiteral(".keep");
        if (broken) {
            QVERIFY(QDir().rename(backDir(), keep));
            QFile f(backDir());
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else {
            QVERIFY(QFile::remove(backDir()));
            QVERIFY(QDir().rename(keep, backDir()));
        }
    }

    // Types `text` into an edit as the operator would.
    static void type(QLineEdit* edit, const QString& text)
    {
        edit->clear();
        // Characters beyond ASCII arrive as key events carrying their text, as an input method
        // sends them.
        for (const QChar c : text) {
            // ASCII goes through keyClick. Any other character goes as a Key_unknown click
            // carrying the character as its text.
            if (c.unicode() < 0x80)
                QTest::keyClick(edit, c.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }

    // Ticks or unticks a box with the space bar.
    static void tick(QCheckBox* box) { QTest::keyClick(box, Qt::Key_Space); }

    // Writes the header as the first row, followed by the data rows, after removing any earlier
    // file of that name. On a write failure it returns an empty path, which the import then
    // receives as its file name.
    QString sheet(const QString& name, const QStringList& header, const Rows& rows)
    {
        const QString path = m_dir.filePath(name);
        QFile::remove(path);
        if (!testsupport::WriteXlsx(path, Rows{header} + rows)) return {};
        return path;
    }

    // The import window over `fields`: the file typed, the box ticked or not, F2.
    void runImport(const QString& table, const QStringList& fields, const QString& path, bool reimport)
    {
        // The window gets the table and the field list from its constructor and is destroyed at
        // the end of this function. The check on the box guards against a tick that did not take,
        // which would silently run the wrong kind of import.
        TForm_dr_data w(table, fields);
        w.show();
        type(w.fileEdit(), path);
        if (reimport) tick(w.reimportBox());
        QCOMPARE(w.reimportBox()->isChecked(), reimport);
        QTest::keyClick(&w, Qt::Key_F2);
    }

private slots:
    void initTestCase()
    {
        QString error;
        // Runs once for the whole class: it starts the server and client and registers the data
        // tool windows that entriesOpenWindows looks up.
        QVERIFY2(m_client.start(&error), qPrintable(error));
        QVERIFY(m_dir.isValid());
        RegisterDataToolWindows();
        // m1 belongs to company 002 and the others to 001. Each operator gets exactly the rights
        // its tests need, so the refusal tests can rely on the rights an operator lacks.
        QVERIFY(
            sql("insert into s_czy (bh, mch, gsbh, flag, mm) values ('m1', '档案员', '002', 1, ''), "
                "('c1', '卡管员', '001', 1, ''), ('d1', '经理', '001', 1, ''), ('f1', '前台', '001', 1, '')"));
        QVERIFY(
            sql("insert into s_czy_qx (bh, mch) values ('m1', '会员档案'), ('c1', '会  员  卡'), "
                "('d1', '数据管理'), ('f1', '下载文件'), ('f1', '上传文件')"));
        QVERIFY(sql("insert into s_card_type (mch, zhl) values ('金卡', 0.9)"));
    }

    void init()
    {
        // Each test starts logged in as admin, with the card data, the members and the shared file
        // table emptied; cleanup then checks that the ledger balances.
        QVERIFY(m_client.logIn(QStringLiteral("admin")));
        QVERIFY(m_client.maintain(testsupport::ClearCardSql() +
                                  QStringLiteral("; delete from s_hy_ren; delete from s_newrj")));
    }

    void cleanup() { VERIFY_LEDGER_CLEAN(m_client.admin()); }

    void entriesOpenWindows()
    {
        for (const char* name : {"数据管理", "上传文件", "下载文件", windownames::kBackup, windownames::kCardImport,
                                 windownames::kMemberImport})
            QVERIFY2(HasWindow(QString::fromUtf8(name)), name);
    }

    // --- Import

    void importMembers_data()
    {
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QString>("refusal");  // empty: every row written
        QTest::addColumn<QStringList>("codes");
        // A name of 30 copies of one character. The import refuses it at the first data row.
        const QString longName(30, QChar(0x5F20));
        // The fifth column maps to no_such_field and is skipped. "33000" is a spreadsheet day
        // number, counted from 1899-12-30 as checked below. The quote in the name must reach the
        // table unchanged.
        QTest::newRow("good, with a date as a day number and a quote")
            << Rows{{"M01", "O'Brien", "男", "1990-05-01", "skipped"}, {"M02", "李四", "", "33000", ""}} << QString()
            << QStringList{"M01", "M02"};
        // The messages count the header as row 1, so the bad second data row is reported as 第3行.
        // No codes are expected, because M01 is not kept either: a refused sheet writes none of
        // its rows.
        QTest::newRow("a bad date in the middle") << Rows{{"M01", "张三", "男", "1990-05-01", ""},
                                                          {"M02", "李四", "女", "1990-13-45", ""},
                                                          {"M03", "王五", "", "", ""}}
                                                  << QString("第3行") << QStringList{};
        QTest::newRow("a name too long") << Rows{{"M01", longName, "", "", ""}} << QString("第2行") << QStringList{};
        QTest::newRow("the same code twice")
            << Rows{{"M01", "张三", "", "", ""}, {"M01", "李四", "", "", ""}} << QString("第3行") << QStringList{};
        // A sheet with only its header raises no message and writes nothing.
        QTest::newRow("second row empty imports nothing") << Rows{} << QString() << QStringList{};
    }
    void importMembers()
    {
        QFETCH(Rows, rows);
        QFETCH(QString, refusal);
        QFETCH(QStringList, codes);
        // OLD exists before every row and is left out of the check, so the check shows only what
        // the import added.
        QVERIFY(sql("insert into s_hy_ren (bh, mch) values ('OLD', '老会员')"));
        // m1 works at company 002, and the gsbh check below expects imported members to take that
        // company.
        QVERIFY(m_client.logIn(QStringLiteral("m1"), QString(), QStringLiteral("002")));
        DialogRecorder recorder;
        const QStringList fields{"bh", "mch", "sex", "birth", "no_such_field"};
        runImport(QStringLiteral("s_hy_ren"), fields,
                  sheet(QStringLiteral("members.xlsx"), {"编号", "姓名", "性别", "生日", "其它"}, rows), false);
        if (refusal.isEmpty()) {
            QVERIFY2(recorder.texts().isEmpty(), qPrintable(recorder.texts().join('\n')));
        } else {
            QVERIFY(recorder.lastText().startsWith(QStringLiteral("导数据失败！")));
            QVERIFY2(recorder.lastText().contains(refusal), qPrintable(recorder.lastText()));
        }
        QCOMPARE(m_client.column(QStringLiteral("select bh from s_hy_ren where bh <> 'OLD' order by bh")), codes);
        if (codes.isEmpty()) return;
        QCOMPARE(value("select mch from s_hy_ren where bh='M01'"), QStringLiteral("O'Brien"));
        QCOMPARE(value("select birth from s_hy_ren where bh='M01'"), QStringLiteral("1990-05-01"));
        QCOMPARE(value("select birth from s_hy_ren where bh='M02'"),
                 QDate(1899, 12, 30).addDays(33000).toString(Qt::ISODate));
        QCOMPARE(value("select gsbh from s_hy_ren where bh='M02'"), QStringLiteral("002"));
        // zjm is not in the sheet; the import fills it, and for M02 with this name it is expected
        // to be "M02LS".
        QCOMPARE(value("select zjm from s_hy_ren where bh='M02'"), QStringLiteral("M02LS"));
    }

    void memberListImportsWithCtrlR()
    {
        QVERIFY(m_client.logIn(QStringLiteral("m1"), QString(), QStringLiteral("002")));
        TForm_hyxx list;
        list.show();
        list.load();
        // The header is built from the fields the list's import uses, so each sheet column lines
        // up with its field. Only bh and mch are filled; the other cells stay empty.
        const QStringList fields = ImportFields(list.grid());
        const int bh = int(fields.indexOf(QStringLiteral("bh"))), mch = int(fields.indexOf(QStringLiteral("mch")));
        QVERIFY(bh >= 0 && mch >= 0);
        QStringList row(fields.size());
        row[bh] = QStringLiteral("M10");
        row[mch] = QStringLiteral("赵六");
        const QString path = sheet(QStringLiteral("list.xlsx"), fields, {row});
        DialogRecorder recorder;
        // Ctrl+R opens the import as a modal dialog. The driver types the path into its file edit
        // and presses F2, and seen() reports the object names of the dialogs it met.
        testsupport::ModalDriver driver(
            [&](QDialog* d) {
                type(d->findChild<QLineEdit*>(QStringLiteral("filename_Edit")), path);
                QTest::keyClick(d, Qt::Key_F2);
            },
            true);
        QTest::keyClick(&list, Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(driver.seen(), QStringList{QStringLiteral("Form_dr_data")});
        QVERIFY2(recorder.texts().isEmpty(), qPrintable(recorder.texts().join('\n')));
        QCOMPARE(value("select mch from s_hy_ren where bh='M10'"), QStringLiteral("赵六"));
        // init emptied s_hy_ren, so a reloaded list holds only M10.
        QCOMPARE(list.grid()->dataSet()->recordCount(), 1);  // the list read again
    }

    // C0 and its charge exist only to show that a reimport removes the cards and empties t_chzh.
    // C1's points were given and then taken back by a sales return, which leaves stock for G1
    // behind.
    void reimportCardsEntersOpeningBalances()
    {
        QVERIFY(sql("insert into s_card (bh, type, state) values ('C0', '金卡', '启用')"));
        QVERIFY(sql("insert into t_chzh (bh, je, fkfsh, zhdje, bl) values ('C0', 50, '现金', 50, 1)"));
        // A card of the number about to be imported, with points a sales return took back and the
        // stock that return brought.
        QVERIFY(sql("insert into s_card (bh, type, state) values ('C1', '金卡', '启用')"));
        QVERIFY(m_client.maintain(
            "insert into t_jjf (bh, jf) values ('C1', 5); insert into t_jxc_xsthd (dh, id, rq, gsbh, bh, sl, cardbh, "
            "jf) "
            "values ('T1', 1, '2026-01-01', '001', 'G1', 2, 'C1', 5); update s_card set jf = 0 where bh = 'C1'; "
            "insert into t_jxc_spye (bh, gsbh, sl) values ('G1', '001', 2)"));
        // The ledger is checked as clean before the import, so an imbalance found in cleanup comes
        // from the reimport.
        VERIFY_LEDGER_CLEAN(m_client.admin());
        const int before = backups();
        QVERIFY(m_client.logIn(QStringLiteral("c1")));
        DialogRecorder recorder;
        // The one queued yes answers the reimport question. Since that question is the only
        // recorded text, the import finished without a message.
        recorder.queueAnswer(true);
        const QStringList fields{"bh", "type", "ye", "jf", "dzye"};
        runImport(QStringLiteral("s_card"), fields,
                  sheet(QStringLiteral("cards.xlsx"), {"卡号", "类型", "余额", "积分", "钱包"},
                        {{"C1", "金卡", "100.5", "20", "0"}, {"C2", "金卡", "0", "", "3"}}),
                  true);
        QCOMPARE(recorder.texts().size(), 1);  // the question only
        QVERIFY(recorder.texts().first().contains(QStringLiteral("确实要重新导入吗")));
        QCOMPARE(m_client.column("select bh from s_card order by bh"), (QStringList{"C1", "C2"}));
        QCOMPARE(m_client.count(QStringLiteral("t_chzh")), 0);
        // The imported ye value becomes the opening balance qcye, and dzye becomes qcdzye. G1's
        // stock of 2 becomes its opening quantity qcsl.
        QCOMPARE(value("select qcye from s_card where bh='C1'").toDouble(), 100.5);
        QCOMPARE(value("select qcdzye from s_card where bh='C2'").toDouble(), 3.0);
        QCOMPARE(value("select qcsl from t_jxc_spye where bh='G1'").toDouble(), 2.0);
        // A reimport takes a backup first, so at least one .bak file exists afterwards.
        QVERIFY(backups() >= std::max(before, 1));
    }

    void importRefusals_data()
    {
        QTest::addColumn<bool>("reimport");
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<bool>("breakBackup");
        QTest::addColumn<QString>("message");
        // 12.345 has three decimals in the second data row, which is sheet row 3. "十元" is not a
        // number. A broken back folder refuses a reimport, and so does a sheet with no rows.
        QTest::newRow("a fraction of a cent")
            << false << Rows{{"C1", "金卡", "1.00"}, {"C2", "金卡", "12.345"}} << false << QString("第3行");
        QTest::newRow("a number that is none") << false << Rows{{"C1", "金卡", "十元"}} << false << QString("第2行");
        QTest::newRow("reimport without a backup") << true << Rows{{"C1", "金卡", "1"}} << true << QString("备份失败");
        QTest::newRow("reimport of an empty sheet") << true << Rows{} << false << QString("导入文件没有数据");
    }
    void importRefusals()
    {
        QFETCH(bool, reimport);
        QFETCH(Rows, rows);
        QFETCH(bool, breakBackup);
        QFETCH(QString, message);
        // Each refusal must leave C0 and its balance of 50 as they were, including a reimport,
        // which would otherwise have cleared them.
        QVERIFY(sql("insert into s_card (bh, type, state) values ('C0', '金卡', '启用')"));
        QVERIFY(sql("insert into t_chzh (bh, je, fkfsh, zhdje, bl) values ('C0', 50, '现金', 50, 1)"));
        QVERIFY(m_client.logIn(QStringLiteral("c1")));
        if (breakBackup) breakBackups(true);
        DialogRecorder recorder;
        runImport(QStringLiteral("s_card"), {"bh", "type", "ye"},
                  sheet(QStringLiteral("bad.xlsx"), {"卡号", "类型", "余额"}, rows), reimport);
        if (breakBackup) breakBackups(false);
        QVERIFY2(recorder.lastText().contains(message), qPrintable(recorder.lastText()));
        QCOMPARE(m_client.column("select bh from s_card"), QStringList{"C0"});
        QCOMPARE(value("select ye from s_card where bh='C0'").toDouble(), 50.0);
    }

    void importNeedsTheListsRight()
    {
        // f1 lacks the member list right that only m1 holds, so the refusal must name that right
        // and no member is written.
        QVERIFY(m_client.logIn(QStringLiteral("f1")));
        DialogRecorder recorder;
        runImport(QStringLiteral("s_hy_ren"), {"bh", "mch"},
                  sheet(QStringLiteral("m.xlsx"), {"编号", "姓名"}, {{"M1", "甲"}}), false);
        QVERIFY2(recorder.lastText().contains(QStringLiteral("会员档案")), qPrintable(recorder.lastText()));
        QCOMPARE(m_client.count(QStringLiteral("s_hy_ren")), 0);
    }

    // --- Data management

    void dataManagementIsAdminsAlone()
    {
        QVERIFY(sql("insert into s_card (bh, type, state) values ('C0', '金卡', '启用')"));
        QVERIFY(sql("insert into t_chzh (bh, je, fkfsh, zhdje, bl) values ('C0', 50, '现金', 50, 1)"));
        // d1 holds the data management right, yet the server still refuses after the question is
        // answered. Its message names admin, and nothing is deleted.
        QVERIFY(m_client.logIn(QStringLiteral("d1")));
        TForm_data_gl w;
        w.show();
        tick(w.findChild<QCheckBox*>(QStringLiteral("all_CheckBox")));
        DialogRecorder recorder;
        recorder.queueAnswer(true);
        QTest::keyClick(&w, Qt::Key_F2);
        QCOMPARE(recorder.texts().first(), QStringLiteral("确实要删除数据吗！"));
        QVERIFY(recorder.lastText().startsWith(QStringLiteral("操作失败！")));
        QVERIFY2(recorder.lastText().contains(QStringLiteral("admin")), qPrintable(recorder.lastText()));
        QCOMPARE(m_client.count(QStringLiteral("t_chzh")), 1);
        QCOMPARE(m_client.count(QStringLiteral("s_card")), 1);
    }

    // This test runs as admin, logged in by init.
    void interlocks()
    {
        TForm_data_gl w;
        auto box = [&](const char* name) { return w.findChild<QCheckBox*>(QString::fromLatin1(name)); };
        w.show();
        tick(box("yysj_CheckBox"));
        tick(box("jb_CheckBox"));
        tick(box("all_CheckBox"));
        // Ticking all clears the two boxes ticked before it. After yyb is ticked and then
        // unticked, yysj is ticked again. ljjf shows only once jf is ticked.
        QVERIFY(!box("yysj_CheckBox")->isChecked() && !box("jb_CheckBox")->isChecked());
        tick(box("yyb_CheckBox"));
        QVERIFY(!box("yysj_CheckBox")->isChecked());
        tick(box("yyb_CheckBox"));
        QVERIFY(box("yysj_CheckBox")->isChecked());
        QVERIFY(box("ljjf_CheckBox")->isHidden());
        tick(box("jf_CheckBox"));
        QVERIFY(!box("ljjf_CheckBox")->isHidden());
        // A period that ends before it starts stays in the window.
        w.findChild<QDateEdit*>(QStringLiteral("yy_end_Date"))->setDate(QDate(2000, 1, 1));
        DialogRecorder recorder;
        QTest::keyClick(&w, Qt::Key_F2);
        QCOMPARE(recorder.texts(), QStringList{QStringLiteral("营业数据起始时间不能大于终止时间")});
        QVERIFY(w.isVisible());
        // Nothing ticked still asks and calls with six noughts.
        DataClearing none;
        none.businessFrom = none.businessTo = none.shiftFrom = none.shiftTo = none.pointsFrom = none.pointsTo =
            QDate(2026, 1, 2);
        QCOMPARE(DataClearingCall(none),
                 QStringLiteral(
                     "exec p_del_Data "
                     "0,0,0,0,0,0,'2026-01-02','2026-01-02','2026-01-02','2026-01-02','2026-01-02','2026-01-02'"));
    }

    void periodDeletionKeepsBalances()
    {
        QVERIFY(sql("insert into s_card (bh, type, state) values ('K1', '金卡', '启用')"));
        // One charge in January and one in March, points in February and April, and a shift on 6
        // January, so each period chosen below holds exactly one of them.
        QVERIFY(
            sql("insert into t_chzh (bh, je, fkfsh, zhdje, bl, rq) values ('K1', 30, '现金', 30, 1, '2026-01-05 "
                "10:00:00'), "
                "('K1', 20, '现金', 20, 1, '2026-03-05 10:00:00')"));
        QVERIFY(
            sql("insert into t_jjf (bh, jf, rq) values ('K1', 50, '2026-02-10 09:00:00'), ('K1', 30, '2026-04-01 "
                "09:00:00')"));
        QVERIFY(sql(
            "insert into t_jbgl (czy, begrq, endrq) values ('admin', '2026-01-06 08:00:00', '2026-01-06 20:00:00')"));
        const int before = backups();
        TForm_data_gl w;
        w.show();
        auto date = [&](const char* name, const QDate& d) {
            w.findChild<QDateEdit*>(QString::fromLatin1(name))->setDate(d);
        };
        for (const char* name : {"yysj_CheckBox", "jb_CheckBox", "jf_CheckBox", "ljjf_CheckBox"})
            tick(w.findChild<QCheckBox*>(QString::fromLatin1(name)));
        date("yy_begin_Date", QDate(2026, 1, 1));
        date("yy_end_Date", QDate(2026, 1, 31));
        date("jb_begin_Date", QDate(2026, 1, 1));
        date("jb_end_Date", QDate(2026, 1, 31));
        date("jf_begin_Date", QDate(2026, 2, 1));
        date("jf_end_Date", QDate(2026, 2, 28));
        DialogRecorder recorder;
        recorder.queueAnswer(true);
        QTest::keyClick(&w, Qt::Key_F2);
        QCOMPARE(recorder.texts(), QStringList{QStringLiteral("确实要删除数据吗！")});
        // Only the January charge falls in the business period, so only March's row is left. The
        // balance ye keeps both charges, 50, while the deleted 30 moves into the opening balance
        // qcye.
        QCOMPARE(m_client.column("select rq from t_chzh"), QStringList{"2026-03-05 10:00:00"});
        QCOMPARE(value("select ye from s_card where bh='K1'").toDouble(), 50.0);
        QCOMPARE(value("select qcye from s_card where bh='K1'").toDouble(), 30.0);
        QCOMPARE(value("select jf from s_card where bh='K1'").toDouble(), 30.0);  // February's 50 taken off
        // ljjf was ticked as well, and the check expects it to come out as 0.
        QCOMPARE(value("select ljjf from s_card where bh='K1'").toDouble(), 0.0);
        QCOMPARE(m_client.count(QStringLiteral("t_jbgl")), 0);
        // The count must equal max(before, 1). The backup file is named by date (see
        // backupWindowTellsTheFile), so a second backup on the same day replaces the file instead
        // of adding one.
        QCOMPARE(backups(), std::max(before, 1));
    }

    void allTablesAndBackupFailure()
    {
        QVERIFY(sql("insert into s_hy_ren (bh, mch) values ('M1', '甲')"));
        QVERIFY(sql("insert into s_card (bh, type, state) values ('K1', '金卡', '启用')"));
        QVERIFY(sql("insert into t_chzh (bh, je, fkfsh, zhdje, bl) values ('K1', 30, '现金', 30, 1)"));
        // The call goes straight through admin's connection, without the window. Its first flag is
        // 1 and the rest are 0, and the check below expects that to empty s_card, s_hy_ren and
        // t_chzh.
        const QString call = QStringLiteral(
            "my@sql@% exec p_del_Data 1,0,0,0,0,0,'2026-01-01','2026-01-31','2026-01-01',"
            "'2026-01-31','2026-01-01','2026-01-31'");
        breakBackups(true);
        // With the back folder broken the call is refused with a backup message and deletes
        // nothing. Once the folder is restored, the same call succeeds.
        const bool refused = !m_client.admin().execute(call);
        breakBackups(false);
        QVERIFY(refused);
        QVERIFY2(m_client.admin().lastError().contains(QStringLiteral("备份失败")),
                 qPrintable(m_client.admin().lastError()));
        QCOMPARE(m_client.count(QStringLiteral("s_card")), 1);
        QVERIFY2(m_client.admin().execute(call), qPrintable(m_client.admin().lastError()));
        QCOMPARE(m_client.count(QStringLiteral("s_card")) + m_client.count(QStringLiteral("s_hy_ren")) +
                     m_client.count(QStringLiteral("t_chzh")),
                 0);
    }

    // --- Backup

    void backupWindowTellsTheFile()
    {
        QVERIFY(m_client.logIn(QStringLiteral("f1")));
        TForm_back w;
        w.setPause(0);
        w.show();
        DialogRecorder recorder;
        QTest::keyClick(&w, Qt::Key_F2);
        // The backup file is named by today's date followed by a fixed suffix, and the success
        // message must contain that name.
        const QString file = QDate::currentDate().toString(Qt::ISODate) + QStringLiteral("备份数据.bak");
        QVERIFY(recorder.lastText().startsWith(QStringLiteral("数据备份成功")));
        QVERIFY2(recorder.lastText().contains(file), qPrintable(recorder.lastText()));
        QVERIFY(QFileInfo::exists(backDir() + QLatin1Char('/') + file));
        // The window closes after a successful backup.
        QVERIFY(!w.isVisible());

        breakBackups(true);
        TForm_back failing;
        failing.setPause(0);
        failing.show();
        QTest::keyClick(&failing, Qt::Key_F2);
        breakBackups(false);
        QVERIFY(recorder.lastText().startsWith(QStringLiteral("数据备份失败")));
    }

    // --- File transfer

    void fileRoundTripsBetweenClients()
    {
        // A zero byte followed by three runs of 0 to 255, 769 bytes in all, so every byte value
        // has to survive the upload and the download.
        QByteArray bytes(1, '\0');
        for (int round = 0; round < 3; ++round)
            for (int b = 0; b < 256; ++b) bytes.append(char(b));
        // The name contains characters beyond ASCII and sits in a subfolder, so the stored name
        // must drop the folder and keep those characters.
        const QString source = m_dir.filePath(QStringLiteral("up/价目表.bin"));
        QDir().mkpath(QFileInfo(source).path());
        QFile f(source);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        f.close();
        DialogRecorder recorder;
        // Runs as admin from init. After two uploads s_newrj holds one row.
        for (int i = 0; i < 2; ++i) {  // twice: the second replaces the first
            Tfrm_downloads up(Tfrm_downloads::Mode::Upload);
            up.show();
            type(up.pathEdit(), source);
            QTest::mouseClick(up.findChild<QPushButton*>(QStringLiteral("sc_Button")), Qt::LeftButton);
            QCOMPARE(recorder.lastText(), QStringLiteral("上传成功！"));
        }
        QCOMPARE(m_client.count(QStringLiteral("s_newrj")), 1);

        // Another client, holding only the download right, downloads it.
        QVERIFY(m_client.logIn(QStringLiteral("f1")));
        const QString folder = m_dir.filePath(QStringLiteral("down"));
        QDir().mkpath(folder);
        Tfrm_downloads down(Tfrm_downloads::Mode::Download);
        down.show();
        QCOMPARE(down.storedName(), QStringLiteral("价目表.bin"));
        type(down.pathEdit(), folder);
        QTest::mouseClick(down.findChild<QPushButton*>(QStringLiteral("xz_Button")), Qt::LeftButton);
        QCOMPARE(recorder.lastText(), QStringLiteral("下载成功！"));
        QFile got(folder + QStringLiteral("/价目表.bin"));
        QVERIFY(got.open(QIODevice::ReadOnly));
        QCOMPARE(got.readAll(), bytes);
        // The downloaded file is not executable by its owner.
        QVERIFY(!(got.permissions() & QFileDevice::ExeOwner));

        // Only admin uploads: the server refuses the others.
        Tfrm_downloads up(Tfrm_downloads::Mode::Upload);
        up.show();
        type(up.pathEdit(), source);
        QTest::mouseClick(up.findChild<QPushButton*>(QStringLiteral("sc_Button")), Qt::LeftButton);
        QVERIFY(recorder.lastText().startsWith(QStringLiteral("上传失败，请重新上传")));
    }

    void hostileStoredNames_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("written");  // empty: refused
        // Folder parts written with either separator are stripped down to the last component. A
        // name with no file part left is refused and nothing is written.
        QTest::newRow("windows folders") << QString("..\\..\\evil.txt") << QString("evil.txt");
        QTest::newRow("unix folders") << QString("../x/../../evil2") << QString("evil2");
        QTest::newRow("absolute") << QString("/etc/passwd") << QString("passwd");
        QTest::newRow("dot dot") << QString("..") << QString();
        QTest::newRow("folder only") << QString("a/") << QString();
        QTest::newRow("empty") << QString("") << QString();
    }
    void hostileStoredNames()
    {
        QFETCH(QString, stored);
        QFETCH(QString, written);
        // An empty optional is compared as an empty string, matching the rows that expect a
        // refusal.
        QCOMPARE(SafeFileName(stored).value_or(QString()), written);
        QVERIFY(sql(
            QStringLiteral("insert into s_newrj (mch, bh) values ('%1', X'00FF41')").arg(stored.replace("'", "''"))));
        // A fresh folder for each row, so its listing shows only what this download wrote.
        QTemporaryDir into;
        DialogRecorder recorder;
        Tfrm_downloads down(Tfrm_downloads::Mode::Download);
        down.show();
        type(down.pathEdit(), into.path());
        QTest::mouseClick(down.findChild<QPushButton*>(QStringLiteral("xz_Button")), Qt::LeftButton);
        const QStringList files = QDir(into.path()).entryList(QDir::Files | QDir::NoDotAndDotDot);
        if (written.isEmpty()) {
            QVERIFY(files.isEmpty());
            QVERIFY(!recorder.lastText().contains(QStringLiteral("下载成功")));
        } else {
            QCOMPARE(files, QStringList{written});
            QCOMPARE(recorder.lastText(), QStringLiteral("下载成功！"));
        }
    }

    void downloadAsksBeforeReplacing()
    {
        // The stored bytes are what the replacing pass expects to read back.
        QVERIFY(sql("insert into s_newrj (mch, bh) values ('a.txt', X'4E4557')"));
        const QString target = m_dir.filePath(QStringLiteral("a.txt"));
        // Each pass first writes OLD to the target, which is typed as a full file path rather than
        // a folder. Answering no keeps OLD, and answering yes replaces it. In both passes the
        // first recorded text is the replace question.
        for (const bool replace : {false, true}) {
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly) && old.write("OLD") == 3);
            old.close();
            DialogRecorder recorder;
            recorder.queueAnswer(replace);
            Tfrm_downloads down(Tfrm_downloads::Mode::Download);
            down.show();
            type(down.pathEdit(), target);
            QTest::mouseClick(down.findChild<QPushButton*>(QStringLiteral("xz_Button")), Qt::LeftButton);
            QVERIFY(recorder.texts().first().endsWith(QStringLiteral("文件已经存在，是否覆盖？")));
            QVERIFY(old.open(QIODevice::ReadOnly));
            QCOMPARE(old.readAll(), replace ? QByteArray("NEW") : QByteArray("OLD"));
        }
    }
};

QTEST_MAIN(TestDataTools)
#include "test_datatools.moc"
