/*
 * Tests the fixed-point Money type: parsing text into an optional value, four rounding modes,
 * exact sums and products, division, formatting and comparisons. One unit is a millionth, as
 * fromUnits(1'000'001) printing 1.000001 shows. The data-driven slots pair a _data table with a
 * slot that fetches each row. The helper m turns a literal known to be valid into Money.
 */
#include <QtTest>

#include "common/money.h"

using common::Money;
using common::Rounding;

namespace {
// qFatal ends the test binary on a bad literal, so a mistyped test value cannot silently become
// zero.
Money m(const char* text)
{
    const auto v = Money::parse(QString::fromLatin1(text));
    if (!v) qFatal("bad money literal %s", text);
    return *v;
}
}  // namespace

class TestMoney : public QObject {
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("canonical");
        QTest::newRow("integer") << "12" << true << "12";
        QTest::newRow("two decimals") << "12.25" << true << "12.25";
        QTest::newRow("blanks") << "  3.5 " << true << "3.5";
        QTest::newRow("leading dot") << ".5" << true << "0.5";
        QTest::newRow("trailing dot") << "5." << true << "5";
        QTest::newRow("negative") << "-0.35" << true << "-0.35";
        QTest::newRow("plus") << "+7" << true << "7";
        // Six decimals are kept, and the seventh rounds: 0.0000005 becomes 0.000001.
        QTest::newRow("seventh decimal rounds") << "0.0000005" << true << "0.000001";
        QTest::newRow("empty") << "" << false << "";
        QTest::newRow("minus alone") << "-" << false << "";
        QTest::newRow("dot alone") << "." << false << "";
        QTest::newRow("expression") << "2-1" << false << "";
        QTest::newRow("two dots") << "1.2.3" << false << "";
        QTest::newRow("letters") << "12a" << false << "";
        QTest::newRow("inner blank") << "1 2" << false << "";
        QTest::newRow("sql") << "1;drop table x" << false << "";
        QTest::newRow("too large") << "90000000000000" << false << "";
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(QString, canonical);
        const auto v = Money::parse(text);
        QCOMPARE(v.has_value(), ok);
        // toPlainString drops trailing zeros ("5." gives "5"), while toString prints two decimals
        // unless told otherwise.
        if (ok) QCOMPARE(v->toPlainString(), canonical);
    }

    void rounding_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("expected");
        // The modes travel through the table as int because the column is int. Rounding(mode) in
        // rounding() turns them back.
        const int none = int(Rounding::None), trunc = int(Rounding::Truncate), units = int(Rounding::Units),
                  tenths = int(Rounding::Tenths);
        QTest::newRow("12.25 truncate") << "12.25" << trunc << "12.00";
        QTest::newRow("12.25 units") << "12.25" << units << "12.00";
        // Tenths rounds half up at the second decimal (12.25 to 12.30), Units rounds half up to
        // whole units (2.5 to 3), and Truncate drops the fraction. Negative amounts mirror
        // positive ones: away from zero when rounding, toward zero when truncating.
        QTest::newRow("12.25 tenths") << "12.25" << tenths << "12.30";
        QTest::newRow("12.25 none") << "12.25" << none << "12.25";
        QTest::newRow("2.5 truncate") << "2.5" << trunc << "2.00";
        QTest::newRow("2.5 units") << "2.5" << units << "3.00";
        QTest::newRow("2.5 tenths") << "2.5" << tenths << "2.50";
        QTest::newRow("25.25 tenths") << "25.25" << tenths << "25.30";
        QTest::newRow("-2.5 units away from zero") << "-2.5" << units << "-3.00";
        QTest::newRow("-2.5 truncate toward zero") << "-2.5" << trunc << "-2.00";
        QTest::newRow("-12.25 tenths") << "-12.25" << tenths << "-12.30";
        QTest::newRow("0.05 tenths") << "0.05" << tenths << "0.10";
        // 0.049999 stays below the half at the second decimal, so Tenths gives 0.00, not 0.10.
        QTest::newRow("0.049999 tenths") << "0.049999" << tenths << "0.00";
    }
    void rounding()
    {
        QFETCH(QString, amount);
        QFETCH(int, mode);
        QFETCH(QString, expected);
        QCOMPARE(Money::parse(amount)->apply(Rounding(mode)).toString(), expected);
    }

    void productsAreExact()
    {
        // 0.35 × 3 is 1.05 exactly, so it rounds up to 1.1 (a double gives 1.0499…).
        QCOMPARE((m("0.35") * 3).toPlainString(), QStringLiteral("1.05"));
        QCOMPARE((m("0.35") * 3).apply(Rounding::Tenths).toString(1), QStringLiteral("1.1"));
        // 12.25 × 0.85 is 10.4125, and times 3 is 31.2375, which is kept exactly; toString rounds
        // it to 31.24.
        QCOMPARE((m("12.25") * m("0.85") * 3).toPlainString(), QStringLiteral("31.2375"));
        QCOMPARE((m("12.25") * m("0.85") * 3).toString(), QStringLiteral("31.24"));
        QCOMPARE((m("0.1") + m("0.2")), m("0.3"));
        QCOMPARE((m("-1.5") * m("-2")).toString(), QStringLiteral("3.00"));
        QCOMPARE((m("100") * m("1.2")).toString(), QStringLiteral("120.00"));
    }

    void divisionAndFormatting()
    {
        QCOMPARE((m("10") / 3).toPlainString(), QStringLiteral("3.333333"));
        QCOMPARE((m("-10") / 3).toString(), QStringLiteral("-3.33"));
        QCOMPARE((m("2") / m("-3")).toPlainString(), QStringLiteral("-0.666667"));
        // Division by zero gives a zero Money rather than failing.
        QCOMPARE((m("5") / 0), Money());
        // At the cent, halves round away from zero: 0.005 gives 0.01 and -0.005 gives -0.01.
        // -0.004 prints as 0.00 with no minus sign.
        QCOMPARE(m("0.005").toString(), QStringLiteral("0.01"));
        QCOMPARE(m("-0.005").toString(), QStringLiteral("-0.01"));
        QCOMPARE(m("-0.004").toString(), QStringLiteral("0.00"));
        QCOMPARE(Money().toString(), QStringLiteral("0.00"));
        QCOMPARE(Money::fromCents(-1234).toString(0), QStringLiteral("-12"));
        // -9e18 units, which is -9e12 at six decimals, still formats exactly.
        QCOMPARE(Money::fromUnits(-9'000'000'000'000'000'000).toString(6), QStringLiteral("-9000000000000.000000"));
        QCOMPARE(Money::fromUnits(1'000'001).toString(6), QStringLiteral("1.000001"));
        // parseOrZero turns text that does not parse into zero.
        QCOMPARE(Money::parseOrZero(QStringLiteral("x")), Money());
    }

    void comparisons()
    {
        QVERIFY(m("0.1") < m("0.10001"));
        QVERIFY(m("-1") < Money());
        // Equality compares values, so a trailing zero in the literal makes no difference.
        QVERIFY(m("2.50") == m("2.5"));
        QVERIFY((m("100") - m("100.01")).isNegative());
    }
};

QTEST_GUILESS_MAIN(TestMoney)
#include "test_money.moc"
