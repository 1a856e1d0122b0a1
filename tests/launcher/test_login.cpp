// Operator login against a real server, the module start and the end of a session.
#include <QtTest>

#include <QApplication>
#include <QCborArray>
#include <QComboBox>
#include <QLineEdit>

#include "common/configini.h"
#include "common/dialogs.h"
#include "common/localsettings.h"
#include "common/password.h"
#include "common/remoteconnection.h"
#include "common/version.h"
#include "launcher/loginprocedure.h"
#include "launcher/loginwindow.h"
#include "tests/support/serverfixture.h"

using launcher::LoginInput;
using launcher::LoginOutcome;
using testsupport::ServerFixture;

namespace {

QStringList rows(common::RemoteConnection& c, const QString& sql)
{
    // Failures come back as one "ERROR ..." row, so a comparison shows the server's error instead
    // of an empty list.
    QCborMap r;
    if (!c.open(QStringLiteral("my@sql@% ") + sql, &r)) return {QStringLiteral("ERROR ") + c.lastError()};
    QStringList out;
    for (const QCborValue& row : r.value(QLatin1String("rows")).toArray()) {
        QStringList cells;
        // Integers are printed in decimal and other cells as text, joined by '|' per row.
        for (const QCborValue& v : row.toArray()) cells << (v.isInteger() ? QString::number(v.toInteger()) : v.toString());
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

LoginInput input(const QString& code, const QString& password)
{
    LoginInput in;
    in.code = code;
    in.password = password;
    in.computerName = QStringLiteral("front-1");
    in.mark = QStringLiteral("MARK-1");
    in.ipAddress = QStringLiteral("10.1.1.5");
    in.clientVersion = QString::fromLatin1(common::kVersionText);
    return in;
}

}  // namespace

class TestLogin : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Pointing the settings folder at a temporary directory keeps local values such as czy
        // inside the test.
        QVERIFY(m_settings.isValid());
        qputenv("VMHYGL_SETTINGS_DIR", m_settings.path().toUtf8());
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
        m_admin = m_server.connect();
        // Creates branch 002 and three operators. Only c1 has a password digest (of "123"); the
        // other two have empty digests.
        QVERIFY(m_admin->execute(QStringLiteral(
            "my@sql@% insert into s_gs (bh, mch) values ('002', '二店');"
            "insert into s_czy (bh, mch, gsbh, mm) values ('c1', '收银一', '002', '%1'), ('01-张三', '张三', '002', ''), ('c2', '收银二', '002', '')")
                                              .arg(common::PasswordDigest(QStringLiteral("123")))));
    }

    void init()
    {
        // Each test starts with no session rows.
        QVERIFY(m_admin->execute(QStringLiteral("my@sql@% delete from FuWQDLMX")));
    }

    void steps_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty code") << "" << "" << int(LoginOutcome::EmptyCode) << "请输入用户编号";
        QTest::newRow("quote in code") << "c1' --" << "" << int(LoginOutcome::QuoteInCode) << "禁止输入单引号";
        QTest::newRow("unknown code") << "nobody" << "" << int(LoginOutcome::NoUser) << "用户编号不存在！";
        // Blanks around the code are kept, so " c1" is a different, unknown code. Blanks around
        // the password are trimmed, as the row below shows.
        QTest::newRow("code with blanks is another code") << " c1" << "123" << int(LoginOutcome::NoUser) << "用户编号不存在！";
        QTest::newRow("wrong password") << "c1" << "12" << int(LoginOutcome::WrongPassword) << "密码错误";
        QTest::newRow("right password") << "c1" << "123" << int(LoginOutcome::Ok) << "";
        QTest::newRow("blanks around the password") << "c1" << "  123 " << int(LoginOutcome::Ok) << "";
        QTest::newRow("empty digest, any password") << "c2" << "whatever" << int(LoginOutcome::Ok) << "";
        QTest::newRow("empty digest, empty password") << "c2" << "" << int(LoginOutcome::Ok) << "";
    }
    void steps()
    {
        QFETCH(QString, code);
        QFETCH(QString, password);
        QFETCH(int, outcome);
        QFETCH(QString, message);
        // A new connection for each row keeps one login's state out of the next.
        auto c = m_server.connect(QString());
        const auto r = launcher::RunLogin(*c, input(code, password));
        QCOMPARE(int(r.outcome), outcome);
        QCOMPARE(r.message, message);
        const QStringList sessions = rows(*m_admin, QStringLiteral("select YongHBM, YongHM, IPDiZ, bzh from FuWQDLMX"));
        if (outcome == int(LoginOutcome::Ok)) {
            // A successful login leaves exactly one session row, with the code in both the user
            // code and user name columns. It also stores the code locally as czy.
            QCOMPARE(sessions, QStringList{code + QStringLiteral("|") + code + QStringLiteral("|10.1.1.5|MARK-1")});
            QCOMPARE(common::ReadLocal(QStringLiteral("czy")), code);
            QCOMPARE(r.gsbh, QStringLiteral("002"));
        } else {
            QVERIFY(sessions.isEmpty());
        }
    }

    void versionMismatch()
    {
        auto c = m_server.connect(QString());
        LoginInput in = input(QStringLiteral("c2"), QString());
        // Any client version other than the server's is refused with the mismatch message.
        in.clientVersion = QStringLiteral("5.5");
        const auto r = launcher::RunLogin(*c, in);
        QCOMPARE(int(r.outcome), int(LoginOutcome::VersionMismatch));
        QCOMPARE(r.message, QStringLiteral("客户端和服务器版本不一致，请更新保持一致"));
    }

    void sessionsOfOtherAndSameComputer()
    {
        // At another computer: refused while that row exists.
        QVERIFY(m_admin->execute(QStringLiteral("my@sql@% insert into FuWQDLMX (YongHBM, bzh) values ('c2', 'OTHER')")));
        auto c = m_server.connect(QString());
        QCOMPARE(int(launcher::RunLogin(*c, input(QStringLiteral("c2"), QString())).outcome), int(LoginOutcome::LoggedInElsewhere));
        // Removing that row (the administrator's "删除") lets the operator in.
        QVERIFY(m_admin->execute(QStringLiteral("my@sql@% delete from FuWQDLMX where bzh='OTHER'")));
        QCOMPARE(int(launcher::RunLogin(*c, input(QStringLiteral("c2"), QString())).outcome), int(LoginOutcome::Ok));
        // A stale row of this same computer (a crash) does not block the next login.
        auto again = m_server.connect(QString());
        QCOMPARE(int(launcher::RunLogin(*again, input(QStringLiteral("c2"), QString())).outcome), int(LoginOutcome::Ok));
        QCOMPARE(rows(*m_admin, QStringLiteral("select count(*) from FuWQDLMX where YongHBM='c2'")), QStringList{QStringLiteral("1")});
    }

    void hyphenatedCodeAndAdminBranch()
    {
        auto c = m_server.connect(QString());
        // A code containing a hyphen is accepted whole. The session row's name column takes the
        // operator's name from s_czy.
        auto r = launcher::RunLogin(*c, input(QStringLiteral("01-张三"), QString()));
        QCOMPARE(int(r.outcome), int(LoginOutcome::Ok));
        QCOMPARE(rows(*m_admin, QStringLiteral("select YongHBM, YongHM from FuWQDLMX")), QStringList{QStringLiteral("01-张三|张三")});

        auto a = m_server.connect(QString());
        LoginInput in = input(QStringLiteral("admin"), QString());
        // The admin code is not in s_czy. It gets a fixed name, and its branch comes from
        // localBranch when one is given.
        in.localBranch = QStringLiteral("002");
        r = launcher::RunLogin(*a, in);
        QCOMPARE(int(r.outcome), int(LoginOutcome::Ok));
        QCOMPARE(r.gsbh, QStringLiteral("002"));
        QCOMPARE(r.mch, QStringLiteral("系统管理员"));
        auto b = m_server.connect(QString());
        // Clears the rows left by the two earlier logins.
        QVERIFY(m_admin->execute(QStringLiteral("my@sql@% delete from FuWQDLMX")));
        r = launcher::RunLogin(*b, input(QStringLiteral("admin"), QString()));
        // Without localBranch, the admin falls back to branch 001.
        QCOMPARE(r.gsbh, QStringLiteral("001"));
    }

    // Enter in "用户编号" moves to the password, as the operator types.
    void enterMovesToThePassword()
    {
        QTemporaryDir folder;
        writeConfig(folder.path());
        // Records the text of each dialog, so the test can check that none appeared.
        common::DialogRecorder rec;
        launcher::Tfrm_denglu w(folder.path());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.codeField()->setFocus();
        // Empties the edit field, so the typed keys give exactly "c2".
        w.codeField()->setEditText(QString());
        QTest::keyClicks(w.codeField(), QStringLiteral("c2"));
        QTest::keyClick(w.codeField(), Qt::Key_Return);
        QCOMPARE(w.focusWidget(), static_cast<QWidget*>(w.passwordField()));
        QCOMPARE(w.codeField()->currentText(), QStringLiteral("c2"));
        QVERIFY(rec.texts().isEmpty());
    }

    void moduleMissing()
    {
        QTemporaryDir folder;
        writeConfig(folder.path());
        common::DialogRecorder rec;
        int endCode = -1;
        // The end handler captures the exit code instead of ending the process.
        launcher::SetEndHandler([&](int code) { endCode = code; });
        {
            launcher::Tfrm_denglu w(folder.path());
            QVERIFY(w.connectToServer());
            w.codeField()->setEditText(QStringLiteral("c2"));
            w.login();
            // With no dll folder, login shows the missing-files message, ends with code 1, hides
            // the window and leaves no session row.
            QCOMPARE(rec.texts(), QStringList{QStringLiteral("运行该模块缺少必要的文件，请重新安装")});
            QCOMPARE(endCode, 1);
            QVERIFY(!w.isVisible());
        }
        launcher::SetEndHandler({});
        QVERIFY(rows(*m_admin, QStringLiteral("select * from FuWQDLMX")).isEmpty());
    }

    void normalExitAndLostConnection()
    {
        QTemporaryDir folder;
        writeConfig(folder.path());
        QVERIFY(QDir().mkpath(folder.path() + QStringLiteral("/dll")));
        // Links the built module under the name the launcher looks for in dll.
        QVERIFY(QFile::link(QStringLiteral(VMHYGL_MODULE_FILE), folder.path() + QStringLiteral("/dll/oper_vmhy.so")));
        common::DialogRecorder rec;
        int ends = 0;
        launcher::SetEndHandler([&](int) { ++ends; });

        // A normal exit: no session row, no connection-lost message.
        launcher::Tfrm_denglu w(folder.path());
        QVERIFY(w.connectToServer());
        w.codeField()->setEditText(QStringLiteral("c2"));
        w.login();
        QVERIFY2(rec.texts().isEmpty(), qPrintable(rec.texts().join(QLatin1Char(';'))));
        QWidget* main = findTopLevel("Tfrm_main");
        QVERIFY(main);
        QCOMPARE(rows(*m_admin, QStringLiteral("select YongHBM from FuWQDLMX")), QStringList{QStringLiteral("c2")});
        // The queued false answers the first exit question with Cancel. The second close has no
        // queued answer and goes ahead.
        rec.queueAnswer(false);  // "确定要退出吗？" → Cancel keeps the window
        main->close();
        QVERIFY(findTopLevel("Tfrm_main"));
        main->close();  // → OK
        // Gives the close time to finish before the session table is checked.
        QTest::qWait(100);
        QCOMPARE(rec.texts(), (QStringList{QStringLiteral("确定要退出吗？"), QStringLiteral("确定要退出吗？")}));
        QVERIFY(rows(*m_admin, QStringLiteral("select * from FuWQDLMX")).isEmpty());
        QCOMPARE(w.expectedClose(), 1);
        launcher::SetEndHandler({});
    }

    void serverKilledWhileWorking()
    {
        // A separate server, so killing it leaves m_server running for the other tests.
        ServerFixture server;
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        QTemporaryDir folder;
        writeConfig(folder.path(), server.port());
        QVERIFY(QDir().mkpath(folder.path() + QStringLiteral("/dll")));
        QVERIFY(QFile::link(QStringLiteral(VMHYGL_MODULE_FILE), folder.path() + QStringLiteral("/dll/oper_vmhy.so")));
        common::DialogRecorder rec;
        int ends = 0;
        launcher::SetEndHandler([&](int) { ++ends; });
        launcher::Tfrm_denglu w(folder.path());
        QVERIFY(w.connectToServer());
        w.codeField()->setEditText(QStringLiteral("admin"));
        w.login();
        QVERIFY(findTopLevel("Tfrm_main"));
        server.kill();
        // Waits for the end handler. The later wait and second check show that it runs only once
        // and that a single message appears.
        QTRY_COMPARE(ends, 1);
        QTest::qWait(200);
        QCOMPARE(rec.texts(), QStringList{QStringLiteral("远程连接失败，请检查网络设置，程序将退出")});
        QCOMPARE(ends, 1);
        launcher::SetEndHandler({});
        // The main window is still a visible top-level widget here and is deleted so it does not
        // outlive the test.
        delete findTopLevel("Tfrm_main");
    }

private:
    void writeConfig(const QString& folder, quint16 port = 0)
    {
        common::ConfigIni ini(folder + QStringLiteral("/Config.ini"));
        ini.setValue(QStringLiteral("IP"), QStringLiteral("127.0.0.1"));
        // Port 0 means the shared m_server's port.
        ini.setValue(QStringLiteral("Port"), QString::number(port ? port : m_server.port()));
    }

    static QWidget* findTopLevel(const char* name)
    {
        // Only visible windows count, so a closed main window is no longer found.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String(name) && w->isVisible()) return w;
        return nullptr;
    }

    // Set as the settings folder in initTestCase for the whole run.
    QTemporaryDir m_settings;
    ServerFixture m_server;
    // Administrative connection used for setup, clearing the session table and checking its rows.
    std::unique_ptr<common::RemoteConnection> m_admin;
};

// A full application is needed because the login window and module windows are real widgets.
QTEST_MAIN(TestLogin)
#include "test_login.moc"
