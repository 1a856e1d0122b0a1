// Solar to lunar conversion over the built-in year table.
#include <QtTest>

#include <cstdlib>

#include "client/members/lunar.h"
#include "client/members/lunartable.h"

class TestLunar : public QObject {
    Q_OBJECT
private slots:
    // A lunar code is month × 100 + day, negative for a leap month, and 0 outside the table or for
    // an invalid date. For example, 1125 is month 11 day 25, and -410 is day 10 of the leap fourth
    // month. Out-of-range rows expect empty names.
    void names_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("joined");
        QTest::addColumn<QString>("numeric");
        QTest::newRow("2000-01-01 winter month 25") << QDate(2000, 1, 1) << 1125 << "冬月"
                                                    << "廿五"
                                                    << "冬月廿五"
                                                    << "11-25";
        // The leap sign shows only in the month name (the 闰 prefix). The numeric form "04-10" is
        // the same as for an ordinary fourth month.
        QTest::newRow("leap fourth month of 2001") << QDate(2001, 6, 1) << -410 << "闰四"
                                                   << "初十"
                                                   << "闰四初十"
                                                   << "04-10";
        QTest::newRow("day twenty") << QDate(2024, 9, 22) << 820 << "八月"
                                    << "二十"
                                    << "八月二十"
                                    << "08-20";
        QTest::newRow("mid-autumn 2024") << QDate(2024, 9, 17) << 815 << "八月"
                                         << "十五"
                                         << "八月十五"
                                         << "08-15";
        QTest::newRow("twelfth month") << QDate(2024, 1, 11) << 1201 << "蜡月"
                                       << "初一"
                                       << "蜡月初一"
                                       << "12-01";
        // The first and last days of the table bound the range. One day outside either end must
        // give 0.
        QTest::newRow("first day of the table") << QDate(1901, 1, 1) << 1111 << "冬月"
                                                << "十一"
                                                << "冬月十一"
                                                << "11-11";
        QTest::newRow("last day of the table") << QDate(2050, 12, 31) << 1118 << "冬月"
                                               << "十八"
                                               << "冬月十八"
                                               << "11-18";
        QTest::newRow("day thirty") << QDate(1901, 2, 18) << 1230 << "蜡月"
                                    << "三十"
                                    << "蜡月三十"
                                    << "12-30";
        // A leap eleventh month that runs into the next solar year: the code stays -1111 across
        // the year change.
        QTest::newRow("leap month across a new year") << QDate(2034, 1, 1) << -1111 << "闰冬"
                                                      << "十一"
                                                      << "闰冬十一"
                                                      << "11-11";
        QTest::newRow("before the table") << QDate(1900, 12, 31) << 0 << ""
                                          << ""
                                          << ""
                                          << "";
        QTest::newRow("after the table") << QDate(2051, 1, 1) << 0 << ""
                                         << ""
                                         << ""
                                         << "";
        QTest::newRow("invalid date") << QDate() << 0 << ""
                                      << ""
                                      << ""
                                      << "";
    }

    // All five functions are checked on the same date, so the names must agree with the code.
    void names()
    {
        QFETCH(QDate, date);
        QFETCH(int, code);
        QFETCH(QString, month);
        QFETCH(QString, day);
        QFETCH(QString, joined);
        QFETCH(QString, numeric);
        QCOMPARE(client::LunarCode(date), code);
        QCOMPARE(client::LunarMonthName(date), month);
        QCOMPARE(client::LunarDayName(date), day);
        QCOMPARE(client::LunarJoinedName(date), joined);
        QCOMPARE(client::LunarNumeric(date), numeric);
    }

    // Month words exist only for 1 to 12, and 11 and 12 have their own words. Day words cover 1 to
    // 30: 初 for 1–10, 十 for 11–19, 二十, 廿 for 21–29, and 三十. 0 and 31 give empty text for both.
    void words_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("day");
        QTest::newRow("1") << 1 << "一"
                           << "初一";
        QTest::newRow("10") << 10 << "十"
                            << "初十";
        QTest::newRow("11") << 11 << "冬"
                            << "十一";
        QTest::newRow("12") << 12 << "蜡"
                            << "十二";
        QTest::newRow("19") << 19 << ""
                            << "十九";
        QTest::newRow("20") << 20 << ""
                            << "二十";
        QTest::newRow("21") << 21 << ""
                            << "廿一";
        QTest::newRow("29") << 29 << ""
                            << "廿九";
        QTest::newRow("30") << 30 << ""
                            << "三十";
        QTest::newRow("0") << 0 << ""
                           << "";
        QTest::newRow("31") << 31 << ""
                            << "";
    }

    void words()
    {
        QFETCH(int, number);
        QFETCH(QString, month);
        QFETCH(QString, day);
        // The same number is fed to both functions, so rows 19 to 30 also check that the month
        // word is empty there.
        QCOMPARE(client::LunarMonthWord(number), month);
        QCOMPARE(client::LunarDayWord(number), day);
    }

    // Entries published with the table's format.
    void tableEntries_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<quint32>("entry");
        QTest::newRow("1901") << 1901 << 0x0B52BA00u;
        QTest::newRow("2000") << 2000 << 0x19B25B00u;
        QTest::newRow("2001") << 2001 << 0x876A5704u;
        QTest::newRow("2006") << 2006 << 0x82556C07u;
        QTest::newRow("2050") << 2050 << 0x882AD803u;
    }

    void tableEntries()
    {
        QFETCH(int, year);
        QFETCH(quint32, entry);
        // The table starts at 1901, so a year's entry is at index year − 1901. For example, 2000
        // is element 99.
        const auto& e = client::lunar_detail::kLunarTable[static_cast<std::size_t>(year - 1901)];
        // Packs the entry's four bytes with the first byte highest, so it can be compared with the
        // 32-bit value of the row.
        const quint32 actual = (quint32(e[0]) << 24) | (quint32(e[1]) << 16) | (quint32(e[2]) << 8) | e[3];
        // Compared as hex text so a mismatch prints both values in the form the rows are written
        // in.
        QCOMPARE(QString::number(actual, 16), QString::number(entry, 16));
    }

    // Lunar new-year days: day one of month one, after the last day of month twelve.
    void newYear_data()
    {
        QTest::addColumn<QDate>("date");
        for (const QDate& d : {QDate(1901, 2, 19), QDate(1916, 2, 3), QDate(1950, 2, 17), QDate(1985, 2, 20),
                               QDate(2000, 2, 5), QDate(2001, 1, 24), QDate(2020, 1, 25), QDate(2023, 1, 22),
                               QDate(2024, 2, 10), QDate(2033, 1, 31), QDate(2050, 1, 23)})
            QTest::newRow(qPrintable(d.toString(Qt::ISODate))) << d;
    }

    // Code 101 is day one of month one.
    void newYear()
    {
        QFETCH(QDate, date);
        QCOMPARE(client::LunarCode(date), 101);
        // The day before must be the last day of month twelve, 29 or 30 days long. QVERIFY2 prints
        // the code it found.
        const int before = client::LunarCode(date.addDays(-1));
        QVERIFY2(before == 1229 || before == 1230, qPrintable(QString::number(before)));
    }

    // The first day of a leap month repeats the number of the month before it.
    void leapMonth_data()
    {
        QTest::addColumn<QDate>("first");
        QTest::addColumn<int>("month");
        QTest::newRow("2001 leap 4") << QDate(2001, 5, 23) << 4;
        QTest::newRow("2004 leap 2") << QDate(2004, 3, 21) << 2;
        QTest::newRow("2006 leap 7") << QDate(2006, 8, 24) << 7;
        QTest::newRow("2009 leap 5") << QDate(2009, 6, 23) << 5;
        QTest::newRow("2012 leap 4") << QDate(2012, 5, 21) << 4;
        QTest::newRow("2014 leap 9") << QDate(2014, 10, 24) << 9;
        QTest::newRow("2017 leap 6") << QDate(2017, 7, 23) << 6;
        QTest::newRow("2020 leap 4") << QDate(2020, 5, 23) << 4;
        QTest::newRow("2023 leap 2") << QDate(2023, 3, 22) << 2;
        QTest::newRow("2025 leap 6") << QDate(2025, 7, 25) << 6;
        QTest::newRow("2028 leap 5") << QDate(2028, 6, 23) << 5;
        QTest::newRow("2031 leap 3") << QDate(2031, 4, 22) << 3;
        QTest::newRow("2033 leap 11") << QDate(2033, 12, 22) << 11;
        QTest::newRow("2050 leap 3") << QDate(2050, 4, 21) << 3;
    }

    // The first day of a leap month m has code −(m × 100 + 1). For example, leap 4 gives −401.
    void leapMonth()
    {
        QFETCH(QDate, first);
        QFETCH(int, month);
        QCOMPARE(client::LunarCode(first), -(month * 100 + 1));
        QCOMPARE(client::LunarMonthName(first), QStringLiteral("闰") + client::LunarMonthWord(month));
        // The day before is the last day, 29 or 30, of the ordinary month with the same number.
        // For example, 429 or 430 for leap 4.
        const int before = client::LunarCode(first.addDays(-1));
        QVERIFY(before == month * 100 + 29 || before == month * 100 + 30);
        // The numeric form pads the month to two digits and drops the leap sign. For example,
        // month 4 gives "04-01".
        QCOMPARE(client::LunarNumeric(first), QStringLiteral("%1-01").arg(month, 2, 10, QLatin1Char('0')));
    }

    // Walks every day of the table: each day follows from the one before, months have 29 or
    // 30 days, a leap month repeats the month before it and is followed by the next one, and
    // every solar year holds exactly one lunar new-year day, between 21 January and 20 February.
    void wholeTableIsConsistent()
    {
        // The walk starts at the table's first day, which is day 11 of its month, so that month's
        // length cannot be checked.
        QDate date(1901, 1, 1);
        int previous = client::LunarCode(date);
        // Days counted so far in the current lunar month. Compared with the last day number when
        // the month ends.
        int monthLength = 0;
        int newYears = 0;
        // Skips the length check for the first month only, since its earlier days lie before the
        // table.
        bool firstMonth = true;
        for (date = date.addDays(1); date <= QDate(2050, 12, 31); date = date.addDays(1)) {
            const int code = client::LunarCode(date);
            const QString where = date.toString(Qt::ISODate) + " " + QString::number(code);
            QVERIFY2(code != 0, qPrintable(where));
            // Integer division truncates toward zero, so −410 / 100 gives −4 and the leap sign
            // stays on the month.
            const int month = code / 100;  // signed
            // abs before % keeps the day positive. For example, −410 gives 10.
            const int day = std::abs(code) % 100;
            const int prevMonth = previous / 100;
            const int prevDay = std::abs(previous) % 100;
            // A day that follows the previous one must stay in the same month, leap sign included.
            if (day == prevDay + 1) {
                QVERIFY2(month == prevMonth, qPrintable(where));
            } else {
                // Any other step must start a new month at day 1. The month that ended must have
                // had 29 or 30 days, and its counted length must equal its last day number.
                QVERIFY2(day == 1, qPrintable(where));
                QVERIFY2(prevDay == 29 || prevDay == 30, qPrintable(where));
                if (!firstMonth) QVERIFY2(monthLength == prevDay, qPrintable(where));
                firstMonth = false;
                // A leap month must carry the previous month's number. An ordinary month follows
                // the previous one modulo 12. For example, after −4 comes 4 % 12 + 1 = 5, and
                // after 12 comes 0 + 1 = 1.
                if (month < 0)
                    QVERIFY2(-month == prevMonth, qPrintable(where));
                else
                    QVERIFY2(month == std::abs(prevMonth) % 12 + 1, qPrintable(where));
                // Reset to 0 because the increment below counts the new month's first day.
                monthLength = 0;
            }
            ++monthLength;
            // Each new-year day must fall in the window named above, within its own solar year.
            if (code == 101) {
                ++newYears;
                QVERIFY2(date >= QDate(date.year(), 1, 21) && date <= QDate(date.year(), 2, 20), qPrintable(where));
            }
            // At each year's last day exactly one new-year day must have been counted, then the
            // count starts again. Starting on the table's first day makes every year complete.
            if (date.month() == 12 && date.day() == 31) {
                QVERIFY2(newYears == 1, qPrintable(where));
                newYears = 0;
            }
            previous = code;
        }
    }
};

// Only plain functions are tested, so no application object is created.
QTEST_APPLESS_MAIN(TestLunar)
#include "test_lunar.moc"
