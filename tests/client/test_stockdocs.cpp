// The stock document windows driven by keys as their operators use them: a purchase receipt typed
// line by line raises the stock, computed cells take no typing, an inserted line keeps its place,
// a purchase return and a transfer move the balances, a stocktake counts the difference, a sales
// return takes its sale from the lookup, a deleted line is not booked, lines come from a workbook,
// a printed document needs the right to change, an edit keeps its month, and a document is marked
// printed only when it printed.
#include <QtTest>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QTableView>

#include "client/core/datagrid.h"
#include "client/core/lookupwindow.h"
#include "client/core/printmodule.h"
#include "client/core/sysinfo.h"
#include "client/stock/stockwindows.h"
#include "client/stock/tform_dr.h"
#include "common/dialogs.h"
#include "common/localsettings.h"
#include "tests/support/clientfixture.h"
#include "tests/support/modaldriver.h"
#include "tests/support/workbookfiles.h"

using namespace client;
using common::DialogRecorder;

class TestStockDocs : public QObject {
    Q_OBJECT

    bool sql(const QString& text) { return m_client.sql(text); }
    bool sql(const char* text) { return m_client.sql(text); }
    QString value(const QString& text) { return m_client.value(text); }
    QString value(const char* text) { return m_client.value(QString::fromUtf8(text)); }

    // Types `text` into the grid's current cell and presses Enter, as the operator does.
    static void typeCell(TForm_stockdoc& w, const QString& text)
    {
        QTableView* view = w.grid()->view();
        view->setFocus();
        if (!text.isEmpty()) {
            QTest::keyClick(view, text.at(0).toLatin1());
            QTest::qWait(10);
            QWidget* editor = QApplication::focusWidget();
            QVERIFY(editor && editor != view);
            QTest::keyClicks(editor, text.mid(1));
            QTest::keyClick(editor, Qt::Key_Enter);
        } else {
            QTest::keyClick(view, Qt::Key_Enter);
        }
        QTest::qWait(30);
    }
    static QString currentField(TForm_stockdoc& w)
    {
        const QModelIndex i = w.grid()->view()->currentIndex();
        return i.isValid() ? w.lines().field(i.column()).name : QString();
    }
    static void key(TForm_stockdoc& w, int k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(&w, Qt::Key(k), mods);
        QTest::qWait(20);
    }
    void logIn(const QString& code) { QVERIFY(m_client.logIn(code)); }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_client.start(&error), qPrintable(error));
        SetPrintModuleDir(QDir(qEnvironmentVariable("VMHYGL_TEST_BINARY_DIR")).filePath(QStringLiteral("dll")));
        QVERIFY(sql("insert into s_jxc_gys (bh, mch) values ('S1', '供应甲'), ('S2', '供应乙')"));
        QVERIFY(sql("insert into s_goods (bh, mch, dw, dj, jj, flag) values ('G1', '毛巾', '条', 10, 4, 1), "
                    "('G2', '香皂', '块', 6, 3, 1), ('G3', '牙刷', '支', 2, 1, 1)"));
        QVERIFY(sql("insert into s_gs (bh, mch) select '002', '分店' where not exists (select 1 from s_gs where bh='002')"));
        QVERIFY(sql("insert into s_czy (bh, mch, gsbh, flag, mm) values ('k1', '库管', '001', 0, ''), "
                    "('k2', '盘点员', '001', 0, ''), ('k3', '退货员', '001', 0, ''), ('k4', '调拨员', '001', 0, '')"));
        QVERIFY(sql("insert into s_czy_qx (bh, mch) values ('k1', '采购收货'), ('k2', '仓库盘点'), ('k2', '销售退货'), "
                    "('k3', '采购退货'), ('k4', '仓库调拨')"));
    }

    void init()
    {
        logIn(QStringLiteral("admin"));
        QVERIFY(m_client.maintain(testsupport::ClearCardSql() + QLatin1Char(';') + testsupport::ClearStockSql()));
    }

    void cleanup() { VERIFY_LEDGER_CLEAN(m_client.admin()); }

    // k1, holding just "采购收货", types a receipt of two lines and saves it with F2.
    void purchaseReceiptTypedByKeys()
    {
        logIn(QStringLiteral("k1"));
        DialogRecorder rec;
        TForm_cgsh w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.status(), QStringLiteral("浏览"));
        key(w, Qt::Key_F3);
        QCOMPARE(w.status(), QStringLiteral("增加"));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.partyList()));
        QTest::keyClick(w.partyList(), Qt::Key_Down);  // the first supplier
        QCOMPARE(w.partyList()->currentText(), QStringLiteral("S1-供应甲"));
        QTest::keyClick(w.grid()->view(), Qt::Key_Insert);  // a line
        typeCell(w, QStringLiteral("G1"));
        // The goods fill name, unit and purchase price; the cursor waits at the price.
        QCOMPARE(w.lines().text(u"mch"), QStringLiteral("毛巾"));
        QCOMPARE(w.lines().text(u"dj"), QStringLiteral("4.00"));
        QCOMPARE(currentField(w), QStringLiteral("dj"));
        typeCell(w, QStringLiteral("5"));
        QCOMPARE(currentField(w), QStringLiteral("sl"));
        typeCell(w, QStringLiteral("12"));
        QCOMPARE(w.lines().text(u"je"), QStringLiteral("60.00"));
        // The amount is computed: a key typed into it opens no editor and changes nothing.
        QCOMPARE(currentField(w), QStringLiteral("je"));
        QTest::keyClick(w.grid()->view(), '9');
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.grid()->view()));
        QCOMPARE(w.lines().text(u"je"), QStringLiteral("60.00"));
        typeCell(w, QString());  // amount
        typeCell(w, QString());  // remark: the next line
        QCOMPARE(w.lines().recordCount(), 2);
        typeCell(w, QStringLiteral("G2"));
        typeCell(w, QString());
        typeCell(w, QStringLiteral("3"));
        key(w, Qt::Key_F2);
        QVERIFY2(rec.texts().isEmpty(), qPrintable(rec.texts().join(QLatin1Char('|'))));
        QCOMPARE(w.status(), QStringLiteral("浏览"));
        QVERIFY(w.numberEdit()->text().startsWith(QStringLiteral("CG001")));
        QCOMPARE(value("select group_concat(bh || '=' || sl || '@' || dj, ' ') from (select * from t_jxc_spye order by bh)"),
                 QStringLiteral("G1=12@5 G2=3@3"));
        QCOMPARE(value("select max(zhd) || max(gys) || count(*) from t_jxc_cgd"), QStringLiteral("k1S12"));
        QCOMPARE(value("select count(*) from t_jxc_tmp where czy='k1'"), QStringLiteral("2"));  // the shown document's lines
    }

    // Ctrl+I puts a new line before the current one; the lines are saved in the order shown.
    void insertedLineKeepsItsPlace()
    {
        logIn(QStringLiteral("k1"));
        DialogRecorder rec;
        TForm_cgsh w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        key(w, Qt::Key_F3);
        QTest::keyClick(w.partyList(), Qt::Key_Down);
        QTest::keyClick(w.grid()->view(), Qt::Key_Insert);
        const auto typeLine = [&](const char* goods, const char* quantity) {
            typeCell(w, QString::fromLatin1(goods));
            typeCell(w, QString());
            typeCell(w, QString::fromLatin1(quantity));
        };
        typeLine("G1", "1");
        typeCell(w, QString());
        typeCell(w, QString());  // on to a new line
        typeLine("G2", "2");
        key(w, Qt::Key_I, Qt::ControlModifier);
        QCOMPARE(w.lines().recordCount(), 3);
        QCOMPARE(w.lines().currentRow(), 1);
        QCOMPARE(currentField(w), QStringLiteral("bh"));
        typeLine("G3", "3");
        key(w, Qt::Key_I, Qt::ControlModifier);  // before the new line too
        typeLine("G1", "4");
        QStringList shown;
        for (int r = 0; r < w.lines().recordCount(); ++r) shown << w.lines().text(r, w.lines().fieldIndex(u"bh"));
        QCOMPARE(shown, (QStringList{"G1", "G1", "G3", "G2"}));
        key(w, Qt::Key_F2);
        QVERIFY2(rec.texts().isEmpty(), qPrintable(rec.texts().join(QLatin1Char('|'))));
        QCOMPARE(value("select group_concat(bh || '=' || sl, ' ') from (select * from t_jxc_cgd order by id)"),
                 QStringLiteral("G1=1 G1=4 G3=3 G2=2"));
        QCOMPARE(w.lines().text(1, w.lines().fieldIndex(u"sl")), QStringLiteral("4.00"));  // shown as saved
    }

    // A purchase return (k3) and a transfer (k4), each typed by an operator holding just its
    // window's right: the balances move at the document's branch and at the receiving one.
    void returnAndTransferByKeys_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("party");
        QTest::addColumn<QString>("balances");
        QTest::newRow("purchase return") << 2 << "k3" << "S1-供应甲" << "001/G1=7@4";
        QTest::newRow("transfer") << 3 << "k4" << "002-分店" << "001/G1=7@4 002/G1=3@4";
    }
    void returnAndTransferByKeys()
    {
        QFETCH(int, kind);
        QFETCH(QString, op);
        QFETCH(QString, party);
        QFETCH(QString, balances);
        QVERIFY(testsupport::ReceiveStock(m_client.admin(), QStringLiteral("G1"), QStringLiteral("001"), QStringLiteral("10"),
                                          QStringLiteral("4"), QStringLiteral("S1"))
                    .startsWith(QStringLiteral("CG")));
        logIn(op);
        DialogRecorder rec;
        std::unique_ptr<TForm_stockdoc> window;
        if (kind == 2)
            window = std::make_unique<TForm_cgthd>();
        else
            window = std::make_unique<TForm_dbd>();
        TForm_stockdoc& w = *window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        key(w, Qt::Key_F3);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.partyList()));
        QTest::keyClick(w.partyList(), Qt::Key_Down);
        QCOMPARE(w.partyList()->currentText(), party);
        QTest::keyClick(w.grid()->view(), Qt::Key_Insert);
        typeCell(w, QStringLiteral("G1"));
        QCOMPARE(w.lines().text(u"mch"), QStringLiteral("毛巾"));
        QCOMPARE(currentField(w), QStringLiteral("dj"));
        typeCell(w, QStringLiteral("4"));
        typeCell(w, QStringLiteral("3"));
        QCOMPARE(w.lines().text(u"je"), QStringLiteral("12.00"));
        key(w, Qt::Key_F2);
        QVERIFY2(rec.texts().isEmpty(), qPrintable(rec.texts().join(QLatin1Char('|'))));
        QCOMPARE(w.status(), QStringLiteral("浏览"));
        QCOMPARE(value(QStringLiteral("select max(zhd) || '|' || count(*) from %1").arg(w.kind().table)),
                 op + QStringLiteral("|1"));
        QCOMPARE(value("select group_concat(gsbh || '/' || bh || '=' || sl || '@' || dj, ' ') from "
                       "(select * from t_jxc_spye where sl <> 0 order by gsbh, bh)"),
                 balances);
    }

    // In the sales number of a sales return Ctrl+Enter opens the lookup of today's sales; the sale
    // chosen there fills the line's number and card, and the return is booked against it.
    void salesReturnPicksTheSale()
    {
        QVERIFY(sql("insert into s_card (bh, mch, state, jf, ljjf) values ('C1', '张三', '启用', 50, 50)"));
        QVERIFY(sql("insert into t_sale_mx_tmp (czy, bh, mch, dj, sl, zhl, je, flag, cardbh, bs, id) values "
                    "('admin', 'G1', '毛巾', 10, 1, 1, 10, 0, 'C1', 0, 1)"));
        const QString sale = testsupport::QueryValue(
            m_client.admin(), QStringLiteral("exec p_save_jzh 'admin','001',10,0,0,0,0,0,0,10,0,0,0,'','C1','','','','',0,'',0"));
        QVERIFY2(sale.startsWith(QStringLiteral("001")), qPrintable(sale));
        logIn(QStringLiteral("k2"));
        DialogRecorder rec;
        TForm_xsthd w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        key(w, Qt::Key_F3);
        QTest::keyClick(w.grid()->view(), Qt::Key_Insert);
        typeCell(w, QStringLiteral("G1"));
        typeCell(w, QStringLiteral("10"));
        typeCell(w, QStringLiteral("1"));
        typeCell(w, QString());
        QCOMPARE(currentField(w), QStringLiteral("xsdh"));
        QString listed;
        testsupport::ModalDriver driver([&](QDialog* d) {
            auto* help = qobject_cast<TForm_help*>(d);
            QVERIFY(help);
            QTest::keyClicks(help->searchField(), sale);
            QTest::keyClick(help->searchField(), Qt::Key_Enter);
            listed = help->rows().text(u"dh");
            QTest::keyClick(help->searchField(), Qt::Key_PageDown);
        }, true);
        QTest::keyClick(w.grid()->view(), Qt::Key_Enter, Qt::ControlModifier);
        QTRY_COMPARE(driver.answered(), 1);
        QCOMPARE(listed, sale);
        QCOMPARE(w.lines().text(u"xsdh"), sale);
        QCOMPARE(w.lines().text(u"cardbh"), QStringLiteral("C1"));
        QApplication::setActiveWindow(&w);  // back from the lookup window
        key(w, Qt::Key_F2);
        QVERIFY2(rec.texts().isEmpty(), qPrintable(rec.texts().join(QLatin1Char('|'))));
        QCOMPARE(w.status(), QStringLiteral("浏览"));
        QCOMPARE(value("select xsdh || '|' || cardbh || '|' || sl from t_jxc_xsthd"), sale + QStringLiteral("|C1|1"));
        QCOMPARE(value("select sl from t_jxc_spye where bh='G1'"), QStringLiteral("0.00"));  // sold one, one back
    }

    // A line deleted with F9 goes from the work rows too, so the save books only what is shown.
    void deletedLineIsNotBooked()
    {
        logIn(QStringLiteral("k1"));
        DialogRecorder rec;
        TForm_cgsh w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        key(w, Qt::Key_F3);
        QTest::keyClick(w.partyList(), Qt::Key_Down);
        QTest::keyClick(w.grid()->view(), Qt::Key_Insert);
        for (const char* goods : {"G1", "G2"}) {
            typeCell(w, QString::fromLatin1(goods));
            typeCell(w, QString());
            typeCell(w, QStringLiteral("2"));
            typeCell(w, QString());
            typeCell(w, QString());
        }
        // F9 on the new blank line drops it; the cursor is back on G2.
        key(w, Qt::Key_F9);
        QCOMPARE(w.lines().recordCount(), 2);
        QCOMPARE(w.lines().text(u"bh"), QStringLiteral("G2"));
        QCOMPARE(value("select count(*) from t_jxc_tmp where czy='k1' and flag=1"), QStringLiteral("2"));
        key(w, Qt::Key_F9);
        QCOMPARE(value("select count(*) from t_jxc_tmp where czy='k1' and flag=1"), QStringLiteral("1"));
        key(w, Qt::Key_F2);
        QVERIFY2(rec.texts().isEmpty(), qPrintable(rec.texts().join(QLatin1Char('|'))));
        QCOMPARE(value("select group_concat(bh) from t_jxc_cgd"), QStringLiteral("G1"));
        QCOMPARE(value("select count(*) from t_jxc_spye where bh='G2' and sl<>0"), QStringLiteral("0"));
    }

    // A stocktake line counted 8 against a book of 10 stores -2 and -2 × price.
    void stocktakeLine()
    {
        QCOMPARE(testsupport::ReceiveStock(m_client.admin(), QStringLiteral("G1"), QStringLiteral("001"), QStringLiteral("10"),
                                           QStringLiteral("4"), QStringLiteral("S1"))
                     .left(2),
                 QStringLiteral("CG"));
        logIn(QStringLiteral("k2"));
        DialogRecorder rec;
        TForm_pdd w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        key(w, Qt::Key_F3);
        QTest::keyClick(w.grid()->view(), Qt::Key_Insert);
        typeCell(w, QStringLiteral("G1"));
        QCOMPARE(w.lines().text(u"kcsl"), QStringLiteral("10.00"));
        QCOMPARE(currentField(w), QStringLiteral("pdsl"));
        typeCell(w, QStringLiteral("8"));
        QCOMPARE(w.lines().text(u"sl"), QStringLiteral("-2.00"));
        key(w, Qt::Key_F2);
        QVERIFY2(rec.texts().isEmpty(), qPrintable(rec.texts().join(QLatin1Char('|'))));
        QCOMPARE(value("select sl || '|' || je || '|' || kcsl from t_jxc_pdd"), QStringLiteral("-2|-8|10"));
        QCOMPARE(value("select sl from t_jxc_spye where bh='G1'"), QStringLiteral("8.00"));
    }

    // A sales return typed by k2: leaving the sales number fills the sale's card; the points typed
    // come off that card when the document is saved, and the goods come back into stock.
    void salesReturnTakesThePointsBack()
    {
        QVERIFY(sql("insert into s_card (bh, mch, state, jf, ljjf) values ('C1', '张三', '启用', 50, 50)"));
        QVERIFY(sql("insert into t_sale_mx_tmp (czy, bh, mch, dj, sl, zhl, je, flag, cardbh, bs, id) values "
                    "('admin', 'G1', '毛巾', 10, 1, 1, 10, 0, 'C1', 0, 1)"));
        const QString sale = testsupport::QueryValue(
            m_client.admin(), QStringLiteral("exec p_save_jzh 'admin','001',10,0,0,0,0,0,0,10,0,0,0,'','C1','','','','',0,'',0"));
        QVERIFY2(sale.startsWith(QStringLiteral("001")), qPrintable(sale));
        const double points = value("select jf from s_card where bh='C1'").toDouble();
        logIn(QStringLiteral("k2"));
        DialogRecorder rec;
        TForm_xsthd w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        key(w, Qt::Key_F3);
        QTest::keyClick(w.grid()->view(), Qt::Key_Insert);
        typeCell(w, QStringLiteral("G1"));
        QCOMPARE(w.lines().text(u"dj"), QStringLiteral("0.00"));  // the price is typed
        QCOMPARE(currentField(w), QStringLiteral("dj"));
        typeCell(w, QStringLiteral("10"));
        typeCell(w, QStringLiteral("1"));
        typeCell(w, QString());
        QCOMPARE(currentField(w), QStringLiteral("xsdh"));
        typeCell(w, sale);
        QCOMPARE(w.lines().text(u"cardbh"), QStringLiteral("C1"));
        typeCell(w, QString());
        typeCell(w, QStringLiteral("5"));
        key(w, Qt::Key_F2);
        QVERIFY2(rec.texts().isEmpty(), qPrintable(rec.texts().join(QLatin1Char('|'))));
        QCOMPARE(value("select cardbh || '|' || jf || '|' || sl from t_jxc_xsthd"), QStringLiteral("C1|5|1"));
        QCOMPARE(value("select jf from s_card where bh='C1'").toDouble(), points - 5);
        QCOMPARE(value("select sl from t_jxc_spye where bh='G1'"), QStringLiteral("0.00"));  // sold one, one back
    }

    // Lines from a workbook while adding; "重新导入数据" replaces them, work rows too.
    void linesFromAWorkbook()
    {
        logIn(QStringLiteral("k1"));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("lines.xlsx"));
        QVERIFY(testsupport::WriteXlsx(path, {{QStringLiteral("编号"), QStringLiteral("单价"), QStringLiteral("数量")},
                                              {QStringLiteral("G1"), QStringLiteral("4.5"), QStringLiteral("2")},
                                              {QStringLiteral("G2"), QStringLiteral("3"), QStringLiteral("1")}}));
        DialogRecorder rec;
        TForm_cgsh w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        key(w, Qt::Key_F3);
        QTest::keyClick(w.partyList(), Qt::Key_Down);
        for (bool again : {false, true}) {
            testsupport::ModalDriver driver([&](QDialog* d) {
                auto* dr = qobject_cast<TForm_dr*>(d);
                QVERIFY(dr);
                QTest::keyClicks(dr->fileEdit(), path);
                dr->againBox()->setChecked(again);
                dr->confirm();
            }, true);
            w.importLines();
            QCOMPARE(rec.lastText(), QStringLiteral("导入数据成功！"));
            QCOMPARE(w.lines().recordCount(), 2);  // imported again: the same two, not four
        }
        QCOMPARE(value("select count(*) from t_jxc_tmp where czy='k1' and flag=1"), QStringLiteral("2"));
        rec.clear();
        QApplication::setActiveWindow(&w);  // back from the import window
        key(w, Qt::Key_F2);
        QVERIFY2(rec.texts().isEmpty(), qPrintable(rec.texts().join(QLatin1Char('|'))));
        QCOMPARE(value("select group_concat(bh || '=' || sl || '@' || dj, ' ') from (select * from t_jxc_cgd order by id)"),
                 QStringLiteral("G1=2@4.5 G2=1@3"));
    }

    // Editing: a printed document only with the right; the month stays; preview and print do
    // nothing while editing; printing marks printed only when it printed.
    void editingAndPrinting()
    {
        const QString dh = testsupport::ReceiveStock(m_client.admin(), QStringLiteral("G1"), QStringLiteral("001"),
                                                     QStringLiteral("5"), QStringLiteral("4"), QStringLiteral("S1"));
        logIn(QStringLiteral("k1"));
        DialogRecorder rec;
        TForm_cgsh w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.numberEdit()->text(), dh);

        // No print module: nothing printed, so not marked printed.
        SetPrintModuleDir(QDir::temp().filePath(QStringLiteral("no-such-dll")));
        key(w, Qt::Key_P, Qt::ControlModifier);
        QCOMPARE(rec.lastText(), QStringLiteral("运行该模块缺少必要的文件，请重新安装"));
        QCOMPARE(value(QStringLiteral("select max(flag) from t_jxc_cgd where dh='%1'").arg(dh)), QStringLiteral("0"));
        // Printed to a file: marked.
        SetPrintModuleDir(QDir(qEnvironmentVariable("VMHYGL_TEST_BINARY_DIR")).filePath(QStringLiteral("dll")));
        QTemporaryDir dir;
        common::OpenSettingsKey(QString::fromLatin1(common::kKeyTarnwell))
            ->setValue(QStringLiteral("dyprinter"), dir.filePath(QStringLiteral("doc.pdf")));
        key(w, Qt::Key_P, Qt::ControlModifier);
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("doc.pdf"))));
        QCOMPARE(value(QStringLiteral("select max(flag) from t_jxc_cgd where dh='%1'").arg(dh)), QStringLiteral("1"));

        rec.clear();
        key(w, Qt::Key_F4);
        QCOMPARE(rec.lastText(), QStringLiteral("你无权修改打印过单据！"));
        QCOMPARE(w.status(), QStringLiteral("浏览"));
        QVERIFY(sql("insert into s_czy_qx (bh, mch) values ('k1', '修改打印采购收货单')"));
        TForm_cgsh w2;
        w2.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w2));
        key(w2, Qt::Key_F4);
        QCOMPARE(w2.status(), QStringLiteral("修改"));
        // Print does nothing while editing.
        rec.clear();
        key(w2, Qt::Key_P, Qt::ControlModifier);
        QVERIFY(rec.texts().isEmpty());
        w2.dateEdit()->setDate(QDate::currentDate().addMonths(-1));
        key(w2, Qt::Key_F2);
        QCOMPARE(rec.lastText(), QStringLiteral("不能修改日期的月份"));
        QCOMPARE(w2.status(), QStringLiteral("修改"));
        w2.dateEdit()->setDate(QDate::currentDate());
        w2.remarkEdit()->setText(QStringLiteral("改过"));
        key(w2, Qt::Key_F2);
        QCOMPARE(w2.status(), QStringLiteral("浏览"));
        QCOMPARE(value(QStringLiteral("select bzh || flag from t_jxc_cgd where dh='%1'").arg(dh)), QStringLiteral("改过1"));
        QVERIFY(sql("delete from s_czy_qx where mch='修改打印采购收货单'"));
    }

private:
    testsupport::ClientFixture m_client;
};

QTEST_MAIN(TestStockDocs)
#include "test_stockdocs.moc"
