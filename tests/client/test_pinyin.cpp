// Mnemonic codes from GBK text.
#include <QtTest>

#include "client/core/pinyin.h"

// Checks that mnemonic codes give each first-level GBK character its initial letter, while digits,
// Latin letters, signs and blanks pass through unchanged. initials runs PinyinInitials over whole
// strings. rangeEdges checks PinyinInitial directly on the two bytes of one code, at the edges of
// letter ranges. No range exists for I, U or V, and codes outside the ranges give a blank.
class TestPinyin : public QObject {
    Q_OBJECT
private slots:
    void initials_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("code");
        QTest::newRow("three characters and two digits") << QStringLiteral("张三丰12") << QStringLiteral("ZSF12");
        QTest::newRow("letters keep their case") << QStringLiteral("王小明aB") << QStringLiteral("WXMaB");
        QTest::newRow("signs and blanks stay") << QStringLiteral("A-1 中国.") << QStringLiteral("A-1 ZG.");
        QTest::newRow("second level gives a blank") << QStringLiteral("亍王") << QStringLiteral(" W");
        QTest::newRow("GBK extension gives a blank") << QStringLiteral("丂镕") << QStringLiteral("  ");
        QTest::newRow("single code 0xDBDA") << QStringLiteral("深圳") << QStringLiteral("SZ");
        QTest::newRow("single code 0xDDB8") << QStringLiteral("东莞") << QStringLiteral("DG");
        QTest::newRow("first and last of level one") << QStringLiteral("啊座") << QStringLiteral("AZ");
        QTest::newRow("empty") << QString() << QString();
    }

    // The whole code must match, so length and position count: a character without a letter leaves
    // a blank in its place instead of being dropped.
    void initials()
    {
        QFETCH(QString, text);
        QFETCH(QString, code);
        QCOMPARE(client::PinyinInitials(text), code);
    }

    // Each code is the two bytes read as one number, high byte first; 45217 and 45252 both give A,
    // and 45253 begins B.
    void rangeEdges_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("letter");
        QTest::newRow("below A") << 45216 << " ";
        QTest::newRow("A first") << 45217 << "A";
        QTest::newRow("A last") << 45252 << "A";
        QTest::newRow("B first") << 45253 << "B";
        QTest::newRow("H last") << 48118 << "H";
        QTest::newRow("J first (no I)") << 48119 << "J";
        QTest::newRow("O") << 50614 << "O";
        QTest::newRow("T last") << 52697 << "T";
        QTest::newRow("W first (no U, V)") << 52698 << "W";
        QTest::newRow("Z last") << 55289 << "Z";
        QTest::newRow("above Z") << 55290 << " ";
        QTest::newRow("0xDBDA") << 0xDBDA << "Z";
        QTest::newRow("0xDDB8") << 0xDDB8 << "G";
        QTest::newRow("beside 0xDBDA") << 0xDBDB << " ";
    }

    void rangeEdges()
    {
        QFETCH(int, code);
        QFETCH(QString, letter);
        // code >> 8 is the first byte and code & 0xFF the second; for 45217 these are 176 and 161.
        QCOMPARE(QString(client::PinyinInitial(static_cast<unsigned char>(code >> 8),
                                               static_cast<unsigned char>(code & 0xFF))),
                 letter);
    }
};

// Runs without a GUI, since only string functions are tested.
QTEST_GUILESS_MAIN(TestPinyin)
#include "test_pinyin.moc"
