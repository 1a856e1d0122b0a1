// The grid shared by list and report windows: columns, sorting by title, footer sums, colours.
#include <QtTest>

#include <QCborArray>
#include <QHeaderView>
#include <QTableView>

#include "client/core/datagrid.h"
#include "common/dataset.h"
#include "common/datasetmodel.h"

using namespace client;

namespace {

// Builds one field description of the shape the data set loads: the name, type and scale come from
// the arguments, while size is always 20 and every field is nullable. Only "je" passes a scale, 2,
// which is why its sums come out with two decimals.
QCborMap field(const char* name, const char* type, int scale = 0)
{
    QCborMap f;
    f[QLatin1String("name")] = QLatin1String(name);
    f[QLatin1String("type")] = QLatin1String(type);
    f[QLatin1String("size")] = 20;
    f[QLatin1String("scale")] = scale;
    f[QLatin1String("nullable")] = true;
    return f;
}

// Loads four fields and three rows into the data set. The rows are stored in the order B, A, C so
// that sorting has something to reorder. QVERIFY in this void helper only returns from the helper,
// so a failed load is still reported.
void load(common::DataSet& ds)
{
    QCborMap answer;
    answer[QLatin1String("fields")] = QCborArray{field("bh", "text"), field("mch", "text"), field("je", "decimal", 2), field("sl", "integer")};
    answer[QLatin1String("rows")] = QCborArray{QCborArray{"B", "乙", "0.10", 2}, QCborArray{"A", "甲", "0.20", 1},
                                               QCborArray{"C", "丙", "10.35", 10}};
    QVERIFY(ds.loadResult(answer));
}

}  // namespace

class TestDataGrid : public QObject {
    Q_OBJECT
private slots:
    void columnsFootersAndSorting()
    {
        common::DataSet ds;
        load(ds);
        DataGrid grid;
        grid.setDataSet(&ds);
        // Until a column is added, the grid shows one column per field of the data set.
        QCOMPARE(grid.columnCount(), 4);  // every field until columns are added
        grid.addColumn(QStringLiteral("名称"), QStringLiteral("mch"), 120);
        grid.addColumn(QStringLiteral("金额"), QStringLiteral("je"), 80);
        grid.addColumn(QStringLiteral("数量"), QStringLiteral("sl"), 60);
        // A column naming a field the data set lacks is not added, so the count stays at 3.
        grid.addColumn(QStringLiteral("不存在"), QStringLiteral("nothing"), 60);
        QCOMPARE(grid.columnCount(), 3);
        QCOMPARE(grid.columnField(0), QStringLiteral("mch"));
        QCOMPARE(grid.columnCaption(1), QStringLiteral("金额"));
        // The view keeps the model's field order (bh, mch, je, sl). bh gets no grid column and is
        // hidden, and mch sits in section 1 with its 120 width.
        QVERIFY(grid.view()->horizontalHeader()->isSectionHidden(0));
        QCOMPARE(grid.view()->horizontalHeader()->sectionSize(1), 120);

        // Sums are asked for by field name and shown under grid columns: je sums 0.10 + 0.20 +
        // 10.35 = 10.65, and sl sums 2 + 1 + 10 = 13. Grid column 0 (mch) has no sum, so its
        // footer is an empty string.
        grid.setFooterSum(QStringLiteral("je"));
        grid.setFooterSum(QStringLiteral("sl"));
        QCOMPARE(grid.footerText(1), QStringLiteral("10.65"));
        QCOMPARE(grid.footerText(2), QStringLiteral("13"));
        QCOMPARE(grid.footerText(0), QString());
        QCOMPARE(grid.footerValue(1), *common::Money::parse(u"10.65"));

        // Grid column 2 is sl, and sorting by it gives 1, 2, 10, so A comes first; as text, "10"
        // would sort before "2". The check on ds.text shows that the data set itself is reordered,
        // not only the view.
        grid.sortByTitle(2);
        QCOMPARE(ds.text(0, 0), QStringLiteral("A"));
        QCOMPARE(grid.model()->data(grid.model()->index(0, 3)).toString(), QStringLiteral("1"));
        grid.sortByTitle(2);  // again: descending
        QCOMPARE(grid.model()->data(grid.model()->index(0, 3)).toString(), QStringLiteral("10"));
        QCOMPARE(grid.view()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        // Grid column 1 is je, which now sorts ascending from 0.10, so row B comes first.
        grid.sortByTitle(1);  // another column starts ascending
        QCOMPARE(grid.model()->data(grid.model()->index(0, 2)).toString(), QStringLiteral("0.10"));

        // Editing a row updates the footer's sum.
        ds.first();
        // After the je sort the first record is B, whose 0.10 becomes 1.00, so the sum becomes
        // 1.00 + 0.20 + 10.35 = 11.55.
        ds.edit();
        ds.setValue(QStringLiteral("je"), QStringLiteral("1.00"));
        ds.post();
        QCOMPARE(grid.footerText(1), QStringLiteral("11.55"));
    }

    void oddRecordsArePaleYellow()
    {
        common::DataSet ds;
        load(ds);
        DataGrid grid;
        grid.setDataSet(&ds);
        grid.resize(400, 200);
        // Selection and the current index are cleared so that no highlight covers the row colours
        // being sampled.
        grid.view()->clearSelection();
        grid.view()->setCurrentIndex(QModelIndex());
        const QImage image = grid.view()->viewport()->grab().toImage();
        const int rowHeight = grid.view()->rowHeight(0);
        // The colour is sampled near the right edge of the viewport, halfway down each row: the
        // first record is pale yellow and the second is not.
        QCOMPARE(image.pixelColor(image.width() - 5, rowHeight / 2), QColor(255, 255, 223));      // record 1
        QVERIFY(image.pixelColor(image.width() - 5, rowHeight + rowHeight / 2) != QColor(255, 255, 223));  // record 2
    }

    // NumberText gives "0" for anything that is not a plain number, including empty text; "2-1" is
    // not evaluated as an expression.
    void helpers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("numberText");
        QTest::addColumn<QString>("value");
        QTest::newRow("number") << "12.5" << "12.5" << "12.5";
        QTest::newRow("negative") << "-3" << "-3" << "-3";
        QTest::newRow("empty") << "" << "0" << "0";
        QTest::newRow("letters") << "abc" << "0" << "0";
        QTest::newRow("expression") << "2-1" << "0" << "0";
    }
    void helpers()
    {
        QFETCH(QString, text);
        QFETCH(QString, numberText);
        QFETCH(QString, value);
        QCOMPARE(NumberText(text), numberText);
        QCOMPARE(NumberValue(text).toPlainString(), value);
        // On a leap day, MonthStart still returns the first of the same month.
        QCOMPARE(MonthStart(QDate(2024, 2, 29)), QDate(2024, 2, 1));
    }
};

QTEST_MAIN(TestDataGrid)
#include "test_datagrid.moc"
