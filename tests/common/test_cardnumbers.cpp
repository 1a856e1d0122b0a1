// The numbering of a batch of cards: padding, prefix and suffix, skipped digit groups anywhere
// or at the end only, and the numberings refused.
#include <QtTest>

#include "common/cardnumbers.h"

using common::BatchNumbering;

class TestCardNumbers : public QObject {
    Q_OBJECT
private slots:
    void numbers_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("skip");
        QTest::addColumn<bool>("tailOnly");
        QTest::addColumn<QString>("numbers");
        // Padding follows the width of the start: 0098 to 0102 keeps four digits as it passes from
        // 0099 to 0100, and the prefix A goes in front of each number.
        QTest::newRow("prefix, padded") << "A"
                                        << ""
                                        << "0098"
                                        << "0102"
                                        << "" << false << "A0098,A0099,A0100,A0101,A0102";
        // The spaces around ' VIP ' and ' X' are dropped, so 8 and 9 become VIP8X and VIP9X.
        QTest::newRow("prefix and suffix trimmed") << " VIP "
                                                   << " X"
                                                   << "8"
                                                   << "9"
                                                   << "" << false << "VIP8X,VIP9X";
        // Without tailOnly, a number is dropped if the group appears anywhere in it. Of 0038 to
        // 0045 only 0038 and 0039 have no 4, since 0040 to 0045 all contain one.
        QTest::newRow("skip 4 anywhere") << ""
                                         << ""
                                         << "0038"
                                         << "0045"
                                         << "4" << false << "0038,0039";
        // With tailOnly only the end of the number is checked. 0044 is the only one of the eight
        // numbers ending in 4, so it alone is dropped and 0040 to 0043 stay.
        QTest::newRow("skip 4 at the end") << ""
                                           << ""
                                           << "0038"
                                           << "0045"
                                           << "4" << true << "0038,0039,0040,0041,0042,0043,0045";
        // Groups are separated by commas and each is matched at the end: 13 ends in 13 and 14 ends
        // in 4, so those two leave 10 to 18.
        QTest::newRow("two groups at the end") << ""
                                               << ""
                                               << "10"
                                               << "18"
                                               << "4,13" << true << "10,11,12,15,16,17,18";
        // A two-digit group counts anywhere too. Every number from 0130 to 0135 contains 13, so
        // the list is empty, yet the numbering itself is still accepted.
        QTest::newRow("group of two digits anywhere") << ""
                                                      << ""
                                                      << "0130"
                                                      << "0135"
                                                      << "13" << false << "";
        // A start above the end is not refused as a problem; it only yields no numbers.
        QTest::newRow("start after end: none") << ""
                                               << ""
                                               << "5"
                                               << "3"
                                               << "" << false << "";
    }
    // Every row must first pass BatchNumberingProblem with an empty optional before its generated
    // list, joined by commas, is compared.
    void numbers()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, suffix);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, skip);
        QFETCH(bool, tailOnly);
        QFETCH(QString, numbers);
        const BatchNumbering n{prefix, suffix, start, end, skip, tailOnly};
        QVERIFY(!common::BatchNumberingProblem(n));
        QCOMPARE(common::BatchCardNumbers(n).join(QLatin1Char(',')), numbers);
    }

    // Each row varies only start, end and skip and names the exact message expected for it.
    void refused_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("skip");
        QTest::addColumn<QString>("message");
        // 99 and 100 differ in length, so the pair is refused although the range is small.
        QTest::newRow("different lengths") << "99"
                                           << "100"
                                           << ""
                                           << "起始卡号和终止卡号位数不一致！";
        QTest::newRow("empty start") << ""
                                     << "100"
                                     << ""
                                     << "起始卡号和终止卡号不能为空！";
        // A blank end is expected to count as empty, the same as the empty start above.
        QTest::newRow("empty end") << "1"
                                   << " "
                                   << ""
                                   << "起始卡号和终止卡号不能为空！";
        QTest::newRow("not digits") << "1a"
                                    << "22"
                                    << ""
                                    << "卡号只能是数字！";
        // The semicolon is neither a digit nor a comma, so this skip list is refused.
        QTest::newRow("skip list with a letter") << "10"
                                                 << "20"
                                                 << "4;5"
                                                 << "跳号只能是数字和逗号！";
        // 000000 to 100000 would give 100001 numbers, one more than the count the message allows.
        QTest::newRow("too many") << "000000"
                                  << "100000"
                                  << ""
                                  << "一次最多发卡100000张！";
    }
    // value_or(QString()) turns an accepted numbering into an empty text, so it fails the
    // comparison. A refused numbering must also produce no numbers at all.
    void refused()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, skip);
        QFETCH(QString, message);
        const BatchNumbering n{QString(), QString(), start, end, skip, false};
        QCOMPARE(common::BatchNumberingProblem(n).value_or(QString()), message);
        QVERIFY(common::BatchCardNumbers(n).isEmpty());
    }
};

// No application object is created, as these tests call plain functions only.
QTEST_APPLESS_MAIN(TestCardNumbers)
#include "test_cardnumbers.moc"
