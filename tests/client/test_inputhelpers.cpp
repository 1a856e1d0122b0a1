// Input routines: number keys, code-name texts, canonical numbers, Enter in windows and grids,
// date fields.
#include <QtTest>

#include <QComboBox>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

#include "client/core/inputhelpers.h"
#include "client/core/sqlvalues.h"
#include "common/dataset.h"
#include "common/datasetmodel.h"
#include "common/dialogs.h"

using common::DataSet;
using common::FieldDef;
using common::FieldType;

namespace {

// A data set of `rows` rows with the fields bh (text), mch (text), sl (decimal).
void fillRows(DataSet& ds, int rows)
{
    // Text widths 10 and 20 and a decimal of 18 with 2 places; sl is left null in every row.
    ds.setFields({FieldDef{QStringLiteral("bh"), FieldType::Text, 10},
                  FieldDef{QStringLiteral("mch"), FieldType::Text, 20},
                  FieldDef{QStringLiteral("sl"), FieldType::Decimal, 18, 2}});
    for (int i = 0; i < rows; ++i) {
        ds.append();
        // Codes are " 1 ", " 2 " and so on, and names carry a trailing blank, so callers can be
        // seen trimming them.
        ds.setValue(u"bh", QStringLiteral(" %1 ").arg(i + 1));
        ds.setValue(u"mch", QStringLiteral("品名%1 ").arg(i + 1));
        // Each row is posted before the next append.
        ds.post();
    }
    // Leaves the cursor on row 0.
    ds.first();
}

}  // namespace

class TestInputHelpers : public QObject {
    Q_OBJECT
private slots:
    void filterNumberKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("passes");
        // The backspace character must pass for the number kinds, so typed text can still be
        // erased.
        const QString bs(QChar(0x08));
        // Kind 1 lets through digits, minus and backspace, but no point, letter or blank.
        QTest::newRow("1 digit") << "7" << 1 << "" << true;
        QTest::newRow("1 minus") << "-" << 1 << "12" << true;
        QTest::newRow("1 backspace") << bs << 1 << "12" << true;
        QTest::newRow("1 point") << "." << 1 << "" << false;
        QTest::newRow("1 letter") << "a" << 1 << "" << false;
        QTest::newRow("1 blank") << " " << 1 << "" << false;
        // Kind 2 adds one point: a second point is refused when current already holds one, while
        // minus passes at any place.
        QTest::newRow("2 digit") << "0" << 2 << "1.5" << true;
        QTest::newRow("2 first point") << "." << 2 << "12" << true;
        QTest::newRow("2 second point") << "." << 2 << "1.2" << false;
        QTest::newRow("2 minus anywhere") << "-" << 2 << "1.2" << true;
        QTest::newRow("2 backspace") << bs << 2 << "1.2" << true;
        QTest::newRow("2 letter") << "e" << 2 << "" << false;
        QTest::newRow("2 plus") << "+" << 2 << "" << false;
        // Kind 4 allows digits and one point but no minus.
        QTest::newRow("4 digit") << "5" << 4 << "1." << true;
        QTest::newRow("4 minus") << "-" << 4 << "" << false;
        QTest::newRow("4 second point") << "." << 4 << "1.2" << false;
        // Any other kind lets every key through.
        QTest::newRow("other kind letter") << "x" << 0 << "" << true;
        QTest::newRow("other kind quote") << "'" << 3 << "" << true;
    }

    void filterNumberKey()
    {
        QFETCH(QString, key);
        QFETCH(int, kind);
        QFETCH(QString, current);
        QFETCH(bool, passes);
        // current is the field's text before the key, which the one-point rule looks at.
        QCOMPARE(client::FilterNumberKey(key.at(0), kind, current), passes);
    }

    void numberKeyFilterOnAField()
    {
        QLineEdit edit;
        // Kind 2 on a real field: of "1a2.3.4-" the a and the second point are dropped, leaving
        // 12.34-.
        client::NumberKeyFilter::install(&edit, 2);
        QTest::keyClicks(&edit, QStringLiteral("1a2.3.4-"));
        QCOMPARE(edit.text(), QStringLiteral("12.34-"));
        // Backspace passes the filter and erases the minus.
        QTest::keyClick(&edit, Qt::Key_Backspace);
        QCOMPARE(edit.text(), QStringLiteral("12.34"));
    }

    void codeBeforeDash_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("code");
        QTest::newRow("code and name") << "01-饮料"
                                       << "01";
        // Only the text before the first dash counts.
        QTest::newRow("first dash counts") << "01-A-B"
                                           << "01";
        // Without a dash there is no code, rather than the whole text.
        QTest::newRow("no dash is empty") << "01"
                                          << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("dash first") << "-饮料"
                                    << "";
    }

    void codeBeforeDash()
    {
        QFETCH(QString, text);
        QFETCH(QString, code);
        QCOMPARE(client::CodeBeforeDash(text), code);
    }

    void fillCodeNameList()
    {
        DataSet ds;
        fillRows(ds, 3);
        // The cursor is moved away from row 0 so the check below shows that it is put back.
        ds.moveTo(1);
        QComboBox combo;
        // An item already in the list stays first; rows are added after it.
        combo.addItem(QStringLiteral("全部"));
        client::FillCodeNameList(ds, &combo);
        QCOMPARE(combo.count(), 4);
        // Each item is the trimmed code, a dash and the trimmed name.
        QCOMPARE(combo.itemText(1), QStringLiteral("1-品名1"));
        QCOMPARE(combo.itemText(3), QStringLiteral("3-品名3"));
        // The fill leaves the data set on the row it was on.
        QCOMPARE(ds.currentRow(), 1);
    }

    void canonicalNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("number");   // empty: refused
        QTest::addColumn<QString>("integer");  // empty: refused
        QTest::newRow("plain") << "12"
                               << "12"
                               << "12";
        // The number form drops trailing zeros; the integer form refuses 12.50 outright.
        QTest::newRow("trailing zeros") << "12.50"
                                        << "12.5"
                                        << "";
        QTest::newRow("blanks") << " 3 "
                                << "3"
                                << "3";
        // Leading zeros are dropped, so 007 becomes 7.
        QTest::newRow("leading zeros") << "007"
                                       << "7"
                                       << "7";
        QTest::newRow("negative") << "-0.05"
                                  << "-0.05"
                                  << "";
        // Only a single number is accepted: an expression, a lone minus, two points, empty text or
        // a statement are refused by both.
        QTest::newRow("expression") << "2-1"
                                    << ""
                                    << "";
        QTest::newRow("minus alone") << "-"
                                     << ""
                                     << "";
        QTest::newRow("two points") << "1.2.3"
                                    << ""
                                    << "";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
        QTest::newRow("statement") << "1;delete from s_gs"
                                   << ""
                                   << "";
    }

    void canonicalNumbers()
    {
        QFETCH(QString, text);
        QFETCH(QString, number);
        QFETCH(QString, integer);
        // value_or turns a refusal into "", which the data uses to mark refused texts.
        QCOMPARE(client::CanonicalNumber(text).value_or(QString()), number);
        QCOMPARE(client::CanonicalInteger(text).value_or(QString()), integer);
    }

    void numberForSqlRefusesWithTheWindowsMessage()
    {
        common::DialogRecorder dialogs;
        QString sent;
        for (const QString& text : {QStringLiteral("2-1"), QStringLiteral("-")}) {
            // Cleared each pass, so exactly one message per refused text is checked.
            dialogs.clear();
            // When refused, NumberForSql shows the given message and stops, so sent is never
            // assigned.
            const bool done = common::Guarded([&] { sent = client::NumberForSql(text, QStringLiteral("数量错误")); });
            QVERIFY(!done);
            QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("数量错误")});
        }
        // Neither refused text reached sent.
        QVERIFY(sent.isEmpty());
        QVERIFY(
            common::Guarded([&] { sent = client::NumberForSql(QStringLiteral("2.50"), QStringLiteral("数量错误")); }));
        // An accepted number comes back canonical: 2.50 gives 2.5.
        QCOMPARE(sent, QStringLiteral("2.5"));
        // IntegerForSql refuses a fraction, showing its own message.
        QVERIFY(!common::Guarded([&] { client::IntegerForSql(QStringLiteral("1.5"), QStringLiteral("次数错误")); }));
        QCOMPARE(dialogs.lastText(), QStringLiteral("次数错误"));
    }

    void fieldNumbersAreCanonical_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");  // empty: refused
        // An integer value comes back as its digits, sign kept.
        QTest::newRow("integer") << int(FieldType::Integer) << QVariant(qint64(-42)) << "-42";
        // A decimal text that is already a number is kept as given, trailing zero included, unlike
        // CanonicalNumber.
        QTest::newRow("decimal") << int(FieldType::Decimal) << QVariant(QStringLiteral("12.30")) << "12.30";
        // A decimal text that is not a single number is refused.
        QTest::newRow("decimal expression") << int(FieldType::Decimal) << QVariant(QStringLiteral("2-1")) << "";
        QTest::newRow("float") << int(FieldType::Float) << QVariant(0.1) << "0.1";
        // A float that is not finite is refused.
        QTest::newRow("float infinite") << int(FieldType::Float) << QVariant(qInf()) << "";
        // A null value gives the word null rather than a refusal.
        QTest::newRow("null") << int(FieldType::Decimal) << QVariant() << "null";
    }

    void fieldNumbersAreCanonical()
    {
        QFETCH(int, type);
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        // Size 18 with 2 places for every row; only the type changes.
        FieldDef field{QStringLiteral("x"), FieldType(type), 18, 2};
        QCOMPARE(client::FieldNumberForSql(field, value).value_or(QString()), text);
    }

    void refuseQuote()
    {
        common::DialogRecorder dialogs;
        // A character other than a single quote passes without a message.
        QVERIFY(common::Guarded([] { client::RefuseQuote(QLatin1Char('a')); }));
        QVERIFY(dialogs.requests().isEmpty());
        // A single quote stops the caller and shows the message once.
        QVERIFY(!common::Guarded([] { client::RefuseQuote(QLatin1Char('\'')); }));
        QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("禁止输入单引号")});
    }

    void gridEnterSteps_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("recNo");
        QTest::addColumn<int>("recordCount");
        // GridEnterStepFor is given the column, the last column, the record number counted from 1,
        // and the record count.
        QTest::addColumn<int>("step");
        // The last column is 2 in every row.
        QTest::newRow("below last column") << 1 << 1 << 3 << int(client::GridEnterStep::NextColumn);
        QTest::newRow("last column, middle row") << 2 << 2 << 3 << int(client::GridEnterStep::NextRow);
        QTest::newRow("last column, last row") << 2 << 3 << 3 << int(client::GridEnterStep::AppendRow);
        // With no records and record number 0, the step still appends.
        QTest::newRow("no current record") << 2 << 0 << 0 << int(client::GridEnterStep::AppendRow);
        // A column past the last counts as the last and goes to the next row.
        QTest::newRow("beyond last column") << 4 << 1 << 3 << int(client::GridEnterStep::NextRow);
    }

    void gridEnterSteps()
    {
        QFETCH(int, column);
        QFETCH(int, recNo);
        QFETCH(int, recordCount);
        QFETCH(int, step);
        QCOMPARE(int(client::GridEnterStepFor(column, 2, recNo, recordCount)), step);
    }

    void gridEnterKeyWalksAndAppends()
    {
        DataSet ds;
        fillRows(ds, 2);
        common::DataSetModel model(&ds);
        QTableView grid;
        grid.setModel(&model);
        // Starts on row 0, column 1, the column Enter returns to in this grid.
        grid.setCurrentIndex(model.index(0, 1));

        // Tab is not handled, so GridEnterKey answers false and moves nothing.
        QVERIFY(!client::GridEnterKey(&grid, Qt::Key_Tab, 2, 1));
        // The third argument is the last column and the fourth the column a new row starts at:
        // Return on column 1 goes to column 2.
        QVERIFY(client::GridEnterKey(&grid, Qt::Key_Return, 2, 1));
        QCOMPARE(grid.currentIndex(), model.index(0, 2));
        // Key_Enter acts like Return: from the last column it goes to row 1, column 1, and the
        // data set's cursor follows.
        QVERIFY(client::GridEnterKey(&grid, Qt::Key_Enter, 2, 1));
        QCOMPARE(grid.currentIndex(), model.index(1, 1));
        QCOMPARE(ds.currentRow(), 1);
        QVERIFY(client::GridEnterKey(&grid, Qt::Key_Return, 2, 1));
        // The first press goes to column 2; the second, on the last column of the last row,
        // appends.
        QVERIFY(client::GridEnterKey(&grid, Qt::Key_Return, 2, 1));
        // Enter on the last column of the last row appends a row and goes to its first column.
        QCOMPARE(ds.state(), DataSet::State::Insert);
        // The appended row is already counted while it is still being inserted.
        QCOMPARE(ds.recordCount(), 3);
        QCOMPARE(grid.currentIndex(), model.index(2, 1));
    }

    void enterMovesToTheNextField()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* first = new QLineEdit(&window);
        auto* disabled = new QLineEdit(&window);
        auto* second = new QComboBox(&window);
        auto* third = new QLineEdit(&window);
        // The disabled field must be skipped when focus moves on.
        disabled->setEnabled(false);
        for (QWidget* w : {static_cast<QWidget*>(first), static_cast<QWidget*>(disabled), static_cast<QWidget*>(second),
                           static_cast<QWidget*>(third)})
            layout->addWidget(w);
        // InstallEnterToNext makes Return and Enter on the window's fields move focus on, as the
        // key clicks below show.
        client::InstallEnterToNext(&window);
        window.show();
        // Focus only moves once the window is shown.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        first->setFocus();
        // Keys other than Enter are not handled, and focus stays put.
        QVERIFY(!client::EnterToNext(&window, Qt::Key_Escape));
        QCOMPARE(window.focusWidget(), first);
        QTest::keyClick(first, Qt::Key_Return);
        // From first, Return skips the disabled field and reaches the combo box.
        QCOMPARE(window.focusWidget(), second);
        // Keypad Enter, sent with the keypad modifier, moves on too.
        QTest::keyClick(second, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(window.focusWidget(), third);
    }

    void dateFields_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("acceptable");
        // An untouched mask, the text of an empty masked field and empty text all count as no date
        // and are accepted.
        QTest::newRow("empty mask") << "    -  -  " << true;
        QTest::newRow("mask as text() gives it") << "--" << true;
        QTest::newRow("empty") << "" << true;
        // Real days only: 29 February passes in 2024 but not in 2023.
        QTest::newRow("valid") << "2024-02-29" << true;
        QTest::newRow("no such day") << "2023-02-29" << false;
        // A half-typed date with a blank inside is refused.
        QTest::newRow("half typed") << "2024-1 -05" << false;
        QTest::newRow("month 13") << "2024-13-01" << false;
    }

    void dateFields()
    {
        QFETCH(QString, text);
        QFETCH(bool, acceptable);
        QCOMPARE(client::DateFieldAcceptable(text), acceptable);
    }

    void checkDateFieldShowsTheMessage()
    {
        common::DialogRecorder dialogs;
        QLineEdit field;
        field.setInputMask(QStringLiteral("9999-99-99"));
        // An empty masked field passes without a message.
        QVERIFY(client::CheckDateField(&field, QStringLiteral("日期错误")));
        // The mask turns 20231301 into 2023-13-01, whose month 13 is refused.
        field.setText(QStringLiteral("20231301"));
        QVERIFY(!client::CheckDateField(&field, QStringLiteral("日期错误")));
        // One Information dialog with the given text and the caption 提示信息.
        QCOMPARE(dialogs.requests().size(), 1);
        QCOMPARE(dialogs.requests().first().text, QStringLiteral("日期错误"));
        QCOMPARE(dialogs.requests().first().caption, QStringLiteral("提示信息"));
        QCOMPARE(dialogs.requests().first().icon, common::DialogIcon::Information);
    }

    // ComputerName gives the host name Qt reports.
    void computerName() { QCOMPARE(client::ComputerName(), QSysInfo::machineHostName()); }
};

// The class is declared in this file with Q_OBJECT, so its moc output is included at the end.
QTEST_MAIN(TestInputHelpers)
#include "test_inputhelpers.moc"
