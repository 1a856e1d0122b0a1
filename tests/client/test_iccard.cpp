// The IC card routines against the simulated SLE4442 card and a real server holding the card
// password in parameter row 1.
#include <QtTest>

#include <QTemporaryDir>

#include "client/core/datamodule.h"
#include "client/core/iccard.h"
#include "client/core/localkeys.h"
#include "client/core/localsettings.h"
#include "common/dialogs.h"
#include "common/scrambler.h"
#include "tests/support/clientfixture.h"

using namespace client;

// Starts one server for the whole run in initTestCase and lays down a blank simulated card before
// each test, so each test begins with an empty card and no open reader.
class TestIcCard : public QObject {
    Q_OBJECT

    QString cardFile() const { return QDir(m_client.settingsPath()).filePath(QStringLiteral("card.ini")); }

    // Runs a routine; the message it showed, or "" when it succeeded.
    template <typename F>
    QString outcome(F&& routine)
    {
        // Created before the routine runs, so every dialog it shows is recorded.
        common::DialogRecorder rec;
        // Guarded returns false when the routine was stopped, and the message it showed is then
        // the last recorded text.
        const bool ok = common::Guarded(routine);
        // A success that still showed a dialog returns "<unexpected> " plus its text, so a
        // comparison with "" fails and names the message.
        if (ok) return rec.requests().isEmpty() ? QString() : QStringLiteral("<unexpected> ") + rec.lastText();
        return rec.lastText();
    }

private slots:
    void initTestCase()
    {
        QString error;
        // On failure start fills error, which QVERIFY2 prints.
        QVERIFY2(m_client.start(&error), qPrintable(error));
        m_conn = &m_client.admin();
        // The card routines are pointed at card.ini in the fixture's settings folder, where the
        // simulated card lives.
        WriteLocal(QString::fromLatin1(localkeys::kIcCardFile), cardFile());
        // IC card management on with the card password "A1B2C3", stored scrambled.
        QVERIFY(m_conn->execute(QStringLiteral("my@sql@% delete from s_system_param where sn=1;"
                                               "insert into s_system_param (sn,paramvalue) values (1,'%1')")
                                    .arg(common::ScrambleString(QStringLiteral("A1B2C3"), common::kCardPasswordKey))));
        // Checked only after the parameter row exists.
        QVERIFY(IcCardManagementOn());
    }

    void init()
    {
        // Every test starts from a blank card whose security code is A1B2C3.
        SimulatedIcCard::insertBlankCard(cardFile(), QStringLiteral("A1B2C3"));
        // Clearing the reader makes the next routine open it again, so reader state from the
        // previous test is not reused.
        SetIcReader(nullptr);
    }

    void roundTrip()
    {
        // The number has blanks around it; the read below gives it back trimmed.
        QCOMPARE(outcome([] { WriteIcCard(QStringLiteral(" 8001 "), QStringLiteral("120.50")); }), QString());
        QString number;
        QCOMPARE(outcome([&] { number = ReadIcCardNumber(); }), QString());
        QCOMPARE(number, QStringLiteral("8001"));
        // The bytes on the card are enciphered; deciphered they are the card's layout.
        QByteArray raw;
        // A second view of the same file, to see the bytes as stored.
        SimulatedIcCard sim(cardFile());
        // 0 means the read succeeded.
        QCOMPARE(sim.read(1, 32, 32, raw), 0);
        QVERIFY(!raw.contains("8001"));
        // IcCipher undoes itself with the same key, as keyConversion shows, so this gives back the
        // plain layout.
        const QByteArray plain = IcCipher(QStringLiteral("A1B2C3"), raw);
        // The layout is the number, a caret, the balance right-aligned in 12 bytes, the date as
        // yyyyMMdd, then blanks to 32 bytes; here 4 + 1 + 12 + 8 = 25 bytes, padded by 7.
        QCOMPARE(plain, QByteArray("8001^       120.5") + QDate::currentDate().toString("yyyyMMdd").toLatin1() +
                            QByteArray(32 - 25, ' '));
        // Trailing zeros of the balance are not kept, so 120.50 comes back as 120.5.
        QCOMPARE(IcCardBalanceFromText(plain), QStringLiteral("120.5"));
    }

    void layout_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("balance");
        QTest::addColumn<QByteArray>("expected");  // before the date; empty: refused
        QTest::newRow("zero") << "A1"
                              << "0.00" << QByteArray("A1^           0");
        QTest::newRow("shortest form") << "7"
                                       << "15.10" << QByteArray("7^        15.1");
        // An 11-byte number fills the 32 bytes exactly: 11 + 1 + 12 + 8.
        QTest::newRow("eleven bytes") << "12345678901"
                                      << "1" << QByteArray("12345678901^           1");
        // One more byte does not fit, so the text is refused.
        QTest::newRow("twelve bytes") << "123456789012"
                                      << "1" << QByteArray();
        // Six Chinese characters count two bytes each, 12 in all, so they are refused like the
        // twelve-byte number.
        QTest::newRow("chinese counts two") << "卡号一二三四"
                                            << "1" << QByteArray();
        // The 14-character balance is wider than its 12 bytes.
        QTest::newRow("balance too wide") << "1"
                                          << "123456789012.5" << QByteArray();
    }
    void layout()
    {
        QFETCH(QString, number);
        QFETCH(QString, balance);
        QFETCH(QByteArray, expected);
        // A fixed day keeps the expected date bytes fixed.
        const QDate day(2026, 12, 13);
        const QByteArray plain = IcCardPlainText(number, balance, day);
        if (expected.isEmpty()) {
            QVERIFY(plain.isEmpty());
            return;
        }
        QCOMPARE(plain.size(), 32);
        // Compares the number, caret, balance and date; what follows is padding.
        QCOMPARE(plain.left(expected.size() + 8), expected + "20261213");
        QCOMPARE(IcCardNumberFromText(plain), number);
    }

    void keyConversion()
    {
        // Six hex digits in either case give three bytes.
        QCOMPARE(IcSecurityCode(QStringLiteral("A1b2C3")), QByteArray("\xA1\xB2\xC3", 3));
        // Surrounding blanks are trimmed first.
        QCOMPARE(IcSecurityCode(QStringLiteral(" FFFFFF ")), QByteArray("\xFF\xFF\xFF", 3));
        // Five digits, or a character that is not hex, give an empty code.
        QVERIFY(IcSecurityCode(QStringLiteral("12345")).isEmpty());
        QVERIFY(IcSecurityCode(QStringLiteral("12345G")).isEmpty());
        const QByteArray data("some card bytes 0123456789abcdef");
        QCOMPARE(IcCipher(QStringLiteral("k"), IcCipher(QStringLiteral("k"), data)), data);
        // The cipher depends on the key.
        QVERIFY(IcCipher(QStringLiteral("k"), data) != IcCipher(QStringLiteral("j"), data));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        // Each row sets one key in card.ini to fake a fault, with the message that reading and
        // writing must then show.
        QTest::newRow("no reader") << "reader/state"
                                   << "absent"
                                   << "设备初始化错误!";
        QTest::newRow("reader fault") << "reader/state"
                                      << "fault"
                                      << "读写器错误!";
        QTest::newRow("no card") << "card/present"
                                 << "false"
                                 << "请插入卡!";
        QTest::newRow("other card type") << "card/type"
                                         << "24C02"
                                         << "卡类型不正确!";
        QTest::newRow("wrong security code") << "card/code"
                                             << "FFFFFF"
                                             << "卡密码不正确!";
        // No tries left refuses the card with the same message as a wrong code.
        QTest::newRow("locked card") << "card/attempts"
                                     << "0"
                                     << "卡密码不正确!";
    }
    void failures()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, message);
        // A first number is written while the card is still sound.
        QCOMPARE(outcome([] { WriteIcCard(QStringLiteral("8002"), QStringLiteral("5")); }), QString());
        // The key's old value, kept to undo the fault afterwards.
        const QString before = QSettings(cardFile(), QSettings::IniFormat).value(key).toString();
        SimulatedIcCard::setValue(cardFile(), key, value);
        SetIcReader(nullptr);  // as a new module run: the reader is opened again
        QCOMPARE(outcome([] { ReadIcCardNumber(); }), message);
        // The write is refused with the same message and must leave the card unchanged.
        QCOMPARE(outcome([] { WriteIcCard(QStringLiteral("8003"), QStringLiteral("5")); }), message);
        // Nothing was written: with the fault gone the card still holds the first number.
        SimulatedIcCard::setValue(cardFile(), key, before);
        // attempts goes back to 3 as well, which also undoes the locked-card row's 0.
        SimulatedIcCard::setValue(cardFile(), QStringLiteral("card/attempts"), QStringLiteral("3"));
        SetIcReader(nullptr);
        QString number;
        QCOMPARE(outcome([&] { number = ReadIcCardNumber(); }), QString());
        // Still 8002, so the refused write of 8003 changed nothing.
        QCOMPARE(number, QStringLiteral("8002"));
    }

    void writeFailureAndBadReads()
    {
        // failwrite makes the card refuse writes.
        SimulatedIcCard::setValue(cardFile(), QStringLiteral("card/failwrite"), QStringLiteral("true"));
        QCOMPARE(outcome([] { WriteIcCard(QStringLiteral("8004"), QStringLiteral("1")); }),
                 QStringLiteral("写卡错误!"));
        // The 12-byte number is refused with its own message rather than a write error.
        QCOMPARE(outcome([] { WriteIcCard(QStringLiteral("123456789012"), QStringLiteral("1")); }),
                 QStringLiteral("卡号太长，IC卡写不下!"));
        // A blank card holds no number: the read says so instead of answering an empty number.
        QCOMPARE(outcome([] { ReadIcCardNumber(); }), QStringLiteral("读卡错误!"));
    }

    void wrongCodesLockTheCard()
    {
        SimulatedIcCard sim(cardFile());
        // presentCode answers 1 for each refused code.
        for (int i = 0; i < 3; ++i) QCOMPARE(sim.presentCode(1, QByteArray("\x00\x00\x00", 3)), 1);
        // Three wrong codes lock it: even the right code is refused now.
        QCOMPARE(sim.presentCode(1, QByteArray("\xA1\xB2\xC3", 3)), 1);
        // The routines report a locked card as a wrong password.
        QCOMPARE(outcome([] { ReadIcCardNumber(); }), QStringLiteral("卡密码不正确!"));
    }

private:
    // Started once in initTestCase and shared by every test.
    testsupport::ClientFixture m_client;
    common::RemoteConnection* m_conn = nullptr;  // the test's own statements
};

// The class is declared in this file with Q_OBJECT, so its moc output is included at the end.
QTEST_MAIN(TestIcCard)
#include "test_iccard.moc"
