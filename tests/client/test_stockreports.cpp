// The stock reports on the report frame: a purchase raises the stock list, a sale lowers it; the
// transfer summary has one row per receiving branch and goods; a condition naming a branch lists
// that branch for admin, and only the own branch for an operator who may not query others; the
// gross margin reads the cost at the time of the sale.
#include <QtTest>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimeEdit>

#include "client/core/datagrid.h"
#include "client/reports/conditionwindow.h"
#include "client/reports/tform_report.h"
#include "client/reports/tzdychxfrm.h"
#include "client/stock/stockreports.h"
#include "common/dialogs.h"
#include "tests/support/clientfixture.h"
#include "tests/support/modaldriver.h"

using namespace client;

namespace {

ReportDescription Report(const QString& caption)
{
    for (const ReportDescription& r : StockReports())
        if (r.caption == caption) return r;
    return {};
}

QString Footer(DataGrid* grid, const QString& field)
{
    for (int c = 0; c < grid->columnCount(); ++c)
        if (grid->columnField(c) == field) return grid->footerText(c);
    return QString();
}

// Answers the universal query with one line "field = value", the condition window with the whole
// of today and every branch.
testsupport::ModalDriver* AnswerQuery(const QString& fieldCaption, const QString& value)
{
    return new testsupport::ModalDriver([fieldCaption, value](QDialog* dialog) {
        if (auto* conditions = qobject_cast<ConditionWindow*>(dialog)) {
            conditions->endTime()->setTime(QTime(23, 59, 59));
            if (conditions->branchBox() && conditions->branchBox()->isEnabled()) conditions->branchBox()->setCurrentIndex(0);
            QTest::keyClick(conditions, Qt::Key_F2);
            return;
        }
        auto* query = qobject_cast<Tzdychxfrm*>(dialog);
        if (!query) return;
        if (!fieldCaption.isEmpty()) {
            // The last set used comes back: its lines go first.
            while (query->grid()->rowCount() > 0) {
                query->grid()->setCurrentCell(0, 0);
                query->deleteLine();
            }
            static int sets = 0;
            QTest::keyClicks(query->setNameBox()->lineEdit(), QStringLiteral("t%1").arg(++sets));
            QTableWidget* lines = query->grid();
            QTest::keyClick(lines, Qt::Key_Insert);
            const int row = lines->rowCount() - 1;
            lines->item(row, Tzdychxfrm::Zdmch)->setText(fieldCaption);
            lines->item(row, Tzdychxfrm::Tj)->setText(QStringLiteral("="));
            lines->item(row, Tzdychxfrm::Zhi)->setText(value);
        }
        QTest::mouseClick(query->okButton(), Qt::LeftButton);
    }, true);
}

}  // namespace

class TestStockReports : public QObject {
    Q_OBJECT

    bool sql(const QString& text) { return m_client.sql(text); }
    bool sql(const char* text) { return m_client.sql(text); }

    // Opens the report (it asks at once), answers its query, and answers its rows as
    // "field|field..." texts of `fields`.
    QStringList run(const QString& caption, const QString& fieldCaption, const QString& value, const QStringList& fields,
                    QString* sql = nullptr)
    {
        common::DialogRecorder rec;
        std::unique_ptr<testsupport::ModalDriver> driver(AnswerQuery(fieldCaption, value));
        TForm_report window(Report(caption));
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) return {QStringLiteral("not shown")};
        QTest::qWait(50);
        for (int i = 0; i < 100 && !window.rows().isOpen(); ++i) QTest::qWait(20);
        if (sql) *sql = window.lastSql();
        QStringList out;
        for (int r = 0; r < window.rows().recordCount(); ++r) {
            QStringList cells;
            for (const QString& f : fields) cells << window.rows().text(r, window.rows().fieldIndex(f));
            out << cells.join(QLatin1Char('|'));
        }
        if (!rec.texts().isEmpty()) out << QStringLiteral("said: ") + rec.texts().join(QLatin1Char('/'));
        if (caption == QStringLiteral("销售毛利表")) out << QStringLiteral("Σ ") + Footer(window.grid(), QStringLiteral("ml"));
        return out;
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_client.start(&error), qPrintable(error));
        QVERIFY(sql("insert into s_gs (bh, mch) values ('002', '分店'), ('003', '三店')"));
        QVERIFY(sql("insert into s_jxc_gys (bh, mch) values ('S1', '供应甲')"));
        QVERIFY(sql("insert into s_goods_type (bh, mch) values ('L1', '日用')"));
        QVERIFY(sql("insert into s_goods (bh, mch, lbbh, dw, dj, jj, flag) values ('G1', '毛巾', 'L1', '条', 10, 5, 1)"));
        QVERIFY(sql("insert into s_czy (bh, mch, gsbh, flag, mm) values ('r1', '店长', '001', 0, '')"));
        QVERIFY(sql("insert into s_czy_qx (bh, mch) values ('r1', '商品库存表'), ('r1', '仓库调拨汇总表')"));
        common::RemoteConnection& admin = m_client.admin();
        // 10 at 5 and 10 at 7 into 001, 4 at 6 into 002; 3 moved from 001 to 002 and 2 to 003.
        for (const auto& [branch, qty, price] : {std::tuple{"001", "10", "5"}, std::tuple{"001", "10", "7"},
                                                 std::tuple{"002", "4", "6"}})
            QVERIFY(testsupport::ReceiveStock(admin, QStringLiteral("G1"), QLatin1String(branch), QLatin1String(qty),
                                              QLatin1String(price), QStringLiteral("S1"))
                        .startsWith(QStringLiteral("CG")));
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        for (const auto& [to, qty] : {std::pair{"002", "3"}, std::pair{"003", "2"}}) {
            QVERIFY(sql(QStringLiteral("delete from t_jxc_tmp; insert into t_jxc_tmp (czy, flag, id, bh, dj, sl) values "
                                       "('admin', 3, 1, 'G1', 5, %1)")
                            .arg(QLatin1String(qty))));
            QVERIFY(testsupport::QueryValue(admin, QStringLiteral("exec p_jxc_save_dbd 1,'001','','%1','%2','','','admin'")
                                                       .arg(QLatin1String(to), today))
                        .startsWith(QStringLiteral("DB")));
        }
        // A sale of 2 at 10 at 001 (at the cost of then, 6); later goods arrive dearer.
        QVERIFY(sql("insert into t_sale_mx_tmp (czy, bh, mch, dj, sl, zhl, je, flag, cardbh, bs, id) values "
                    "('admin', 'G1', '毛巾', 10, 2, 1, 20, 0, '', 0, 1)"));
        QVERIFY(testsupport::QueryValue(admin, QStringLiteral("exec p_save_jzh 'admin','001',20,0,0,0,0,0,0,20,0,0,0,'','','',"
                                                              "'','','',0,'',0"))
                    .startsWith(QStringLiteral("001")));
        QVERIFY(testsupport::ReceiveStock(admin, QStringLiteral("G1"), QStringLiteral("001"), QStringLiteral("5"),
                                          QStringLiteral("12"), QStringLiteral("S1"))
                    .startsWith(QStringLiteral("CG")));
    }

    void cleanupTestCase() { VERIFY_LEDGER_CLEAN(m_client.admin()); }

    void stockList()
    {
        QVERIFY(m_client.logIn(QStringLiteral("admin")));
        // 001: 20 − 5 out − 2 sold + 5 = 18 at (13 × 6 + 5 × 12) / 18 = 7.67.
        QCOMPARE(run(QStringLiteral("商品库存表"), QStringLiteral("分支机构"), QStringLiteral("001"), {"gsbhmch", "bh", "sl", "dj", "je"}),
                 QStringList{"总公司|G1|18.00|7.67|138.06"});
        // A condition naming a branch lists that branch only.
        QCOMPARE(run(QStringLiteral("商品库存表"), QStringLiteral("分支机构"), QStringLiteral("002"), {"gsbhmch", "sl"}),
                 QStringList{"分店|7.00"});
        // A condition without a branch: the own branch, admin too.
        QCOMPARE(run(QStringLiteral("商品库存表"), QStringLiteral("商品编号"), QStringLiteral("G1"), {"gsbh", "sl"}),
                 QStringList{"001|18.00"});
        // r1 may not query other branches: naming one still lists only the own branch.
        QVERIFY(m_client.logIn(QStringLiteral("r1")));
        QString text;
        QCOMPARE(run(QStringLiteral("商品库存表"), QStringLiteral("分支机构"), QStringLiteral("002"), {"sl"}, &text), QStringList{});
        QVERIFY2(text.endsWith(QStringLiteral("gsbh='001'")), qPrintable(text));
        QCOMPARE(run(QStringLiteral("商品库存表"), QStringLiteral("商品编号"), QStringLiteral("G1"), {"gsbh", "sl"}), QStringList{"001|18.00"});
    }

    void transferSummary()
    {
        QVERIFY(m_client.logIn(QStringLiteral("admin")));
        QString text;
        QCOMPARE(run(QStringLiteral("仓库调拨汇总表"), QStringLiteral("商品编号"), QStringLiteral("G1"), {"drgsbhmch", "bh", "sl", "je"}, &text),
                 (QStringList{"分店|G1|3|15", "三店|G1|2|10"}));
        QVERIFY2(text.endsWith(QStringLiteral(" group by drgsbh,bh")), qPrintable(text));
    }

    void grossMargin()
    {
        QVERIFY(m_client.logIn(QStringLiteral("admin")));
        QCOMPARE(run(QStringLiteral("销售毛利表"), QString(), QString(), {"bh", "mch", "lbmch", "sl", "je", "cbje", "ml"})
                     .join(QLatin1Char(';')),
                 QStringLiteral("G1|毛巾|日用|2.00|20.00|12.00|8.00;Σ 8.00"));
    }

private:
    testsupport::ClientFixture m_client;
};

QTEST_MAIN(TestStockReports)
#include "test_stockreports.moc"
