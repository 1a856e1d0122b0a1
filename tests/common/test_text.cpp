// Password digests, GBK lengths, quoting and date texts.
#include <QtTest>

#include "common/datetext.h"
#include "common/gbk.h"
#include "common/password.h"
#include "common/quoting.h"

using namespace common;

class TestText : public QObject {
    Q_OBJECT
private slots:
    void digest()
    {
        // PasswordDigest is the lowercase hex MD5 of the trimmed text. These are the well-known
        // MD5 values of "123" and of no bytes at all.
        QCOMPARE(PasswordDigest(QStringLiteral("123")), QStringLiteral("20afc63422f93c1d3adf1ba1802f9049"));
        QCOMPARE(PasswordDigest(QStringLiteral("  123 ")), PasswordDigest(QStringLiteral("123")));
        QCOMPARE(PasswordDigest(QString()), QStringLiteral("d47674ac2c7e54972b55dccb0338e717"));
        QCOMPARE(PasswordDigest(QStringLiteral("730264")).size(), 32);
    }

    void matches_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("ok");
        const QString d123 = QStringLiteral("20afc63422f93c1d3adf1ba1802f9049");
        QTest::newRow("exact") << "123" << d123 << true;
        QTest::newRow("blanks around typed") << " 123  " << d123 << true;
        QTest::newRow("wrong") << "124" << d123 << false;
        // An empty typed password does not match a real digest.
        QTest::newRow("empty typed") << "" << d123 << false;
        // The stored digest is compared without regard to letter case.
        QTest::newRow("upper-case digest") << "123" << d123.toUpper() << true;
        // An empty or blank stored digest accepts any typed password, even an empty one.
        QTest::newRow("empty digest any password") << "whatever" << "" << true;
        QTest::newRow("blank digest any password") << "" << "   " << true;
        // Only outer blanks are trimmed, so "1 23" does not match the digest of "123".
        QTest::newRow("inner blank is kept") << "1 23" << d123 << false;
    }
    void matches()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(bool, ok);
        QCOMPARE(PasswordMatches(typed, stored), ok);
    }

    void gbk_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("bytes");
        QTest::newRow("ascii") << "abc12" << 5;
        // Each Chinese character counts two bytes, as GBK encodes it.
        QTest::newRow("chinese") << "总公司" << 6;
        QTest::newRow("mixed") << "张三12" << 6;
        // Full-width brackets and digits also take two GBK bytes each.
        QTest::newRow("full-width sign") << "（１）" << 6;
        QTest::newRow("empty") << "" << 0;
        // A character with no GBK code counts as a single replacement byte, the '?' of the row
        // name.
        QTest::newRow("not in GBK becomes ?") << QString::fromUtf8("\xF0\x9F\x98\x80") << 1;
    }
    void gbk()
    {
        QFETCH(QString, text);
        QFETCH(int, bytes);
        QCOMPARE(GbkLength(text), bytes);
    }

    void gbkRoundTrip()
    {
        const QString text = QStringLiteral("会员管理 Members 沃莫");
        QCOMPARE(FromGbk(ToGbk(text)), text);
        // The expected bytes pin the output to GBK code values, whatever the system code page.
        QCOMPARE(ToGbk(QStringLiteral("啊")), QByteArray("\xB0\xA1"));
        // A broken sequence does not lose what follows it.
        QCOMPARE(FromGbk(QByteArray("\xFF" "ab")).right(2), QStringLiteral("ab"));
    }

    void quoting_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain") << "abc" << "'abc'";
        QTest::newRow("empty") << "" << "''";
        QTest::newRow("one quote") << "O'Neil" << "'O''Neil'";
        // Each single quote is doubled and the whole value is wrapped in quotes, so no part of it
        // can close the literal early.
        QTest::newRow("injection attempt") << "x' or '1'='1" << "'x'' or ''1''=''1'";
        QTest::newRow("only quotes") << "''" << "''''''";
        QTest::newRow("chinese") << "张'三" << "'张''三'";
    }
    void quoting()
    {
        QFETCH(QString, value);
        QFETCH(QString, quoted);
        QCOMPARE(QuoteSql(value), quoted);
    }

    void dateTexts()
    {
        // Dates are zero-padded as yyyy-MM-dd and times as HH:mm:ss, both with 24-hour clocks.
        QCOMPARE(DateText(QDate(2026, 3, 5)), QStringLiteral("2026-03-05"));
        QCOMPARE(TimeText(QTime(7, 8, 9)), QStringLiteral("07:08:09"));
        QCOMPARE(DateTimeText(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 1))), QStringLiteral("2026-12-31 23:59:01"));
        // ParseDateText takes the date part of a date-time text and rejects 29 February outside
        // leap years and the blank mask.
        QCOMPARE(*ParseDateText(QStringLiteral("2024-02-29 10:00:00")), QDate(2024, 2, 29));
        QVERIFY(!ParseDateText(QStringLiteral("2023-02-29")));
        QVERIFY(!ParseDateText(QStringLiteral("    -  -  ")));
        // A date with no time part parses as midnight.
        QCOMPARE(*ParseDateTimeText(QStringLiteral("2026-01-02")), QDateTime(QDate(2026, 1, 2), QTime(0, 0)));
        // Text order is time order.
        QVERIFY(DateTimeText(QDateTime(QDate(2026, 9, 30), QTime(23, 0))) < DateTimeText(QDateTime(QDate(2026, 10, 1), QTime(1, 0))));
    }
};

QTEST_GUILESS_MAIN(TestText)
#include "test_text.moc"
