// SMS: the gateway client against the loopback gateway, the broadcast window driven as the
// operator with just the SMS right, the timed message on a fake clock and the day's greetings
// across a restart of the client.
#include <QtTest>

#include <QApplication>
#include <QCborArray>
#include <QCborMap>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>

#include "client/core/datamodule.h"
#include "client/core/localkeys.h"
#include "client/core/localsettings.h"
#include "client/core/mainwindow.h"
#include "client/core/sysinfo.h"
#include "client/members/lunar.h"
#include "client/sms/lib/smsclient.h"
#include "client/sms/lib/smsprotocol.h"
#include "client/sms/smsbroadcast.h"
#include "client/sms/smsfiles.h"
#include "client/sms/smsgreetings.h"
#include "client/sms/tfrm_dxqf.h"
#include "common/dialogs.h"
#include "common/localsettings.h"
#include "common/remoteconnection.h"
#include "common/scrambler.h"
#include "tests/support/serverfixture.h"
#include "tools/smsgateway/fakegateway.h"

using common::DialogRecorder;
using smsgateway::FakeGateway;
using smsgateway::Mode;

namespace {

// The same account is set on the gateway in initTestCase and used by login(); passwordNeverLeaks
// searches every recorded text for kPassword, so its non-ASCII characters must also pass through
// the UTF-8 conversions used there.
const QString kUser = QStringLiteral("shop");
const QString kPassword = QStringLiteral("Pw-秘密-42");
// The day the fake clock stands on for the greetings.
const QDate kDay(2026, 9, 26);

// Writes one local client setting; the localkeys constants are plain char strings, so the key is
// converted from Latin-1 here.
void local(const char* name, const QString& value)
{
    client::WriteLocal(QString::fromLatin1(name), value);
}

// Reads a setting back, so tests can check a flag the window or the service changed.
QString local(const char* name)
{
    return client::ReadLocal(QString::fromLatin1(name));
}

// Types text as the operator would; a Chinese character arrives as a key with its text, as an
// input method delivers it.
void typeText(QWidget* widget, const QString& text)
{
    // Focus goes to the widget first so that the key events reach the widget the operator would be
    // typing in.
    widget->setFocus();
    for (const QChar c : text) {
        // ASCII characters go through keyClick, which maps them to a key; anything else is sent as
        // Key_unknown carrying the character as text, so the widget inserts the text. The loop
        // walks UTF-16 units, so a character outside the Basic Multilingual Plane would arrive as
        // two events.
        if (c.unicode() < 0x80)
            QTest::keyClick(widget, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Types lines into a memo, Enter after each.
void typeLines(QPlainTextEdit* memo, const QStringList& lines)
{
    // Each line ends with Return, so the memo text ends with a newline: typing {"x"} leaves "x\n".
    // This is why the broadcast text is expected with a trailing "\n".
    for (const QString& line : lines) {
        typeText(memo, line);
        QTest::keyClick(memo, Qt::Key_Return);
    }
}

// Builds one string per grid row from column 0, a space, then column 1, for example "12345 失败…".
// Every row must have items in both columns.
QStringList outcomes(const QTableWidget* table)
{
    QStringList out;
    for (int r = 0; r < table->rowCount(); ++r)
        out << table->item(r, 0)->text() + QLatin1Char(' ') + table->item(r, 1)->text();
    return out;
}

}  // namespace

// QtTest runs the slots in declaration order, and later slots rely on earlier ones:
// passwordNeverLeaks reads the dialog texts that cleanup gathered from every earlier test, and it
// reads the log those tests wrote.
class TestSms : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_settings.isValid());
        // The settings folder is redirected before the server or any client code starts, so local
        // settings and SMS files land in the temporary folder that timedMessageWaitsForItsDay and
        // passwordNeverLeaks inspect.
        qputenv("VMHYGL_SETTINGS_DIR", m_settings.path().toUtf8());
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
        m_admin = m_server.connect();
        QVERIFY(m_admin);
        // Seeds two card types, a second branch '002', and operator d1 of branch 001, whose only
        // permission row is the SMS right.
        QVERIFY(sql("insert into s_card_type (mch) values ('金卡'), ('银卡')"));
        QVERIFY(sql("insert into s_gs (bh, mch) values ('002', '分店')"));
        QVERIFY(sql("insert into s_czy (bh, mch, gsbh, flag, mm) values ('d1', '短信员', '001', 1, '')"));
        QVERIFY(sql("insert into s_czy_qx (bh, mch) values ('d1', '短信服务')"));
        // Cards: three gold cards with mobiles (one number shared by two of them), a stopped one,
        // one with a short number, a silver card of the other branch.
        QVERIFY(
            sql("insert into s_hy_ren (bh, mch, sjtel, gsbh) values "
                "('h1', '甲', '13800000001', '001'), ('h2', '乙', '13800000002', '001'), "
                "('h3', '丙', '13800000001', '001'), ('h4', '丁', '13800000004', '001'), "
                "('h5', '戊', '12345', '001'), ('h6', '己', '13900000006', '002')"));
        // Card k4 is stopped, and k5's person has the five-digit number, so the broadcast window
        // lists only k1, k2, k3 and k6. k1 and k3 share one mobile number, which the broadcast
        // must send only once.
        QVERIFY(
            sql("insert into s_card (bh, xxbh, mch, type, state, gsbh) values "
                "('k1', 'h1', '甲', '金卡', '启用', '001'), ('k2', 'h2', '乙', '金卡', '启用', '001'), "
                "('k3', 'h3', '丙', '金卡', '启用', '001'), ('k4', 'h4', '丁', '金卡', '停用', '001'), "
                "('k5', 'h5', '戊', '金卡', '启用', '001'), ('k6', 'h6', '己', '银卡', '启用', '002')"));

        // The refused word is what the "refused word" row of broadcastFailuresAreShown types, so
        // the gateway rejects that message while in Accept mode.
        m_gateway.setAccount(kUser, kPassword);
        m_gateway.setRefusedWords({QStringLiteral("赌博")});
        QVERIFY(m_gateway.listen());
        // The client is pointed at the loopback gateway on the port it actually bound. The
        // password is stored scrambled with kSmsPasswordKey, so the plain text is not among the
        // settings files that passwordNeverLeaks scans.
        local(client::localkeys::kDxfwqmch, QStringLiteral("127.0.0.1"));
        local(client::localkeys::kDxfwqdkh, QString::number(m_gateway.port()));
        local(client::localkeys::kDxfwqyhm, kUser);
        local(client::localkeys::kDxfwqmm, common::ScrambleString(kPassword, common::kSmsPasswordKey));
        local(client::localkeys::kDxfwqdl, QStringLiteral("1"));
        // Message boxes go to the recorder instead of blocking, so the tests can read their texts;
        // cleanupTestCase removes the backend.
        common::Dialogs::setBackend(&m_dialogs);
    }

    // Each test starts with the gateway accepting, no fixed day from a previous test, and a fresh
    // session as operator d1.
    void init()
    {
        m_gateway.setMode(Mode::Accept);
        client::SetSmsToday({});
        openSession(QStringLiteral("d1"));
    }

    void cleanup()
    {
        // Texts are gathered before clearing so that passwordNeverLeaks can scan every dialog
        // shown during the run.
        m_allDialogs += m_dialogs.texts();
        m_dialogs.clear();
        // The data module is released before the connection because openSession built it on the
        // connection's raw pointer.
        m_dm.reset();
        m_connection.reset();
        client::SetSmsToday({});
    }

    // --- The line protocol and the client's calls

    void lineFields_data()
    {
        // The rows put tab, newline, carriage return and backslashes inside fields, and also use
        // empty fields. Encoding must escape all of them so that one message stays on one line and
        // decodes back unchanged.
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("plain") << QStringList{QStringLiteral("SEND"), QStringLiteral("1"), QStringLiteral("生日快乐")};
        QTest::newRow("separators inside fields")
            << QStringList{QStringLiteral("REPLY"), QStringLiteral("a\tb"), QStringLiteral("第一行\n第二行\r"),
                           QStringLiteral("back\\slash\\t")};
        QTest::newRow("empty fields") << QStringList{QStringLiteral("SUBMIT"), QString(), QString()};
    }
    // Encodes the first field as the command and the rest as its arguments, then requires decoding
    // to give back the whole list.
    void lineFields()
    {
        QFETCH(QStringList, fields);
        const QByteArray line = sms::EncodeLine(fields.first(), fields.mid(1));
        QVERIFY(!line.contains('\n'));
        QCOMPARE(sms::DecodeLine(line), fields);
    }

    void sendContract_data()
    {
        // exception is the code lastExceptionId must report; 0 means the send was accepted.
        QTest::addColumn<bool>("connectFirst");
        QTest::addColumn<QString>("numbers");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("schedule");
        QTest::addColumn<int>("exception");
        const QString text = QStringLiteral("生日快乐😀");  // 6 code units, 16 bytes
        const QString two = QStringLiteral("13800000001;13800000002");
        // length must equal text.size() in UTF-16 units. The "length in bytes" row passes 16, the
        // UTF-8 size, and is rejected with 1002, as is empty text with length 0.
        QTest::newRow("submitted") << true << two << 2 << text << 6 << QString() << 0;
        // Without login() there is no session, so the call fails with 1001 before anything is
        // sent.
        QTest::newRow("not connected") << false << two << 2 << text << 6 << QString() << 1001;
        QTest::newRow("length in bytes") << true << two << 2 << text << 16 << QString() << 1002;
        QTest::newRow("empty text") << true << two << 2 << QString() << 0 << QString() << 1002;
        // count must equal the number of ';'-separated numbers: two numbers with count 3 gives
        // 1003.
        QTest::newRow("count differs") << true << two << 3 << text << 6 << QString() << 1003;
        QStringList many;
        // Builds one number past the limit: "138" followed by the index padded to eight digits, so
        // index 5 gives "13800000005". The count matches, so only the limit triggers 1003.
        for (int i = 0; i < sms::kMaxRecipientsPerSend + 1; ++i)
            many << QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0'));
        QTest::newRow("too many numbers")
            << true << many.join(QLatin1Char(';')) << int(many.size()) << text << 6 << QString() << 1003;
        // A schedule that does not parse as a time is rejected with 1004.
        QTest::newRow("bad schedule time") << true << two << 2 << text << 6 << QStringLiteral("明天") << 1004;
    }
    void sendContract()
    {
        QFETCH(bool, connectFirst);
        QFETCH(QString, numbers);
        QFETCH(int, count);
        QFETCH(QString, text);
        QFETCH(int, length);
        QFETCH(QString, schedule);
        QFETCH(int, exception);
        sms::SmsClient client;
        if (connectFirst) QVERIFY(login(client));
        // Remembers the gateway's count so that exactly one new submission can be checked.
        const qsizetype before = m_gateway.received().size();
        QSignalSpy submitted(&client, &sms::SmsClient::submitted);
        const int sequence = client.sendSms(numbers, ';', count, text, length, schedule, QString(), 1);
        QCOMPARE(client.lastExceptionId(), exception);
        // A rejected call returns sequence 0 and sends nothing, so there is no signal to wait for.
        if (exception != 0) {
            QCOMPARE(sequence, 0);
            return;
        }
        QVERIFY(sequence > 0);
        // The result arrives asynchronously, once the gateway answers; the signal's second
        // argument is the gateway status, where 0 means success.
        QTRY_COMPARE(submitted.size(), 1);
        QCOMPARE(submitted.at(0).at(1).toInt(), 0);
        QCOMPARE(m_gateway.received().size(), before + 1);
        // The gateway must receive the numbers split on ';' in the order given.
        QCOMPARE(m_gateway.received().last().numbers, numbers.split(QLatin1Char(';')));
        QCOMPARE(m_gateway.received().last().text, text);
        QVERIFY(client.smsUserInfo().texts.value(0) == kUser);
    }

    // A wrong password produces loginState(kLoginAnswer, kBadLogin) and its fixed message, and the
    // client stays logged out.
    void loginRefusedAndDigest()
    {
        sms::SmsClient client;
        QSignalSpy states(&client, &sms::SmsClient::loginState);
        client.initSmsSocket(QStringLiteral("127.0.0.1"), QString::number(m_gateway.port()));
        client.login(kUser, QStringLiteral("wrong"));
        QTRY_VERIFY(!states.isEmpty());
        QCOMPARE(states.at(0).at(0).toInt(), int(sms::SmsClient::kLoginAnswer));
        QCOMPARE(states.at(0).at(1).toInt(), sms::error::kBadLogin);
        QCOMPARE(client.smsErrorText(sms::error::kBadLogin), QStringLiteral("用户名或密码错误"));
        QVERIFY(!client.isLoggedIn());
        // Nobody listening: a socket error.
        sms::SmsClient nowhere;
        QSignalSpy lost(&nowhere, &sms::SmsClient::loginState);
        nowhere.initSmsSocket(QStringLiteral("127.0.0.1"), QString::number(testsupport::FreePort()));
        nowhere.login(kUser, kPassword);
        QTRY_VERIFY(!lost.isEmpty());
        QCOMPARE(lost.at(0).at(0).toInt(), int(sms::SmsClient::kSocketError));
    }

    void gatewayFailures_data()
    {
        // Each gateway mode maps to the error code the client reports for it.
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("error");
        QTest::newRow("refused") << int(Mode::Refuse) << sms::error::kRefused;
        QTest::newRow("no answer") << int(Mode::Silent) << sms::error::kNoAnswer;
        QTest::newRow("connection dropped") << int(Mode::Drop) << sms::error::kDisconnected;
    }
    void gatewayFailures()
    {
        QFETCH(int, mode);
        QFETCH(int, error);
        sms::SmsClient client;
        QVERIFY(login(client));
        // A 300 ms answer timeout makes the Silent mode fail quickly. The mode is switched only
        // after login, so the login itself still succeeds.
        client.setAnswerTimeout(300);
        m_gateway.setMode(Mode(mode));
        QSignalSpy submitted(&client, &sms::SmsClient::submitted);
        // sendSms still returns a positive sequence; the failure is reported only through the
        // submitted signal.
        QVERIFY(client.sendSms(QStringLiteral("13800000001"), ';', 1, QStringLiteral("你好"), 2, {}, {}, 1) > 0);
        QTRY_COMPARE(submitted.size(), 1);
        QCOMPARE(submitted.at(0).at(1).toInt(), error);
        QVERIFY(!client.smsErrorText(error).isEmpty());
    }

    // --- The broadcast window

    void broadcastSendsEachNumberOnce()
    {
        client::Tfrm_dxqf w;
        w.show();
        // Showing the window starts its own connection and login, which completes asynchronously.
        QTRY_VERIFY(w.loggedIn());
        // Every active card with a mobile number, of every type and branch.
        QCOMPARE(cardNumbers(w),
                 (QStringList{QStringLiteral("k1"), QStringLiteral("k2"), QStringLiteral("k3"), QStringLiteral("k6")}));
        auto* type = w.findChild<QComboBox*>(QStringLiteral("type_edit"));
        type->setFocus();
        QTest::keyClick(type, Qt::Key_Down);  // 金卡
        QCOMPARE(type->currentText(), QStringLiteral("金卡"));
        // Choosing the card type narrows the list to the three active gold cards of branch 001.
        QCOMPARE(cardNumbers(w), (QStringList{QStringLiteral("k1"), QStringLiteral("k2"), QStringLiteral("k3")}));
        auto* arrow = w.findChild<QPushButton*>(QStringLiteral("jt_Button"));
        QTest::mouseClick(arrow, Qt::LeftButton);
        QTest::mouseClick(arrow, Qt::LeftButton);
        auto* numbers = w.findChild<QPlainTextEdit*>(QStringLiteral("sj_memo"));
        // After two clicks of jt_Button, sj_memo splits into six pieces on newline; the test
        // relies only on that count.
        QCOMPARE(numbers->toPlainText().split(QLatin1Char('\n')).size(), 6);
        // Ctrl+End moves the cursor to the end, and Return starts a new line, so the typed lines
        // are added after the existing text.
        QTest::keyClick(numbers, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(numbers, Qt::Key_Return);
        // Blank lines, surrounding spaces and a repeated number are typed on purpose. The expected
        // list shows that the send trims the numbers, drops blank lines and keeps each number
        // once: 13800000001 for k1 and k3, 13800000002, and 13900000006.
        typeLines(numbers, {QString(), QStringLiteral("  13900000006 "), QString(), QStringLiteral("13800000002")});
        typeLines(w.findChild<QPlainTextEdit*>(QStringLiteral("nr_Memo")), {QStringLiteral("本周会员日八折")});
        QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("ok_Button")), Qt::LeftButton);

        const QStringList expected{QStringLiteral("13800000001"), QStringLiteral("13800000002"),
                                   QStringLiteral("13900000006")};
        QTRY_VERIFY(w.broadcast() && w.broadcast()->finished());
        QCOMPARE(m_gateway.received().last().numbers, expected);
        // The trailing newline comes from the Return that typeLines presses after the text.
        QCOMPARE(m_gateway.received().last().text, QStringLiteral("本周会员日八折\n"));
        const QStringList shown = outcomes(w.findChild<QTableWidget*>(QStringLiteral("jg_Grid")));
        // The grid has one row per distinct number, and each row must show the sent status.
        QCOMPARE(shown.size(), 3);
        for (const QString& row : shown) QVERIFY2(row.contains(QStringLiteral("已发送")), qPrintable(row));
        auto* progress = w.findChild<QProgressBar*>(QStringLiteral("jd_Bar"));
        QCOMPARE(progress->value(), progress->maximum());
        // The confirmation names the sequence number that the gateway recorded for this send.
        QVERIFY(m_dialogs.texts().contains(
            QStringLiteral("序号为：%1 的短信数据已送出").arg(m_gateway.received().last().sequence)));
    }

    void broadcastFailuresAreShown_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reason");
        // "refused word" keeps the gateway in Accept mode, so the refusal comes from the message
        // content.
        QTest::newRow("refused") << int(Mode::Refuse) << QStringLiteral("通知") << QStringLiteral("短信服务器拒绝发送");
        QTest::newRow("refused word") << int(Mode::Accept) << QStringLiteral("赌博") << QStringLiteral("禁用词语");
        QTest::newRow("timed out") << int(Mode::Silent) << QStringLiteral("通知") << QStringLiteral("没有应答");
        QTest::newRow("dropped") << int(Mode::Drop) << QStringLiteral("通知") << QStringLiteral("连接已断开");
    }
    void broadcastFailuresAreShown()
    {
        QFETCH(int, mode);
        QFETCH(QString, text);
        QFETCH(QString, reason);
        client::Tfrm_dxqf w;
        w.show();
        QTRY_VERIFY(w.loggedIn());
        w.smsClient()->setAnswerTimeout(300);
        m_gateway.setMode(Mode(mode));
        // 12345 is too short to be a mobile number. It fails in row 0 of the grid, while
        // 13800000001 fails in row 1 with the gateway's reason.
        typeLines(w.findChild<QPlainTextEdit*>(QStringLiteral("sj_memo")),
                  {QStringLiteral("13800000001"), QStringLiteral("12345")});
        typeText(w.findChild<QPlainTextEdit*>(QStringLiteral("nr_Memo")), text);
        QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("ok_Button")), Qt::LeftButton);
        QTRY_VERIFY(w.broadcast() && w.broadcast()->finished());
        const QStringList shown = outcomes(w.findChild<QTableWidget*>(QStringLiteral("jg_Grid")));
        QCOMPARE(shown.size(), 2);
        QVERIFY2(shown.at(0).startsWith(QStringLiteral("12345 失败")), qPrintable(shown.at(0)));
        QVERIFY2(shown.at(1).startsWith(QStringLiteral("13800000001 失败")) && shown.at(1).contains(reason),
                 qPrintable(shown.at(1)));
        // The closing dialog counts both failures, the short number and the real one.
        QCOMPARE(m_dialogs.lastText(), QStringLiteral("有 2 个号码的短信没有发出，请看发送结果中标为失败的号码"));
    }

    void refusedInputs()
    {
        // With the day fixed, rq_date starts on kDay, and moving it back one day makes the date
        // earlier than today.
        client::SetSmsToday([] { return kDay; });
        client::Tfrm_dxqf w;
        w.show();
        auto* ok = w.findChild<QPushButton*>(QStringLiteral("ok_Button"));
        auto* numbers = w.findChild<QPlainTextEdit*>(QStringLiteral("sj_memo"));
        // A line of spaces counts as no number at all.
        typeLines(numbers, {QStringLiteral("  ")});
        QTest::mouseClick(ok, Qt::LeftButton);
        QCOMPARE(m_dialogs.lastText(), QStringLiteral("手机号不能为空！"));
        typeLines(numbers, {QStringLiteral("13800000001")});
        QTest::mouseClick(ok, Qt::LeftButton);
        QCOMPARE(m_dialogs.lastText(), QStringLiteral("发送内容不能为空！"));
        typeText(w.findChild<QPlainTextEdit*>(QStringLiteral("nr_Memo")), QStringLiteral("中秋快乐"));
        // dsfs_Radio enables rq_date, which starts on the fixed day.
        QTest::mouseClick(w.findChild<QRadioButton*>(QStringLiteral("dsfs_Radio")), Qt::LeftButton);
        auto* date = w.findChild<QDateEdit*>(QStringLiteral("rq_date"));
        QVERIFY(date->isEnabled());
        QCOMPARE(date->date(), kDay);
        date->setFocus();
        // The Down key then changes the day section, giving kDay minus one.
        date->setCurrentSection(QDateTimeEdit::DaySection);  // the operator clicks on the day
        QTest::keyClick(date, Qt::Key_Down);
        QCOMPARE(date->date(), kDay.addDays(-1));
        // The flag is set to 0 first, so reading 0 afterwards shows that the refused save did not
        // change it, and no message with that text reached the gateway.
        local(client::localkeys::kDxdayFsbs, QStringLiteral("0"));
        QTest::mouseClick(ok, Qt::LeftButton);
        QCOMPARE(m_dialogs.lastText(), QStringLiteral("发送日期不能早于今天！"));
        QCOMPARE(local(client::localkeys::kDxdayFsbs), QStringLiteral("0"));
        QVERIFY(lastText() != QStringLiteral("中秋快乐"));
    }

    void closedWindowHearsNothing()
    {
        // Counts the gateway connections before the window opens, so the window's own connection
        // can be seen ending.
        const int before = m_gateway.connections();
        {
            client::Tfrm_dxqf w;
            w.show();
            QTRY_VERIFY(w.loggedIn());
            // In Silent mode the gateway receives the message but does not answer, so the window
            // is still waiting when it is closed.
            m_gateway.setMode(Mode::Silent);
            typeLines(w.findChild<QPlainTextEdit*>(QStringLiteral("sj_memo")), {QStringLiteral("13800000001")});
            typeText(w.findChild<QPlainTextEdit*>(QStringLiteral("nr_Memo")), QStringLiteral("稍后"));
            QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("ok_Button")), Qt::LeftButton);
            QTRY_COMPARE(lastText(), QStringLiteral("稍后"));
            // Escape closes the window, and the scope then destroys it.
            QTest::keyClick(&w, Qt::Key_Escape);
            QVERIFY(!w.isVisible());
        }
        // The window's connection ends with it; a late reply reaches nobody.
        QTRY_VERIFY(m_gateway.connections() <= before);
        m_dialogs.clear();
        // The reply is sent after the window is gone. Waiting 200 ms gives it time to arrive; no
        // dialog may appear.
        m_gateway.sendReply(QStringLiteral("13800000001"), QStringLiteral("收到"));
        QTest::qWait(200);
        QVERIFY(m_dialogs.texts().isEmpty());
    }

    void openedFromMainWindowWithTheRight()
    {
        auto window = mainWindow();
        QString opened;
        // The zero timer is queued before the click. The click opens a modal window whose event
        // loop runs the timer, which records the window's class name and closes it with Escape so
        // that mouseClick can return.
        QTimer::singleShot(0, this, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            opened = modal ? modal->metaObject()->className() : QString();
            if (modal) QTest::keyClick(modal, Qt::Key_Escape);
        });
        QTest::mouseClick(window->findChild<QToolButton*>(QStringLiteral("dx_Button")), Qt::LeftButton);
        QCOMPARE(opened, QStringLiteral("client::Tfrm_dxqf"));
        // Opening the window leaves the main window on section "xtgl".
        QCOMPARE(window->currentSection(), QStringLiteral("xtgl"));
    }

    // --- The timed message and the greetings, on the fake clock

    void timedMessageWaitsForItsDay()
    {
        client::SetSmsToday([] { return kDay; });
        {
            client::Tfrm_dxqf w;
            w.show();
            // A blank line and a repeated number are typed, and the sent list must contain each
            // number once.
            typeLines(w.findChild<QPlainTextEdit*>(QStringLiteral("sj_memo")),
                      {QStringLiteral("13800000004"), QString(), QStringLiteral("13800000004"),
                       QStringLiteral("13900000006")});
            typeText(w.findChild<QPlainTextEdit*>(QStringLiteral("nr_Memo")), QStringLiteral("国庆快乐"));
            QTest::mouseClick(w.findChild<QRadioButton*>(QStringLiteral("dsfs_Radio")), Qt::LeftButton);
            auto* date = w.findChild<QDateEdit*>(QStringLiteral("rq_date"));
            date->setFocus();
            date->setCurrentSection(QDateTimeEdit::DaySection);
            // Two Up presses on the day section move the date to kDay plus two days, which is the
            // date stored in kDxdayDate.
            QTest::keyClick(date, Qt::Key_Up);
            QTest::keyClick(date, Qt::Key_Up);
            QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("ok_Button")), Qt::LeftButton);
            QCOMPARE(m_dialogs.lastText(), QStringLiteral("保存成功！"));
        }
        // A pending timed message is recorded as flag "1" together with its date.
        QCOMPARE(local(client::localkeys::kDxdayFsbs), QStringLiteral("1"));
        QCOMPARE(local(client::localkeys::kDxdayDate), QStringLiteral("2026-09-28"));
        // The number and text lists are saved in the settings folder, not next to the executable.
        QVERIFY(QFile::exists(m_settings.path() + QStringLiteral("/dshsj_memo.txt")));
        QVERIFY(QFile::exists(m_settings.path() + QStringLiteral("/jnrday_memo.txt")));
        QVERIFY(!QFile::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/dshsj_memo.txt")));

        auto texts = [this] {
            QStringList out;
            for (const smsgateway::Received& r : m_gateway.received()) out << r.text;
            return out;
        };
        // On kDay the client starts and logs in, but holds the message because its day has not
        // come.
        startAndSettle();  // the day before: held
        QVERIFY(!texts().contains(QStringLiteral("国庆快乐")));
        // Moving the clock to the stored day lets the next start send the message.
        client::SetSmsToday([] { return kDay.addDays(2); });
        startAndSettle();
        QTRY_VERIFY(texts().contains(QStringLiteral("国庆快乐")));
        QCOMPARE(m_gateway.received().last().numbers,
                 (QStringList{QStringLiteral("13800000004"), QStringLiteral("13900000006")}));
        // The flag returns to "0" after sending, which is why the third start does not send the
        // message again.
        QCOMPARE(local(client::localkeys::kDxdayFsbs), QStringLiteral("0"));
        startAndSettle();  // started again that day: not sent twice
        QCOMPARE(texts().count(QStringLiteral("国庆快乐")), 1);
    }

    void greetingsOncePerMemberPerDay()
    {
        // These checks fix the premises of the rows: kDay has a lunar code, and its lunar day is
        // not the one given to g7.
        QVERIFY(client::LunarCode(kDay) > 0);
        // %1 is today's solar month and day, %2 and %3 are today's lunar month and day names, and
        // %4 is LunarNumeric(kDay), which becomes g6's solar birthday.
        const QString solar = kDay.toString(QStringLiteral("MM-dd"));
        // g1 solar today, g2 lunar today, g3 and g4 share one number, g5 of the other branch,
        // g6 a solar date equal to today's lunar month and day (not its birthday), g7 lunar
        // names of another day.
        QVERIFY(
            sql(QStringLiteral("insert into s_hy_ren (bh, mch, sjtel, gsbh, birth, birthflag, birthm, birthd) values "
                               "('g1', '寿星一', '13700000001', '001', '1980-%1', 0, null, null), "
                               "('g2', '寿星二', '13700000002', '001', '1975-01-02', 1, '%2', '%3'), "
                               "('g3', '寿星三', '13700000003', '001', '1990-%1', 0, null, null), "
                               "('g4', '寿星四', '13700000003', '001', '1991-%1', 0, null, null), "
                               "('g5', '分店寿星', '13700000005', '002', '1985-%1', 0, null, null), "
                               "('g6', '不是今天', '13700000006', '001', '1985-%4', 0, null, null), "
                               "('g7', '另一天', '13700000007', '001', '1985-03-03', 1, '%2', '初一')")
                    .arg(solar, client::LunarMonthName(kDay), client::LunarDayName(kDay), client::LunarNumeric(kDay))));
        QVERIFY(client::LunarDayName(kDay) != QStringLiteral("初一"));
        // The greeting text file must exist for the greetings to have anything to send.
        QVERIFY(WriteGreeting(QStringLiteral("生日快乐！")));
        // Only the birthday greeting is switched on; it is switched off at the end so that later
        // starts send nothing of their own.
        local(client::localkeys::kDxbirth, QStringLiteral("1"));
        local(client::localkeys::kDxday, QStringLiteral("0"));
        local(client::localkeys::kDxfzhjg, QStringLiteral("0"));
        client::SetSmsToday([] { return kDay; });

        // Refused the first time: the members are not marked greeted and are tried at the next start.
        m_gateway.setMode(Mode::Refuse);
        // While the gateway refuses, no birth rows are written, so no member counts as greeted.
        startAndSettle();
        QTRY_COMPARE(count(QStringLiteral("t_dxfs where lx='birth'")), 0);
        m_gateway.setMode(Mode::Accept);
        // Clearing the day marker lets the next start try the greetings again.
        local(client::localkeys::kBirthFsdate1, QString());
        const qsizetype before = m_gateway.received().size();
        startAndSettle();
        // All greetings go out as one send. g3 and g4 share one number, so three numbers are sent.
        // g5 of branch 002, g6 and g7 are left out.
        QTRY_COMPARE(m_gateway.received().size(), before + 1);
        QStringList numbers = m_gateway.received().last().numbers;
        numbers.sort();
        QCOMPARE(numbers, (QStringList{QStringLiteral("13700000001"), QStringLiteral("13700000002"),
                                       QStringLiteral("13700000003")}));
        QCOMPARE(m_gateway.received().last().text, QStringLiteral("生日快乐！"));
        // The marker now holds kDay.
        QCOMPARE(local(client::localkeys::kBirthFsdate1), QStringLiteral("2026-09-26"));
        // Four rows are recorded, one per member greeted, even though only three numbers were
        // sent.
        QCOMPARE(count(QStringLiteral("t_dxfs where lx='birth' and rq='2026-09-26'")), 4);

        // Restarted, even on a computer that has not marked the day sent: nobody twice.
        local(client::localkeys::kBirthFsdate1, QString());
        // With the marker cleared again, only the t_dxfs rows for today remain, and they are
        // enough to prevent a second send.
        startAndSettle();
        QCOMPARE(m_gateway.received().size(), before + 1);
        // The next day is another day.
        client::SetSmsToday([] { return kDay.addDays(1); });
        startAndSettle();
        // On the next day no member in these rows has a birthday, so nothing more is sent.
        QCOMPARE(m_gateway.received().size(), before + 1);  // nobody's birthday
        local(client::localkeys::kDxbirth, QStringLiteral("0"));
    }

    // This slot runs after all the others, so its sources cover the whole run: every dialog text,
    // the SMS log, each raw line the gateway received, and each file in the settings folder.
    void passwordNeverLeaks()
    {
        // The settings page's login test, refused and accepted, leaves nothing either.
        QStringList sources = m_allDialogs;
        QFile log(client::SmsFilePath(QString::fromLatin1(client::kSmsLogFile)));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString logText = QString::fromUtf8(log.readAll());
        // The log must contain a successful login, so a log left empty cannot pass the scan.
        QVERIFY(logText.contains(QStringLiteral("登录成功!")));
        sources << logText;
        for (const QByteArray& line : m_gateway.lines()) sources << QString::fromUtf8(line);
        // Every file of the settings folder: the settings keys, the lists, the log.
        const QDir folder(m_settings.path());
        for (const QString& name : folder.entryList(QDir::Files)) {
            QFile file(folder.filePath(name));
            if (file.open(QIODevice::ReadOnly)) sources << QString::fromUtf8(file.readAll());
        }
        // On failure only the first 200 characters of the offending text are printed.
        for (const QString& s : sources) QVERIFY2(!s.contains(kPassword), qPrintable(s.left(200)));
        // At least one login must have reached the gateway, so the scan had something to catch.
        QVERIFY(m_gateway.logins() > 0);
    }

    void cleanupTestCase() { common::Dialogs::setBackend(nullptr); }

private:
    // Waits up to five seconds for the first login state. A state emitted before wait() starts
    // still counts, hence the isEmpty check. Only an answer with code 0 counts as success, and
    // only then is enableSendSms called.
    bool login(sms::SmsClient& client)
    {
        QSignalSpy states(&client, &sms::SmsClient::loginState);
        client.initSmsSocket(QStringLiteral("127.0.0.1"), QString::number(m_gateway.port()));
        client.login(kUser, kPassword);
        if (!states.wait(5000) && states.isEmpty()) return false;
        if (states.at(0).at(0).toInt() != sms::SmsClient::kLoginAnswer || states.at(0).at(1).toInt() != 0) return false;
        client.enableSendSms();
        return true;
    }

    // Gives an empty string when the gateway has received nothing yet.
    QString lastText() const { return m_gateway.received().isEmpty() ? QString() : m_gateway.received().last().text; }

    static bool WriteGreeting(const QString& text)
    {
        // Writes the greeting into the SMS file that the greetings send.
        return client::WriteSmsFile(QString::fromLatin1(client::kBirthTextFile), text);
    }

    // Lists the bh column of the window's card data set in its record order.
    QStringList cardNumbers(const client::Tfrm_dxqf& w)
    {
        QStringList out;
        const common::DataSet& cards = w.cards();
        for (int r = 0; r < cards.recordCount(); ++r) out << cards.text(r, cards.fieldIndex(u"bh"));
        return out;
    }

    void openSession(const QString& code)
    {
        // The data module is built on the new connection's raw pointer, so the connection must
        // outlive it. Sysinfo is set to d1 of branch 001 to match.
        m_connection = m_server.connect(code);
        QVERIFY(m_connection);
        m_dm = std::make_unique<client::Tfrom_DM>(m_connection.get());
        client::Sysinfo() = {code, QStringLiteral("短信员"), QStringLiteral("001")};
    }

    // The main window of the operator with just the SMS right, on a connection of its own.
    std::unique_ptr<client::Tfrm_main> mainWindow()
    {
        // The old module is released before its connection is replaced, so it never refers to a
        // closed connection.
        m_dm.reset();
        m_connection = m_server.connect(QStringLiteral("d1"));
        m_dm = std::make_unique<client::Tfrom_DM>(m_connection.get());
        client::Sysinfo() = {QStringLiteral("d1"), QStringLiteral("短信员"), QStringLiteral("001")};
        // The module's creation hook starts the SMS service.
        auto window = std::make_unique<client::Tfrm_main>(nullptr);
        window->show();
        return window;
    }

    // Starts the client, lets its login and greetings run, and ends it.
    void startAndSettle()
    {
        // Records the login count, so the wait below sees exactly one new login from this start.
        const int logins = m_gateway.logins();
        auto window = mainWindow();
        QTRY_COMPARE(m_gateway.logins(), logins + 1);
        // Whatever the greetings sent has been answered once the gateway saw no more for a while.
        qsizetype seen = -1;
        // Polls every 300 ms until two readings match: counts 3, 4, 4 stop after the third wait.
        while (seen != m_gateway.received().size()) {
            seen = m_gateway.received().size();
            QTest::qWait(300);
        }
        // Destroying the window ends this run of the client before the next start.
        window.reset();
    }

    int count(const QString& tableAndCondition)
    {
        // Prepends "select count(*) from ", so the argument is a table with an optional where
        // clause, such as "t_dxfs where lx='birth'".
        return testsupport::QueryValue(*m_admin, QStringLiteral("select count(*) from ") + tableAndCondition).toInt();
    }

    // Every statement runs on the admin connection with the "my@sql@% " prefix that execute is
    // given throughout these tests.
    bool sql(const QString& text) { return m_admin->execute(QStringLiteral("my@sql@% ") + text); }
    // The char overload decodes UTF-8, so the Chinese literals in the seed statements arrive
    // intact.
    bool sql(const char* text) { return sql(QString::fromUtf8(text)); }

    // Members are destroyed in reverse order, so m_dm goes before m_connection and both go before
    // the server and the settings folder.
    QTemporaryDir m_settings;
    testsupport::ServerFixture m_server;
    std::unique_ptr<common::RemoteConnection> m_admin;
    std::unique_ptr<common::RemoteConnection> m_connection;
    std::unique_ptr<client::Tfrom_DM> m_dm;
    FakeGateway m_gateway;
    DialogRecorder m_dialogs;
    // Collects every dialog text across all tests, for passwordNeverLeaks.
    QStringList m_allDialogs;
};

// Because QApplication is included, QTEST_MAIN creates a QApplication, which the windows need.
QTEST_MAIN(TestSms)
#include "test_sms.moc"
