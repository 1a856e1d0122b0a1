/*
 * Tests the reversible scrambler. ScrambleText turns bytes into printable ASCII under a 16-bit
 * key, and UnscrambleText restores them. ScrambleString and UnscrambleString do the same for
 * QString, going through GBK. The checks cover output length, the characters allowed, dependence
 * on the key, and a stray trailing character.
 */
#include <QtTest>

#include "common/gbk.h"
#include "common/scrambler.h"

using namespace common;

class TestScrambler : public QObject {
    Q_OBJECT
private slots:
    void lengths_data()
    {
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<int>("scrambledLength");
        QTest::newRow("empty") << QByteArray() << 0;
        // Output length is 4n/3 rounded up: 1 byte gives 2, 4 give 6 (5.33 rounded up), 7 give 10
        // and 256 give 342.
        QTest::newRow("1 byte") << QByteArray("a") << 2;
        QTest::newRow("2 bytes") << QByteArray("ab") << 3;
        QTest::newRow("3 bytes") << QByteArray("abc") << 4;
        QTest::newRow("4 bytes") << QByteArray("abcd") << 6;
        QTest::newRow("7 bytes") << QByteArray("abcdefg") << 10;
        QTest::newRow("all byte values") << [] {
            QByteArray b;
            for (int i = 0; i < 256; ++i) b += char(i);
            return b;
        }() << 342;
    }
    void lengths()
    {
        QFETCH(QByteArray, plain);
        QFETCH(int, scrambledLength);
        // Each length is checked under both named keys and the two extreme 16-bit keys.
        for (quint16 key : {kServerConfigKey, kCardPasswordKey, quint16(0), quint16(0xFFFF)}) {
            const QString s = ScrambleText(plain, key);
            QCOMPARE(s.size(), scrambledLength);
            QCOMPARE(UnscrambleText(s, key), plain);
            // Every output character must lie between '!' and '~' and be none of the single quote,
            // '=' and ';'.
            for (QChar c : s) QVERIFY2(c.unicode() > 32 && c.unicode() < 127 && c != u'\'' && c != u'=' && c != u';', "not printable");
        }
    }

    void chineseRoundTrip()
    {
        const QString text = QStringLiteral("会员卡密码123abc");
        // Six Chinese characters take two GBK bytes each, and the six ASCII characters one each:
        // 16 bytes.
        QCOMPARE(ToGbk(text).size(), 16);
        QCOMPARE(UnscrambleString(ScrambleString(text, kCardPasswordKey), kCardPasswordKey), text);
    }

    void runningKeyChangesLaterBytes()
    {
        // The same byte repeated must not give a repeated pattern.
        const QString s = ScrambleText(QByteArray(9, 'x'), kServerConfigKey);
        // For nine equal bytes, the first two groups of four characters must differ, so the key
        // has to change from byte to byte.
        QVERIFY(s.mid(0, 4) != s.mid(4, 4));
    }

    void wrongKeyGivesOtherBytesSilently()
    {
        const QByteArray plain("secret-password");
        const QString s = ScrambleText(plain, kServerConfigKey);
        // Unscrambling under the wrong key raises no error. It only yields other bytes of the same
        // length.
        const QByteArray other = UnscrambleText(s, kCardPasswordKey);
        QCOMPARE(other.size(), plain.size());
        QVERIFY(other != plain);
        QVERIFY(ScrambleText(plain, kCardPasswordKey) != s);
    }

    void singleLeftOverCharacterYieldsNothing()
    {
        const QString s = ScrambleText("abc", 7);
        // A single extra character after the complete groups adds no byte, so decoding still gives
        // "abc".
        QCOMPARE(UnscrambleText(s + s.left(1), 7), QByteArray("abc"));
    }
};

QTEST_GUILESS_MAIN(TestScrambler)
#include "test_scrambler.moc"
