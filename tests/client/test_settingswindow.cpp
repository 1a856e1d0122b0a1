// The system settings window against a real server: pages by permission, refused saves,
// the card password in row 1, every flag parameter through its check box, receipt lines.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>

#include "client/core/datagrid.h"
#include "client/core/datamodule.h"
#include "client/core/localsettings.h"
#include "client/core/remotecommands.h"
#include "client/core/sysinfo.h"
#include "client/masterdata/cataloguelistpage.h"
#include "client/masterdata/receiptlayout.h"
#include "client/masterdata/settingsfields.h"
#include "client/masterdata/staffgroup.h"
#include "client/masterdata/tfrm_xtszh.h"
#include "client/masterdata/windows.h"
#include "client/sms/smsservice.h"
#include "common/dataset.h"
#include "common/datasetmodel.h"
#include "common/dialogs.h"
#include "common/scrambler.h"
#include "tests/support/clientfixture.h"

using namespace client;

// Each test drives real TFrm_xtszh windows or a ReceiptLayout against the fixture's server, then
// checks s_system_param and the local settings directly. Dialogs are captured by a DialogRecorder,
// and every window action runs inside common::Guarded, whose false result the tests read as a
// refused action. Several tests put shared rows back, such as row 14 and row 44, because later
// slots depend on them.
class TestSettingsWindow : public QObject {
    Q_OBJECT

    // The whole parameter table as "sn=value" lines.
    QString params()
    {
        // The rows are ordered by sn, so two snapshots taken around an action compare equal only
        // if no parameter was added, removed or changed.
        common::DataSet rows;
        // QVERIFY returns void from where it is used, so it cannot sit directly in a function
        // returning QString. The immediately called lambda takes that return instead. On failure
        // the test is marked failed and this helper goes on with empty rows.
        [&] { QVERIFY(TryOpenQuery(QStringLiteral("select sn,paramvalue from s_system_param order by sn"), rows)); }();
        QStringList out;
        for (int r = 0; r < rows.recordCount(); ++r) out << rows.text(r, 0) + QLatin1Char('=') + rows.text(r, 1);
        return out.join(QLatin1Char('\n'));
    }
    QString value(int sn)
    {
        common::DataSet rows;
        if (!TryOpenQuery(QStringLiteral("select paramvalue from s_system_param where sn=%1").arg(sn), rows) ||
            rows.isEmpty())
            return QStringLiteral("<none>");
        return rows.text(u"paramvalue");
    }
    QString valueOf(const QString& sql)
    {
        common::DataSet rows;
        if (!TryOpenQuery(sql, rows) || rows.isEmpty()) return QStringLiteral("<none>");
        return rows.text(0, 0);
    }
    // QVERIFY2 prints the statement on failure. Because it only returns from this void helper, the
    // calling test keeps running after a failed statement.
    void exec(const QString& sql) { QVERIFY2(m_conn->execute(QStringLiteral("my@sql@% ") + sql), qPrintable(sql)); }

    // Finds a widget of the window by object name at any depth, and yields nullptr when none
    // matches. This overload takes the const char* names in fields.
    template <typename T>
    static T* child(TFrm_xtszh& w, const char* name)
    {
        return w.findChild<T*>(QString::fromLatin1(name));
    }
    // This overload takes QString names, such as those built by FlagObjectName.
    template <typename T>
    static T* child(TFrm_xtszh& w, const QString& name)
    {
        return w.findChild<T*>(name);
    }

private slots:
    // Records whether Config.ini was already beside the program, so cleanupTestCase removes it
    // only when the tests created it.
    void initTestCase()
    {
        m_hadConfigIni = QFile::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/Config.ini"));
        QString error;
        QVERIFY2(m_client.start(&error), qPrintable(error));
        // m_conn is the admin connection used for setup and checks, apart from the windows' own
        // work.
        m_conn = &m_client.admin();
        // Seeds two operators. o2 gets two page rights, o1 only a right that opens no settings
        // page. Branch 002 is seeded for the footer, local-branch and catalogue tests.
        exec(QStringLiteral("insert into s_czy (bh, mch, flag) values ('o1', '收银', 1), ('o2', '店长', 1)"));
        exec(QStringLiteral(
            "insert into s_czy_qx (bh, mch) values ('o2', '会员卡设置'), ('o2', '其它设置'), ('o1', '消费结帐')"));
        exec(QStringLiteral("insert into s_gs (bh, mch) values ('002', '分店')"));
    }

    void cleanupTestCase()
    {
        // The other settings page writes Config.ini beside the program.
        if (!m_hadConfigIni) QFile::remove(QCoreApplication::applicationDirPath() + QStringLiteral("/Config.ini"));
    }

    // Resets the shared session before every slot, so an operator set by pagesByPermission or a
    // branch set by localBranchMark does not carry into the next test.
    void init() { Sysinfo() = {QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("001")}; }

    // The admin sees all eight pages 0 to 7. o2 sees only the two granted ones, 1 and 5. o1, with
    // none granted, sees only index 8.
    void pagesByPermission_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QList<int>>("shown");
        QTest::newRow("admin") << "admin" << QList<int>{0, 1, 2, 3, 4, 5, 6, 7};
        QTest::newRow("two pages granted") << "o2" << QList<int>{1, 5};
        QTest::newRow("no page granted") << "o1" << QList<int>{8};
    }
    // Besides the list of shown pages, the current page must itself be one that is shown, so the
    // window never opens on a page its user may not see.
    void pagesByPermission()
    {
        QFETCH(QString, user);
        QFETCH(QList<int>, shown);
        // The recorder lives for the whole test, so messages raised during load and saves can be
        // read from it.
        common::DialogRecorder rec;
        Sysinfo().czy = user;
        TFrm_xtszh w;
        QVERIFY(common::Guarded([&] { w.load(); }));
        QList<int> got;
        for (int i = 0; i < w.pages()->count(); ++i)
            if (w.pageShown(i)) got << i;
        QCOMPARE(got, shown);
        QVERIFY(w.pageShown(w.pages()->currentIndex()));
    }

    // A refused save leaves every parameter as it was, also those its checks come after.
    void refusedPageWritesNothing_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        QTest::newRow("card: walk-in points 0 after valid rows") << 1 << "walkin=0"
                                                                 << "奖励分不能小于零！";
        QTest::newRow("card: ic without password") << 1 << "ic"
                                                   << "卡密码不能为空！";
        QTest::newRow("other: ratio 0.0") << 5 << "ratio=0.0"
                                          << "折对比例不能为零！";
        QTest::newRow("other: ratio -1") << 5 << "ratio=-1"
                                         << "折对比例不能为零！";
        QTest::newRow("receipt: one copy") << 3 << "copies=1"
                                           << "打印份数至少为2";
    }
    // The snapshot is taken after load and before any edit. Load itself may write, and that is not
    // what is checked here.
    void refusedPageWritesNothing()
    {
        QFETCH(int, page);
        QFETCH(QString, setup);
        QFETCH(QString, message);
        common::DialogRecorder rec;
        TFrm_xtszh w;
        QVERIFY(common::Guarded([&] { w.load(); }));
        const QString before = params();
        // Every flag of every page changed, so any write would show.
        for (QCheckBox* b : w.findChildren<QCheckBox*>())
            if (b->objectName().startsWith(QLatin1String("cs"))) b->setChecked(!b->isChecked());
        child<QCheckBox>(w, FlagObjectName(13))->setChecked(false);
        child<QCheckBox>(w, FlagObjectName(12))->setChecked(true);
        child<QLineEdit>(w, fields::kOrganisation)->setText(QStringLiteral("新单位"));
        // Each branch ticks the switch that makes the checked field count, fills that field with a
        // bad value and expects the save to be refused.
        if (setup == QLatin1String("walkin=0")) {
            child<QCheckBox>(w, fields::kWalkInOn)->setChecked(true);
            child<QLineEdit>(w, fields::kWalkInPoints)->setText(QStringLiteral("0"));
            QVERIFY(common::Guarded([&] { w.saveCardPage(); }) == false);
        } else if (setup == QLatin1String("ic")) {
            child<QCheckBox>(w, fields::kIcCard)->setChecked(true);
            child<QLineEdit>(w, fields::kCardPassword)->clear();
            QVERIFY(!common::Guarded([&] { w.saveCardPage(); }));
        } else if (setup.startsWith(QLatin1String("ratio="))) {
            child<QCheckBox>(w, FlagObjectName(16))->setChecked(true);
            child<QLineEdit>(w, fields::kRatio)->setText(setup.mid(6));
            QVERIFY(!common::Guarded([&] { w.saveOtherPage(); }));
        } else {
            child<QCheckBox>(w, FlagObjectName(10))->setChecked(true);
            child<QLineEdit>(w, fields::kCopies)->setText(setup.mid(7));
            QVERIFY(!common::Guarded([&] { w.saveReceiptPage(); }));
        }
        Q_UNUSED(page);
        QCOMPARE(rec.lastText(), message);
        // Comparing the whole table shows that nothing was written before the check refused,
        // including values checked later on that page.
        QCOMPARE(params(), before);
    }

    // The password " 8'42 " is entered with spaces and a quote. It is stored trimmed and scrambled
    // in row 1 while IC cards are on, and row 2 is absent. After reload it shows in clear, behind
    // password echo.
    void cardPasswordRoundTrip()
    {
        common::DialogRecorder rec;
        {
            TFrm_xtszh w;
            QVERIFY(common::Guarded([&] { w.load(); }));
            QVERIFY(!child<QCheckBox>(w, fields::kIcCard)->isChecked());
            child<QCheckBox>(w, fields::kIcCard)->setChecked(true);
            child<QLineEdit>(w, fields::kCardPassword)->setText(QStringLiteral(" 8'42 "));
            QVERIFY(common::Guarded([&] { w.saveCardPage(); }));
            QCOMPARE(rec.lastText(), QStringLiteral("保存成功！"));
        }
        const QString stored = value(1);
        QCOMPARE(value(2), QStringLiteral("<none>"));
        // The stored text differs from the password, yet unscrambling it with kCardPasswordKey
        // gives back the trimmed password, "8'42".
        QVERIFY(stored != QStringLiteral("8'42"));
        QCOMPARE(common::UnscrambleString(stored, common::kCardPasswordKey), QStringLiteral("8'42"));
        {
            TFrm_xtszh w;
            QVERIFY(common::Guarded([&] { w.load(); }));
            QVERIFY(child<QCheckBox>(w, fields::kIcCard)->isChecked());
            auto* field = child<QLineEdit>(w, fields::kCardPassword);
            QCOMPARE(field->echoMode(), QLineEdit::Password);
            QCOMPARE(field->text(), QStringLiteral("8'42"));
            // Once stored, only the same password saves.
            field->setText(QStringLiteral("9999"));
            // With a password already stored, a different one is refused and row 1 keeps its old
            // scrambled text.
            QVERIFY(!common::Guarded([&] { w.saveCardPage(); }));
            QCOMPARE(rec.lastText(), QStringLiteral("请重输入密码"));
            QCOMPARE(value(1), stored);
            field->setText(QStringLiteral("8'42"));
            QVERIFY(common::Guarded([&] { w.saveCardPage(); }));
            // Saving the same password again leaves byte-identical text, so scrambling the same
            // input gives the same result.
            QCOMPARE(value(1), stored);
            // Switching off leaves only row 2.
            child<QCheckBox>(w, fields::kIcCard)->setChecked(false);
            QVERIFY(common::Guarded([&] { w.saveCardPage(); }));
        }
        // Switching IC cards off deletes row 1 and leaves row 2 present with an empty value,
        // unlike the state before the first save when row 2 was absent.
        QCOMPARE(value(1), QStringLiteral("<none>"));
        QCOMPARE(value(2), QString());
        TFrm_xtszh w;
        QVERIFY(common::Guarded([&] { w.load(); }));
        QVERIFY(!child<QCheckBox>(w, fields::kIcCard)->isChecked());
    }

    // Every flag parameter: ticking its box and saving its page stores "1"; reopening ticks it.
    void flagParamsSavedAndReloaded_data()
    {
        QTest::addColumn<int>("sn");
        for (const FlagParam& p : FlagParams())
            QTest::newRow(qPrintable(QString::number(p.sn) + QLatin1Char(' ') + p.caption)) << p.sn;
    }
    // If several entries shared an sn, the last one would be used. Each sn is saved ticked and
    // then unticked, each time in a fresh window, then read back from the table and from a
    // reloaded window.
    void flagParamsSavedAndReloaded()
    {
        QFETCH(int, sn);
        const FlagParam* param = nullptr;
        for (const FlagParam& p : FlagParams())
            if (p.sn == sn) param = &p;
        common::DialogRecorder rec;
        for (const bool on : {true, false}) {
            {
                TFrm_xtszh w;
                QVERIFY(common::Guarded([&] { w.load(); }));
                auto* box = child<QCheckBox>(w, FlagObjectName(sn));
                QVERIFY(box);
                QCOMPARE(box->text(), param->caption);
                box->setChecked(on);
                // Ticking flag 10 needs at least two copies and ticking flag 13 needs a rounding
                // choice, or the save would be refused for reasons that do not concern the flag.
                if (sn == 10 && on) child<QLineEdit>(w, fields::kCopies)->setText(QStringLiteral("3"));
                if (sn == 13 && on) child<QComboBox>(w, fields::kRounding)->setCurrentText(QStringLiteral("个位"));
                const bool saved = common::Guarded([&] {
                    // Page 1 flags save with the card page and page 3 flags with the receipt page.
                    // Every other page number is saved through the other-settings page.
                    if (param->page == 1)
                        w.saveCardPage();
                    else if (param->page == 3)
                        w.saveReceiptPage();
                    else
                        w.saveOtherPage();
                });
                // On failure, the message the window raised explains why it refused.
                QVERIFY2(saved, qPrintable(rec.lastText()));
            }
            QCOMPARE(value(sn), on ? QStringLiteral("1") : QStringLiteral("0"));
            TFrm_xtszh again;
            QVERIFY(common::Guarded([&] { again.load(); }));
            QCOMPARE(child<QCheckBox>(again, FlagObjectName(sn))->isChecked(), on);
        }
    }

    // Values are stored in normalised form: "200.50" becomes "200.5" in row 5 and "1.20" becomes
    // "1.2" in row 17. The organisation " 某'店 " is trimmed, with its quote kept, in row 37. The
    // integer formula radio stores "2" in row 22.
    void valueParamsSavedAndReloaded()
    {
        common::DialogRecorder rec;
        {
            TFrm_xtszh w;
            QVERIFY(common::Guarded([&] { w.load(); }));
            child<QCheckBox>(w, fields::kSingleOn)->setChecked(true);
            child<QLineEdit>(w, fields::kSingleAmount)->setText(QStringLiteral("200.50"));
            child<QLineEdit>(w, fields::kSingleReferrer)->setText(QStringLiteral("7"));
            child<QCheckBox>(w, fields::kReferOn)->setChecked(true);
            child<QLineEdit>(w, fields::kReferPoints)->setText(QStringLiteral("3"));
            child<QRadioButton>(w, fields::kFormulaInteger)->setChecked(true);
            QVERIFY(common::Guarded([&] { w.saveCardPage(); }));
            child<QCheckBox>(w, FlagObjectName(16))->setChecked(true);
            child<QLineEdit>(w, fields::kRatio)->setText(QStringLiteral("1.20"));
            child<QLineEdit>(w, fields::kOrganisation)->setText(QStringLiteral(" 某'店 "));
            QVERIFY(common::Guarded([&] { w.saveOtherPage(); }));
        }
        QCOMPARE(value(5), QStringLiteral("200.5"));
        QCOMPARE(value(32), QStringLiteral("7"));
        QCOMPARE(value(6), QStringLiteral("3"));
        QCOMPARE(value(22), QStringLiteral("2"));
        QCOMPARE(value(17), QStringLiteral("1.2"));
        QCOMPARE(value(37), QStringLiteral("某'店"));
        TFrm_xtszh w;
        QVERIFY(common::Guarded([&] { w.load(); }));
        QVERIFY(child<QCheckBox>(w, fields::kSingleOn)->isChecked());
        QCOMPARE(child<QLineEdit>(w, fields::kSingleAmount)->text(), QStringLiteral("200.5"));
        QVERIFY(child<QRadioButton>(w, fields::kFormulaInteger)->isChecked());
        QCOMPARE(child<QLineEdit>(w, fields::kRatio)->text(), QStringLiteral("1.2"));
        QCOMPARE(child<QLineEdit>(w, fields::kOrganisation)->text(), QStringLiteral("某'店"));
    }

    // New footer lines are appended and posted as blank rows, then filled through the model as
    // typing would do, and written by postRow. All seeded footers belong to branch 001, as the
    // final count shows.
    void footerLinesPerBranch()
    {
        common::DialogRecorder rec;
        ReceiptLayout layout;
        QVERIFY(common::Guarded([&] { layout.load(); }));
        common::DataSet& footers = layout.rows(ReceiptLayout::Footers);
        common::DataSetModel* model = layout.grid(ReceiptLayout::Footers)->model();
        // Typed into the grid as the operator does.
        auto type = [&](int row, const char* field, const QString& value) {
            // The lambda returns void, so QVERIFY can return from it. A failed setData ends only
            // this call.
            QVERIFY(model->setData(model->index(row, footers.fieldIndex(QString::fromLatin1(field))), value));
        };
        const int seeded = footers.recordCount();
        // The same text for another branch is a line of its own.
        QVERIFY(footers.append());
        footers.post();
        // The new line copies row 0's text but is for branch 002. It is accepted, so uniqueness is
        // per branch and text.
        type(seeded, "mch", footers.text(0, footers.fieldIndex(u"mch")));
        type(seeded, "gsbh", QStringLiteral("002"));
        QVERIFY2(common::Guarded([&] { layout.postRow(ReceiptLayout::Footers, seeded); }), qPrintable(rec.lastText()));
        // A branch that does not exist is refused.
        QVERIFY(footers.append());
        footers.post();
        // A quote in the text must survive the write as well.
        type(seeded + 1, "mch", QStringLiteral("it's"));
        type(seeded + 1, "gsbh", QStringLiteral("999"));
        QVERIFY(!common::Guarded([&] { layout.postRow(ReceiptLayout::Footers, seeded + 1); }));
        QCOMPARE(rec.lastText(), QStringLiteral("分支机构不存在！"));
        // The refused line stays in the grid and posts once its branch is corrected to one that
        // exists.
        type(seeded + 1, "gsbh", QStringLiteral("001"));
        QVERIFY(common::Guarded([&] { layout.postRow(ReceiptLayout::Footers, seeded + 1); }));
        common::DataSet stored;
        QVERIFY(
            TryOpenQuery(QStringLiteral("select mch,gsbh from s_print_title where flag=0 order by gsbh,mch"), stored));
        QCOMPARE(stored.recordCount(), seeded + 2);
        // Deleting the branch 002 line leaves the 001 line of the same text.
        rec.setDefaultAnswer(true);
        QVERIFY(layout.deleteRow(ReceiptLayout::Footers, seeded));
        QVERIFY(TryOpenQuery(QStringLiteral("select mch,gsbh from s_print_title where flag=0 and gsbh='001'"), stored));
        // Only the 002 copy was deleted: the seeded lines and "it's" remain for 001.
        QCOMPARE(stored.recordCount(), seeded + 1);
    }

    // Enter on the last title appends a line; leaving the line posts it as a title.
    void titleAppendedByEnterAndPostedWhenLeft()
    {
        common::DialogRecorder rec;
        ReceiptLayout layout;
        QVERIFY(common::Guarded([&] { layout.load(); }));
        common::DataSet& titles = layout.rows(ReceiptLayout::Titles);
        QTableView* view = layout.grid(ReceiptLayout::Titles)->view();
        const int count = titles.recordCount();
        // The cursor is put on the last existing title, where Enter appends rather than moving
        // down.
        view->setCurrentIndex(view->model()->index(count - 1, 0));
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(titles.recordCount(), count + 1);
        QVERIFY(view->model()->setData(view->model()->index(count, titles.fieldIndex(u"mch")),
                                       QStringLiteral("本店'新开")));
        // Moving the cursor to row 0 leaves the new line, which is what posts it.
        view->setCurrentIndex(view->model()->index(0, 0));
        QCOMPARE(valueOf(QStringLiteral("select flag from s_print_title where mch='本店''新开'")), QStringLiteral("1"));
        QVERIFY(rec.requests().isEmpty());
    }

    // The cash drawer and customer display are kept in Config.ini; rows 14, 15 and 29 are only read.
    void localDevicesGoToConfigIni()
    {
        common::DialogRecorder rec;
        const QString rows = value(14) + value(15) + value(29);
        {
            TFrm_xtszh w;
            QVERIFY(common::Guarded([&] { w.load(); }));
            child<QCheckBox>(w, fields::kCashDrawer)->setChecked(true);
            child<QCheckBox>(w, fields::kDisplayOn)->setChecked(true);
            child<QComboBox>(w, fields::kDisplayPort)->setCurrentText(QStringLiteral("COM2"));
            QVERIFY2(common::Guarded([&] { w.saveOtherPage(); }), qPrintable(rec.lastText()));
            // This page reports success with its own text, not the 保存成功！ used by the card page.
            QCOMPARE(rec.lastText(), QStringLiteral("提交成功"));
        }
        QCOMPARE(value(14) + value(15) + value(29), rows);
        QVERIFY(CashDrawerInUse());
        QCOMPARE(CustomerDisplayPort(), QStringLiteral("COM2"));
        {
            TFrm_xtszh w;
            QVERIFY(common::Guarded([&] { w.load(); }));
            child<QCheckBox>(w, fields::kCashDrawer)->setChecked(false);
            child<QCheckBox>(w, fields::kDisplayOn)->setChecked(false);
            QVERIFY(common::Guarded([&] { w.saveOtherPage(); }));
        }
        QVERIFY(!CashDrawerInUse());
        // With the display switched off, the stored port reads back as an empty string.
        QCOMPARE(CustomerDisplayPort(), QString());
        // Row 14 on ticks the cash drawer whatever Config.ini says.
        exec(QStringLiteral("update s_system_param set paramvalue='1' where sn=14"));
        TFrm_xtszh w;
        QVERIFY(common::Guarded([&] { w.load(); }));
        QVERIFY(child<QCheckBox>(w, fields::kCashDrawer)->isChecked());
        exec(QStringLiteral("update s_system_param set paramvalue='0' where sn=14"));
    }

    // The combo text has the form code-name. Marking "002-分店" stores fdbh "002" and fdmch "分店"
    // locally and switches the session branch to 002, which init resets for the next test.
    void localBranchMark()
    {
        common::DialogRecorder rec;
        TFrm_xtszh w;
        QVERIFY(common::Guarded([&] { w.load(); }));
        // The other-settings page is made current before the combo is used, in both windows.
        w.pages()->setCurrentIndex(5);
        child<QComboBox>(w, fields::kLocalBranch)->setCurrentText(QStringLiteral("002-分店"));
        QVERIFY(common::Guarded([&] { w.markLocalBranch(); }));
        QCOMPARE(ReadLocal(QStringLiteral("fdbh")), QStringLiteral("002"));
        QCOMPARE(ReadLocal(QStringLiteral("fdmch")), QStringLiteral("分店"));
        QCOMPARE(Sysinfo().gsbh, QStringLiteral("002"));
        TFrm_xtszh again;
        QVERIFY(common::Guarded([&] { again.load(); }));
        again.pages()->setCurrentIndex(5);
        QCOMPARE(child<QComboBox>(again, fields::kLocalBranch)->currentText(), QStringLiteral("002-分店"));
    }

    // The birth memo goes to a file at memoPath. The file is removed at the end only if it did not
    // exist before.
    void memosAndReminders()
    {
        common::DialogRecorder rec;
        const QString birthFile = TFrm_xtszh::memoPath(QStringLiteral("birth_memo.txt"));
        const bool hadBirth = QFile::exists(birthFile);
        {
            TFrm_xtszh w;
            QVERIFY(common::Guarded([&] { w.load(); }));
            child<QPlainTextEdit>(w, fields::kBirthMemo)->setPlainText(QStringLiteral("生日快乐"));
            QVERIFY(common::Guarded([&] { w.saveBirthMemo(); }));
            QCOMPARE(rec.lastText(), QStringLiteral("保存成功"));
            child<QLineEdit>(w, fields::kSmsDays)->clear();
            // An empty day count is refused with its message before any reminder is stored.
            QVERIFY(!common::Guarded([&] { w.saveReminders(); }));
            QCOMPARE(rec.lastText(), QStringLiteral("天数不能为空"));
            child<QLineEdit>(w, fields::kSmsDays)->setText(QStringLiteral("3"));
            child<QCheckBox>(w, fields::kSmsBirth)->setChecked(true);
            QVERIFY(common::Guarded([&] { w.saveReminders(); }));
        }
        // Reminders are local settings. With only the birthday reminder ticked, dxbirth is "1" and
        // dxjnr "0".
        QCOMPARE(ReadLocal(QStringLiteral("dxday")), QStringLiteral("3"));
        QCOMPARE(ReadLocal(QStringLiteral("dxbirth")), QStringLiteral("1"));
        QCOMPARE(ReadLocal(QStringLiteral("dxjnr")), QStringLiteral("0"));
        TFrm_xtszh w;
        QVERIFY(common::Guarded([&] { w.load(); }));
        QCOMPARE(child<QPlainTextEdit>(w, fields::kBirthMemo)->toPlainText(), QStringLiteral("生日快乐"));
        QVERIFY(child<QCheckBox>(w, fields::kSmsBirth)->isChecked());
        QCOMPARE(child<QLineEdit>(w, fields::kSmsDays)->text(), QStringLiteral("3"));
        if (!hadBirth) QFile::remove(birthFile);
    }

    // The factory returns a window already loaded, as the photo 1 name read from row 44 shows. It
    // does not delete itself on close, so the unique_ptr owns it. Neither factory may raise a
    // dialog.
    void factoriesGiveLoadedWindows()
    {
        common::DialogRecorder rec;
        std::unique_ptr<QDialog> settings(CreateSettingsWindow(nullptr));
        QCOMPARE(settings->windowTitle(), QStringLiteral("系统参数设置"));
        QVERIFY(!settings->testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(settings->findChild<QLineEdit*>(QString::fromLatin1(fields::kPhoto1))->text(),
                 QStringLiteral("照片一"));
        std::unique_ptr<QDialog> password(CreatePasswordWindow(nullptr));
        QCOMPARE(password->windowTitle(), QStringLiteral("修改密码"));
        QVERIFY(rec.requests().isEmpty());
    }

    // Making page 2 current loads its catalogue lists. Branch 002, seeded in initTestCase, must be
    // among the loaded codes.
    void cataloguesLoadWithTheirPage()
    {
        common::DialogRecorder rec;
        TFrm_xtszh w;
        QVERIFY(common::Guarded([&] { w.load(); }));
        w.pages()->setCurrentIndex(2);
        QStringList loaded;
        for (CatalogueListPage* list : w.pages()->widget(2)->findChildren<CatalogueListPage*>())
            for (int r = 0; r < list->rows().recordCount(); ++r)
                loaded << list->rows().text(r, list->rows().fieldIndex(u"bh"));
        QVERIFY2(loaded.contains(QStringLiteral("002")), qPrintable(loaded.join(QLatin1Char(','))));
        // The staff group lists the seeded operator o1 but not admin.
        QVERIFY(!w.staffGroup()->rows().locate(QStringLiteral("bh"), QStringLiteral("admin")));
        QVERIFY(w.staffGroup()->rows().locate(QStringLiteral("bh"), QStringLiteral("o1")));
        QVERIFY(rec.requests().isEmpty());
    }

    // Photo 1 passes its check but photo 2 is blank, and the save is refused without writing row
    // 44. On a valid save, " 前'后 " is trimmed and row 46 keeps its default, giving 前'后, 中 and 照片三.
    void photoNames()
    {
        common::DialogRecorder rec;
        TFrm_xtszh w;
        QVERIFY(common::Guarded([&] { w.load(); }));
        child<QLineEdit>(w, fields::kPhoto1)->setText(QStringLiteral(" 前'后 "));
        child<QLineEdit>(w, fields::kPhoto2)->setText(QStringLiteral("  "));
        QVERIFY(!common::Guarded([&] { w.savePhotoNames(); }));
        QCOMPARE(rec.lastText(), QStringLiteral("照片二名称不能为空！"));
        QCOMPARE(value(44), QStringLiteral("照片一"));
        child<QLineEdit>(w, fields::kPhoto2)->setText(QStringLiteral("中"));
        QVERIFY(common::Guarded([&] { w.savePhotoNames(); }));
        QCOMPARE(rec.lastText(), QStringLiteral("保存成功"));
        QCOMPARE(value(44) + value(45) + value(46), QStringLiteral("前'后中照片三"));
    }

    // Rows are added on screen by keyboard and mouse in the grids edited in place: a supplier by
    // Enter and Tab, a custom field by Insert, a follow-up item by a double click and Down.
    void gridRowsAddedByKeys()
    {
        // The three lists are emptied so each grid starts with no rows and the counts below are
        // exact.
        exec(QStringLiteral("delete from s_jxc_gys; delete from s_zdy_xm; delete from s_zdy_hy_gzk"));
        common::DialogRecorder rec;
        TFrm_xtszh w;
        QVERIFY(common::Guarded([&] { w.load(); }));
        // The window is shown and made active because key events are sent to
        // QApplication::focusWidget(), which is only set in an active window.
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        const auto typeText = [](const QString& text) {
            // Characters outside Latin-1 go as key events with their text.
            for (const QChar c : text) {
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                QApplication::sendEvent(QApplication::focusWidget(), &press);
                QTest::qWait(5);  // as a person types: the window runs between keys
            }
        };
        // Keys go to whichever widget has focus, so they reach the cell editor while one is open.
        const auto press = [](Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); };

        // Suppliers: Enter on the empty list starts a row; Tab and Enter move along it and post it.
        w.pages()->setCurrentIndex(6);
        QTableView* suppliers = w.findChild<QWidget*>(QStringLiteral("gys_Page"))->findChild<QTableView*>();
        suppliers->setFocus();
        press(Qt::Key_Return);
        typeText(QStringLiteral("S1"));
        press(Qt::Key_Tab);
        QTest::qWait(20);
        typeText(QStringLiteral("供应甲"));
        // Four Enters step through the remaining columns. The last one posts the row and starts
        // the next, blank one.
        for (int i = 0; i < 4; ++i) {
            press(Qt::Key_Return);
            QTest::qWait(20);
        }
        QCOMPARE(valueOf(QStringLiteral("select bh || '/' || mch from s_jxc_gys")), QStringLiteral("S1/供应甲"));
        // Enter past the last column started the next row, ready for typing.
        QCOMPARE(suppliers->model()->rowCount(), 2);

        // Custom fields: Insert adds a row; Enter posts it.
        w.pages()->setCurrentIndex(4);
        // This local named fields does not hide the namespace in fields::kPhoto1 below, because
        // lookup of a name before :: considers only namespaces and types.
        QTableView* fields = w.findChild<QWidget*>(QStringLiteral("s_zdy_xm_Page"))->findChild<QTableView*>();
        fields->setFocus();
        press(Qt::Key_Insert);
        typeText(QStringLiteral("爱好"));
        press(Qt::Key_Return);
        QTest::qWait(20);
        // The new custom field is stored with cjflag 0.
        QCOMPARE(valueOf(QStringLiteral("select mch || cjflag from s_zdy_xm")), QStringLiteral("爱好0"));

        // Follow-up items: a double click in the empty list adds a row; Enter posts it and starts
        // the next; Down on that blank row adds no other.
        QTableView* items = w.findChild<QWidget*>(QStringLiteral("s_zdy_hy_gzk_Page"))->findChild<QTableView*>();
        // The point (20, 20) lies inside the empty viewport. A double click there adds the first
        // row.
        QTest::mouseDClick(items->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(items->model()->rowCount(), 1);
        items->setFocus();
        typeText(QStringLiteral("回访"));
        press(Qt::Key_Return);
        QTest::qWait(20);
        QCOMPARE(valueOf(QStringLiteral("select mch from s_zdy_hy_gzk")), QStringLiteral("回访"));
        QCOMPARE(items->model()->rowCount(), 2);
        press(Qt::Key_Down);
        QCOMPARE(items->model()->rowCount(), 2);
        // No message may have been raised while any of these rows were added and posted.
        QVERIFY2(rec.texts().isEmpty(), qPrintable(rec.texts().join('\n')));

        // F2 on this page submits the custom fields, F3 the follow-up items.
        press(Qt::Key_F2);
        QCOMPARE(rec.lastText(), QStringLiteral("自定义项目提交成功"));
        press(Qt::Key_F3);
        QCOMPARE(rec.lastText(), QStringLiteral("会员跟踪服务项目提交成功"));
        // F3 on the other settings page saves the photo names.
        w.pages()->setCurrentIndex(5);
        child<QLineEdit>(w, fields::kPhoto1)->setText(QStringLiteral("正面"));
        press(Qt::Key_F3);
        QCOMPARE(rec.lastText(), QStringLiteral("保存成功"));
        QCOMPARE(value(44), QStringLiteral("正面"));
        // Row 44 is put back to its default, which factoriesGiveLoadedWindows and photoNames
        // expect.
        exec(QStringLiteral("update s_system_param set paramvalue='照片一' where sn=44"));
    }

    // Every tab stays reachable by the mouse whichever tab was clicked.
    void tabsStayInView()
    {
        common::DialogRecorder rec;
        TFrm_xtszh w;
        QVERIFY(common::Guarded([&] { w.load(); }));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTabBar* bar = w.pages()->tabBar();
        for (int clicked = 0; clicked < 8; ++clicked) {
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(clicked).center());
            QCOMPARE(w.pages()->currentIndex(), clicked);
            for (int i = 0; i < 8; ++i) {
                const QRect r = bar->tabRect(i);
                QVERIFY2(r.isValid() && bar->rect().contains(r.center()),
                         qPrintable(QStringLiteral("tab %1 after clicking %2").arg(i).arg(clicked)));
            }
        }
        // The grids show several rows.
        for (QTableView* view : w.findChildren<QTableView*>()) {
            if (!view->isVisibleTo(&w)) continue;
            // Five default row heights is the minimum. The parent's object name is printed to
            // identify a grid that is too short.
            QVERIFY2(view->height() >= 5 * view->verticalHeader()->defaultSectionSize(), qPrintable(view->parent()->objectName()));
        }
    }

    // A first read that fails closes the window with the message: no page is shown without its
    // right and nothing can be saved over the stored parameters.
    void failedFirstLoadOpensNothing()
    {
        // Operator o2 is used, whose rights limit the pages, so a failed read must not open the
        // window with pages it may not see.
        common::DialogRecorder rec;
        Sysinfo().czy = QStringLiteral("o2");
        // The windows' connection is gone: the first read fails.
        auto lost = m_client.server().connect();
        QVERIFY(lost);
        lost->disconnectFromServer();
        {
            // The data module is built on the dead connection, and the factory's first read runs
            // through it.
            Tfrom_DM dm(lost.get());
            std::unique_ptr<QDialog> window(CreateSettingsWindow(nullptr));
            QVERIFY(!window);
            // Exactly one message is raised, and the factory returns no window.
            QCOMPARE(rec.texts().size(), 1);
        }
        // Logs the fixture back in as admin after the data module on the dead connection is gone,
        // so later slots have a working session.
        QVERIFY(m_client.logIn(QStringLiteral("admin")));
    }

    // With the default service the login fails, and the in-use mark dxfwqdl stays empty.
    void smsLoginTest()
    {
        common::DialogRecorder rec;
        TFrm_xtszh w;
        QVERIFY(common::Guarded([&] { w.load(); }));
        w.testSms();
        QCOMPARE(rec.lastText(), QStringLiteral("登录失败: 无法连接短信服务"));
        QCOMPARE(ReadLocal(QStringLiteral("dxfwqdl")), QString());
        // A gateway client that accepts: the service is marked as in use here.
        struct Accepting : SmsService {
            QStringList seen;
            bool login(const QString& server, const QString& port, const QString& user, const QString& password,
                       QString*) override
            {
                seen << server << port << user << password;
                return true;
            }
            void logout() override {}
        } accepting;
        // The stub is uninstalled straight after the call, since it lives on this stack frame.
        SetSms(&accepting);
        child<QLineEdit>(w, fields::kSmsServer)->setText(QStringLiteral(" sms.example "));
        child<QLineEdit>(w, fields::kSmsPort)->setText(QStringLiteral("8000"));
        child<QLineEdit>(w, fields::kSmsUser)->setText(QStringLiteral("u"));
        child<QLineEdit>(w, fields::kSmsPassword)->setText(QStringLiteral("p w"));
        w.testSms();
        SetSms(nullptr);
        QCOMPARE(rec.lastText(), QStringLiteral("登录成功!"));
        // The server text is trimmed, but the inner space of the password "p w" is kept.
        QCOMPARE(accepting.seen, (QStringList{QStringLiteral("sms.example"), QStringLiteral("8000"),
                                              QStringLiteral("u"), QStringLiteral("p w")}));
        QCOMPARE(ReadLocal(QStringLiteral("dxfwqdl")), QStringLiteral("1"));
        QCOMPARE(child<QLineEdit>(w, fields::kSmsPassword)->echoMode(), QLineEdit::Password);
    }

private:
    // Set in initTestCase, read in cleanupTestCase.
    bool m_hadConfigIni = false;
    testsupport::ClientFixture m_client;
    // Points into m_client and is set in initTestCase, so it is valid only while the fixture
    // lives.
    common::RemoteConnection* m_conn = nullptr;  // the test's own statements
};

// Qt Test runs the private slots in declaration order, with init before each one. Some slots
// depend on rows that earlier slots leave or put back.
QTEST_MAIN(TestSettingsWindow)
#include "test_settingswindow.moc"
