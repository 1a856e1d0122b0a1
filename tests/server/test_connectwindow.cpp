// The connection window ("选择数据库服务器") driven by keys and clicks: the engine choice and the
// fields it enables, what it refuses before saving anything, and what it saves: on PostgreSQL a
// list of hosts tried in turn (the test cluster behind a port where nothing listens), the port,
// the database and the password scrambled; on SQLite the engine alone, the PostgreSQL keys kept.
#include <QtTest>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSysInfo>
#include <QTemporaryDir>

#include "common/configini.h"
#include "common/dialogs.h"
#include "common/scrambler.h"
#include "server/connectwindow.h"
#include "server/pgdatabase.h"
#include "tests/support/serverfixture.h"

using server::TForm_connet_set;

namespace {

// Reads a whole file and gives an empty array when it cannot be opened, so comparing the bytes
// before and after also covers a file that is missing both times.
QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// Each test builds the window on a fresh temporary folder holding Config.ini and drives it with
// real key and mouse events. It then checks the messages caught by DialogRecorder and what the ini
// holds afterwards.
class TestConnectWindow : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // init() runs before every test function, so each test gets a new QTemporaryDir and no
        // saved ini, template or data file carries over into the next test.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QFile ini(iniPath());
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // The starting ini is on PostgreSQL with two comma-separated hosts, port 5432 and an empty
        // pass. The SQLite test expects DbPort 5432 and DataBaseName shop from here to survive its
        // save.
        ini.write(
            "[Set]\nEngine=postgresql\nIP=db1.shop.lan,db2.shop.lan\nDbPort=5432\nuser=vmhygl\npass=\n"
            "DataBaseName=shop\nPort=9211\n");
    }

    // The window opens on the file's engine; choosing the other one with the arrow keys enables
    // just the fields that engine reads.
    void engineChoiceEnablesItsFields()
    {
        // The window is given the folder and reads folder()/Config.ini from it, as the field
        // values checked next show.
        TForm_connet_set w(folder());
        showActive(w);
        QCOMPARE(combo(w)->currentText(), QStringLiteral("PostgreSQL"));
        QCOMPARE(edit(w, "host_Edit")->text(), QStringLiteral("db1.shop.lan,db2.shop.lan"));
        QCOMPARE(edit(w, "dbport_Edit")->text(), QStringLiteral("5432"));
        QCOMPARE(edit(w, "user_Edit")->text(), QStringLiteral("vmhygl"));
        QCOMPARE(edit(w, "database_Edit")->text(), QStringLiteral("shop"));
        QVERIFY(edit(w, "pass_Edit")->text().isEmpty());
        const QStringList postgresOnly{QStringLiteral("dbport_Edit"), QStringLiteral("user_Edit"),
                                       QStringLiteral("pass_Edit"), QStringLiteral("database_Edit")};
        // Collects which of the four PostgreSQL-only fields are enabled, and adds "mode" when
        // sqlserver_Radio is enabled, so one comparison states the whole enabled set for the
        // engine now chosen.
        auto enabledFields = [&] {
            QStringList on;
            for (const QString& name : postgresOnly)
                if (w.findChild<QLineEdit*>(name)->isEnabled()) on << name;
            if (w.findChild<QRadioButton*>(QStringLiteral("sqlserver_Radio"))->isEnabled())
                on << QStringLiteral("mode");
            return on;
        };
        QCOMPARE(enabledFields(), postgresOnly);

        combo(w)->setFocus();
        // Key_Up from PostgreSQL lands on SQLite. There only the mode radio is enabled among the
        // widgets checked, and the host field stays enabled under both engines.
        QTest::keyClick(combo(w), Qt::Key_Up);
        QCOMPARE(combo(w)->currentText(), QStringLiteral("SQLite"));
        QCOMPARE(enabledFields(), QStringList{QStringLiteral("mode")});
        QVERIFY(edit(w, "host_Edit")->isEnabled());
        // Key_Down returns to PostgreSQL and must enable exactly the four fields again and disable
        // the radio.
        QTest::keyClick(combo(w), Qt::Key_Down);
        QCOMPARE(enabledFields(), postgresOnly);
    }

    // What cannot be saved is said, with the focus on the field to correct, and Config.ini stays
    // as it was.
    void refusesBadValues_data()
    {
        // Each row gives the host, port and database text, the single message expected, and the
        // objectName that must hold the focus afterwards.
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("field");
        const QString badPort = QStringLiteral("数据库端口号必须是1到65535之间的数字");
        // "0" fails the lower bound, "65536" the upper bound and "54x2" is not a number, and all
        // three give the same port message.
        QTest::newRow("port zero") << "db1"
                                   << "0"
                                   << "shop" << badPort << "dbport_Edit";
        QTest::newRow("port too large") << "db1"
                                        << "65536"
                                        << "shop" << badPort << "dbport_Edit";
        QTest::newRow("port not a number") << "db1"
                                           << "54x2"
                                           << "shop" << badPort << "dbport_Edit";
        // A port list is checked item by item: 5432 passes but -1 does not, so the list is refused
        // even though there is one port per host.
        QTest::newRow("one port of a list bad") << "db1,db2"
                                                << "5432,-1"
                                                << "shop" << badPort << "dbport_Edit";
        // Three hosts with two ports are refused. The ports must be either one for all hosts or
        // one for each host.
        QTest::newRow("ports not one per host")
            << "db1,db2,db3"
            << "5432,5433"
            << "shop" << QStringLiteral("数据库端口号须只有一个，或与主机一一对应") << "dbport_Edit";
        QTest::newRow("empty host in a list")
            << "db1,,db2"
            << "5432"
            << "shop" << QStringLiteral("主机名列表中有空项，多个主机请用逗号分隔") << "host_Edit";
        // A database of only blanks counts as none.
        QTest::newRow("no database") << "db1"
                                     << "5432"
                                     << "  " << QStringLiteral("请输入数据库名") << "database_Edit";
    }
    void refusesBadValues()
    {
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(QString, database);
        QFETCH(QString, message);
        QFETCH(QString, field);
        // The bytes are read before the window exists, so the final comparison proves a refused OK
        // wrote nothing, not even a rewritten copy with the same values.
        const QByteArray before = FileBytes(iniPath());
        TForm_connet_set w(folder());
        showActive(w);
        type(w, "host_Edit", host);
        type(w, "dbport_Edit", port);
        type(w, "database_Edit", database);
        // The recorder is created just before the click, so only messages raised by OK are caught,
        // and exactly one is expected.
        common::DialogRecorder rec;
        QTest::mouseClick(button(w, "ok_Button"), Qt::LeftButton);
        QCOMPARE(rec.texts(), QStringList{message});
        QVERIFY(w.isVisible());
        QVERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->objectName(), field);
        QCOMPARE(FileBytes(iniPath()), before);
    }

    // Saved for PostgreSQL: the hosts and ports as lists (blanks dropped), the database, the
    // password scrambled; the login test passes a host where nothing listens for the next one,
    // and the schema is laid into the empty database.
    void savesPostgresAndFindsTheServer()
    {
        // PgClusterSettings gives no value when no test cluster is configured, and the test is
        // then skipped rather than failed.
        const auto cluster = testsupport::PgClusterSettings();
        if (!cluster) QSKIP("no test cluster (VMHYGL_PG_DIR)");
        // The process id in the name keeps runs that share one cluster on different databases.
        const QString database = QStringLiteral("vm_connwin_%1").arg(QCoreApplication::applicationPid());
        try {
            testsupport::FreshPgDatabase(*cluster, database);
        } catch (const server::DbError& e) {
            QFAIL(qPrintable(e.message()));
        }
        // The schema script is placed under folder()/template before saving. The count of the
        // s_system_param row with sn = -1 below shows that it ended up in the new database.
        QDir().mkpath(folder() + QStringLiteral("/template"));
        QVERIFY(QFile::copy(QStringLiteral(VMHYGL_PG_SCHEMA),
                            folder() + QStringLiteral("/template/vmhygl_postgresql.sql")));
        const QString nothing = QString::number(testsupport::FreePort());

        TForm_connet_set w(folder());
        showActive(w);
        // The blanks around the items are typed on purpose, because the saved IP and DbPort are
        // expected without them.
        type(w, "host_Edit", QStringLiteral("127.0.0.1, 127.0.0.1"));
        type(w, "dbport_Edit", nothing + QStringLiteral(" ,") + cluster->port);
        type(w, "user_Edit", QStringLiteral("postgres"));
        // The password holds a quote and a blank. The stored pass must not contain it in plain
        // form, and UnscrambleString with kServerConfigKey must give it back unchanged.
        type(w, "pass_Edit", QStringLiteral("mi'ma 1"));
        type(w, "database_Edit", database);
        common::DialogRecorder rec;
        QTest::mouseClick(button(w, "ok_Button"), Qt::LeftButton);
        // Success raises no message at all and leaves result() at Accepted.
        QCOMPARE(rec.texts(), QStringList());
        QCOMPARE(w.result(), int(QDialog::Accepted));

        const common::ConfigIni ini(iniPath());
        QCOMPARE(ini.value(QStringLiteral("Engine")), QStringLiteral("postgresql"));
        QCOMPARE(ini.value(QStringLiteral("IP")), QStringLiteral("127.0.0.1,127.0.0.1"));
        QCOMPARE(ini.value(QStringLiteral("DbPort")), nothing + QLatin1Char(',') + cluster->port);
        QCOMPARE(ini.value(QStringLiteral("user")), QStringLiteral("postgres"));
        QCOMPARE(ini.value(QStringLiteral("DataBaseName")), database);
        QVERIFY(!ini.value(QStringLiteral("pass")).contains(QStringLiteral("mi'ma")));
        QCOMPARE(common::UnscrambleString(ini.value(QStringLiteral("pass")), common::kServerConfigKey),
                 QStringLiteral("mi'ma 1"));
        try {
            server::PgSettings made = *cluster;
            made.database = database;
            // Connecting with the saved database name and finding exactly one sn = -1 row shows
            // the schema was laid into the fresh, empty database.
            QCOMPARE(server::PgDatabase::connect(made)
                         ->scalar(QStringLiteral("SELECT count(*) FROM s_system_param WHERE sn = -1"))
                         .toLongLong(),
                     qint64(1));
            // The database is dropped only after the count matched, because a failing QCOMPARE
            // returns from the function. It sits inside the try so a failed drop is reported
            // through QFAIL.
            testsupport::DropPgDatabase(*cluster, database);
        } catch (const server::DbError& e) {
            QFAIL(qPrintable(e.message()));
        }
    }

    // A database server that cannot be reached, without laying the schema down: the login test
    // fails, the window stays open for a correction.
    void unreachableServerKeepsTheWindowOpen()
    {
        TForm_connet_set w(folder());
        showActive(w);
        type(w, "host_Edit", QStringLiteral("127.0.0.1"));
        type(w, "dbport_Edit", QString::number(testsupport::FreePort()));
        auto* reattach = w.findChild<QCheckBox*>(QStringLiteral("yzfs_CheckBox"));
        reattach->setFocus();
        // One Space press must leave yzfs_CheckBox unchecked, so it starts out checked.
        QTest::keyClick(reattach, Qt::Key_Space);
        QVERIFY(!reattach->isChecked());
        common::DialogRecorder rec;
        QTest::mouseClick(button(w, "ok_Button"), Qt::LeftButton);
        // The only message is the login failure. result() stays Rejected and the window stays
        // shown, so the fields can be corrected and OK pressed again.
        QCOMPARE(rec.texts(), QStringList{QStringLiteral("登陆目标服务器失败！")});
        QVERIFY(w.isVisible());
        QCOMPARE(w.result(), int(QDialog::Rejected));
    }

    // Back to SQLite: the engine is written, the PostgreSQL port and database stay for a later
    // return, and the template is laid down as before.
    void savesSqliteKeepingThePostgresKeys()
    {
        // The final check expects folder()/data/vmhygl.db after the save, so the template database
        // is placed under folder()/template first.
        QDir().mkpath(folder() + QStringLiteral("/template"));
        QVERIFY(QFile::copy(QStringLiteral(VMHYGL_TEMPLATE_DB), folder() + QStringLiteral("/template/vmhygl.db")));
        TForm_connet_set w(folder());
        showActive(w);
        combo(w)->setFocus();
        // The same Key_Up selects SQLite. The host field still shows the PostgreSQL host list,
        // because both engines use that field.
        QTest::keyClick(combo(w), Qt::Key_Up);
        QCOMPARE(edit(w, "host_Edit")->text(), QStringLiteral("db1.shop.lan,db2.shop.lan"));
        // When the host is left empty, the machine's own host name is saved as IP, as checked
        // below.
        type(w, "host_Edit", QString());  // empty: this computer
        common::DialogRecorder rec;
        QTest::mouseClick(button(w, "ok_Button"), Qt::LeftButton);
        QCOMPARE(rec.texts(), QStringList());
        QCOMPARE(w.result(), int(QDialog::Accepted));
        const common::ConfigIni ini(iniPath());
        QCOMPARE(ini.value(QStringLiteral("Engine")), QStringLiteral("sqlite"));
        QCOMPARE(ini.value(QStringLiteral("IP")), QSysInfo::machineHostName());
        // DbPort and DataBaseName keep the ini's PostgreSQL values, although their fields are
        // disabled under SQLite.
        QCOMPARE(ini.value(QStringLiteral("DbPort")), QStringLiteral("5432"));
        QCOMPARE(ini.value(QStringLiteral("DataBaseName")), QStringLiteral("shop"));
        QVERIFY(QFile::exists(folder() + QStringLiteral("/data/vmhygl.db")));
    }

private:
    QString folder() const { return m_dir->path(); }
    QString iniPath() const { return folder() + QStringLiteral("/Config.ini"); }
    // Shows and activates the window and waits until it is active, so key clicks and focus checks
    // reach it. A failed QVERIFY here returns from this helper only and is recorded as a test
    // failure.
    static void showActive(QWidget& w)
    {
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
    }
    // These lookups by objectName give null when no child has the name. type() checks its field,
    // while the tests use combo() and button() results directly.
    static QComboBox* combo(QWidget& w) { return w.findChild<QComboBox*>(QStringLiteral("engine_ComboBox")); }
    static QLineEdit* edit(QWidget& w, const char* name) { return w.findChild<QLineEdit*>(QLatin1String(name)); }
    static QPushButton* button(QWidget& w, const char* name) { return w.findChild<QPushButton*>(QLatin1String(name)); }
    // Replaces a field's text as an operator does: select all, then type.
    static void type(QWidget& w, const char* name, const QString& text)
    {
        QLineEdit* field = edit(w, name);
        // The field must exist and be enabled, because keys sent to a disabled line edit change
        // nothing.
        QVERIFY(field && field->isEnabled());
        field->setFocus();
        // Ctrl+A then Delete empties the field first, so the typed text replaces the ini value
        // instead of being added to it.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
        // Confirms every keystroke arrived and the field holds exactly the text typed.
        QCOMPARE(field->text(), text);
    }

    // Held through unique_ptr so init() can swap in a new folder for each test. Replacing it
    // destroys the old QTemporaryDir, which removes its folder.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// QTEST_MAIN builds a full QApplication, which the window and its widgets need.
QTEST_MAIN(TestConnectWindow)
#include "test_connectwindow.moc"
