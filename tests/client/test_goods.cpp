// The goods catalogue: the goods and gift goods editors, the goods page, reading workbooks and
// the goods import, against a real server.
#include <QtTest>

#include <QCborArray>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>

#include "client/core/datagrid.h"
#include "client/core/datamodule.h"
#include "client/core/printmodule.h"
#include "client/core/spreadsheet.h"
#include "client/core/sysinfo.h"
#include "client/masterdata/cataloguelistpage.h"
#include "client/masterdata/goodsimport.h"
#include "client/masterdata/goodspage.h"
#include "client/masterdata/tform_dhsp.h"
#include "client/masterdata/tform_goods.h"
#include "common/dialogs.h"
#include "tests/support/clientfixture.h"
#include "tests/support/workbookfiles.h"

using namespace client;
using common::DialogRecorder;

namespace {

QString fixture(const QString& name)
{
    return QStringLiteral(VMHYGL_TEST_DATA_DIR "/") + name;
}

}  // namespace

// Qt Test runs each private slot as a test function, in order of declaration. A slot ending in
// _data supplies the rows for the slot of the same name without it. Every test uses the one server
// connection opened in initTestCase, and init runs before each test function and before each of
// its data rows.
class TestGoods : public QObject {
    Q_OBJECT
private slots:
    // Runs once, before any test. The connection is borrowed from the fixture's admin session. The
    // temporary directory must be valid before VMHYGL_SETTINGS_DIR is pointed at a folder inside
    // it and before workbooks are written there.
    void initTestCase()
    {
        QString error;
        // If the server does not start, this fails the whole run and prints the fixture's error
        // text.
        QVERIFY2(m_client.start(&error), qPrintable(error));
        m_conn = &m_client.admin();
        QVERIFY(m_dir.isValid());
        qputenv("VMHYGL_SETTINGS_DIR", m_dir.filePath(QStringLiteral("settings")).toLocal8Bit());
    }

    // Each test starts from the same tables: no goods, no gift goods, and exactly the categories
    // 01 饮料 and 02 食品. Parameter 33 is back at '0', and value list 3 holds only the units 个 and 瓶.
    void init()
    {
        // Sysinfo() is assignable, so each test resets the signed-in user, name and code that the
        // editors and pages see.
        Sysinfo() = {QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("001")};
        // The statements run in one call, in the order written. The goods rows are deleted before
        // their categories. Keeping only 个 and 瓶 in list 3 lets goodsRecordWhole count exactly one
        // 听 after its save.
        QVERIFY(m_conn->execute(
            QStringLiteral("my@sql@% delete from s_goods; delete from s_lp_goods; delete from s_goods_type; "
                           "delete from s_cs_zhi where bh=3 and mch not in ('个','瓶'); "
                           "update s_system_param set paramvalue='0' where sn=33; "
                           "insert into s_goods_type (bh, mch) values ('01', '饮料'), ('02', '食品')")));
    }

    // --- The number checks of the goods editor

    void lowestDiscount_data()
    {
        // The accepted range is 0 to 1 inclusive. A blank or space-only entry counts as empty, and
        // text such as "1-1" is not evaluated but refused as not a number.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("problem");
        QTest::newRow("one: never discounted") << "1"
                                               << "";
        QTest::newRow("zero: the card's rate") << "0"
                                               << "";
        QTest::newRow("eighty percent") << "0.8"
                                        << "";
        QTest::newRow("just above one") << "1.01"
                                        << "最低打折不能大于1！";
        QTest::newRow("empty") << " "
                               << "最低打折不能为空！";
        QTest::newRow("negative") << "-0.1"
                                  << "最低打折不能小于0！";
        QTest::newRow("an expression") << "1-1"
                                       << "最低打折必须输入数字";
    }
    // A pure check with no server or widgets. An empty result means the text is accepted, and
    // otherwise the result is the exact message the editor shows.
    void lowestDiscount()
    {
        QFETCH(QString, text);
        QFETCH(QString, problem);
        QCOMPARE(LowestDiscountProblem(text), problem);
    }

    // A rate is capped at 1, but an amount is not, so 1.5 is refused as a rate and accepted as an
    // amount. Negatives get the same message in both modes.
    void commission_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("asRate");
        QTest::addColumn<QString>("problem");
        QTest::newRow("rate 0.15") << "0.15" << true << "";
        QTest::newRow("rate 1.5") << "1.5" << true << "提成比率不能大于1！";
        QTest::newRow("amount 1.5") << "1.5" << false << "";
        QTest::newRow("rate 1") << "1" << true << "";
        QTest::newRow("negative amount") << "-2" << false << "提成不能小于0！";
        QTest::newRow("negative rate") << "-0.1" << true << "提成不能小于0！";
        // Unlike the lowest discount, an empty commission is not refused; it is treated as 0.
        QTest::newRow("empty counts as 0") << "" << true << "";
        QTest::newRow("not a number") << "2-1" << false << "提成设置必须输入数字";
    }
    // asRate selects between the rate rule and the amount rule for the same text.
    void commission()
    {
        QFETCH(QString, text);
        QFETCH(bool, asRate);
        QFETCH(QString, problem);
        QCOMPARE(CommissionProblem(text, asRate), problem);
    }

    // --- The goods editor against the server

    void goodsEditorSaves_data()
    {
        // The stored column is zhl, tch and tchflag joined with '|'. It is read back as text, so a
        // discount of 1 reads "1", and tchflag is 1 when the rate button was chosen and 0 for an
        // amount.
        QTest::addColumn<QString>("zhl");
        QTest::addColumn<QString>("tch");
        QTest::addColumn<bool>("asRate");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("stored");  // zhl|tch|tchflag when saved
        QTest::newRow("discount 1 accepted") << "1"
                                             << "0" << false << ""
                                             << "1|0|0";
        QTest::newRow("discount 1.01 refused") << "1.01"
                                               << "0" << false << "最低打折不能大于1！"
                                               << "";
        QTest::newRow("discount negative refused") << "-0.5"
                                                   << "0" << false << "最低打折不能小于0！"
                                                   << "";
        QTest::newRow("discount empty refused") << ""
                                                << "0" << false << "最低打折不能为空！"
                                                << "";
        QTest::newRow("rate 0.15 accepted") << "0.8"
                                            << "0.15" << true << ""
                                            << "0.8|0.15|1";
        QTest::newRow("rate 1.5 refused") << "0.8"
                                          << "1.5" << true << "提成比率不能大于1！"
                                          << "";
        QTest::newRow("amount 1.5 accepted") << "0.8"
                                             << "1.5" << false << ""
                                             << "0.8|1.5|0";
        QTest::newRow("negative amount refused") << "0.8"
                                                 << "-3" << false << "提成不能小于0！"
                                                 << "";
        // An empty commission saved as a rate is written as tch 0 with tchflag 1, giving "0|0|1".
        QTest::newRow("empty commission becomes 0") << "0"
                                                    << "" << true << ""
                                                    << "0|0|1";
    }
    // Opens an empty goods list, adds one goods G1 through the editor, and checks that the dialog
    // message and the row count agree. A refused save must leave s_goods empty, and an accepted
    // one must store the expected numbers.
    void goodsEditorSaves()
    {
        QFETCH(QString, zhl);
        QFETCH(QString, tch);
        QFETCH(bool, asRate);
        QFETCH(QString, message);
        QFETCH(QString, stored);
        std::unique_ptr<CatalogueListPage> list(goodsList());
        // The constructor flag is the same flag GoodsPage passes as giftsAreGoods;
        // EditorRowVisible shows that it decides whether the points field jf_Edit is shown.
        TForm_goods editor(false);
        // {1, QString()} opens the editor to add a row. Edit mode uses {2, code} on a list already
        // positioned on that code, as the window titles 添加 and 修改 in the other tests show.
        editor.open(&list->rows(), {1, QString()});
        editor.field(QStringLiteral("bh_Edit"))->setText(QStringLiteral("G1"));
        editor.field(QStringLiteral("mch_Edit"))->setText(QStringLiteral("可乐"));
        editor.field(QStringLiteral("zhl_Edit"))->setText(zhl);
        editor.field(QStringLiteral("tch_Edit"))->setText(tch);
        (asRate ? editor.rateButton() : editor.amountButton())->setChecked(true);
        DialogRecorder rec;
        // The expectations pair a non-empty message with a false result, so Guarded reports a
        // refused save as false.
        const bool saved = common::Guarded([&] { editor.save(); });
        QCOMPARE(rec.lastText(), message);
        QCOMPARE(saved, message.isEmpty());
        QCOMPARE(value(QStringLiteral("select count(*) from s_goods")),
                 saved ? QStringLiteral("1") : QStringLiteral("0"));
        // The stored values are only checked for rows that were expected to save.
        if (!saved) return;
        QCOMPARE(value(QStringLiteral(
                     "select cast(zhl as text)||'|'||cast(tch as text)||'|'||tchflag from s_goods where bh='G1'")),
                 stored);
    }

    // Saves one fully filled goods record. The code is entered with spaces around it, and the name
    // carries quotes and statement text that must be kept as plain data.
    void goodsRecordWhole()
    {
        std::unique_ptr<CatalogueListPage> list(goodsList());
        TForm_goods editor(false);
        editor.open(&list->rows(), {1, QString()});
        QCOMPARE(editor.windowTitle(), QStringLiteral("添加商品信息"));
        editor.field(QStringLiteral("bh_Edit"))->setText(QStringLiteral(" G7 "));
        editor.field(QStringLiteral("mch_Edit"))->setText(QStringLiteral("可乐'); delete from s_goods_type; --"));
        // The mnemonic is rebuilt as soon as the name changes. It is the trimmed code G7, then KL
        // from the initials of 可乐, then the rest of the name unchanged.
        QCOMPARE(editor.field(QStringLiteral("zjm_Edit"))->text(),
                 QStringLiteral("G7KL'); delete from s_goods_type; --"));
        // Categories are listed in code order, so index 1 is 02 食品 from init.
        editor.form()->findChild<QComboBox*>(QStringLiteral("lbbh_Edit"))->setCurrentIndex(1);
        editor.field(QStringLiteral("dw_Edit"))->setText(QStringLiteral("听"));
        editor.field(QStringLiteral("dj_Edit"))->setText(QStringLiteral("3.50"));
        editor.field(QStringLiteral("tm_Edit"))->setText(QStringLiteral("6901"));
        // With the flag box cleared, flag is stored as 0. tmflag is never touched here and is
        // stored as 1, which gives the final "|0|1".
        editor.form()->findChild<QCheckBox*>(QStringLiteral("flag_Check"))->setChecked(false);
        DialogRecorder rec;
        QVERIFY(common::Guarded([&] { editor.save(); }));
        QCOMPARE(value(QStringLiteral("select bh||'|'||mch||'|'||lbbh||'|'||dw||'|'||cast(dj as "
                                      "text)||'|'||tm||'|'||flag||'|'||tmflag from s_goods")),
                 QStringLiteral("G7|可乐'); delete from s_goods_type; --|02|听|3.5|6901|0|1"));
        // The category table still holds its two rows, so the name went into s_goods as text and
        // was not run as a statement.
        QCOMPARE(value(QStringLiteral("select count(*) from s_goods_type")), QStringLiteral("2"));
        // The typed unit joined value list 3; the list row shows the category as "code-name".
        QCOMPARE(value(QStringLiteral("select count(*) from s_cs_zhi where bh=3 and mch='听'")), QStringLiteral("1"));
        // The list row after the save shows the category as code-name.
        QCOMPARE(list->rows().text(u"lbbhmch"), QStringLiteral("02-食品"));
        // Cleared for the next goods with its defaults, the category focused.
        QCOMPARE(editor.field(QStringLiteral("bh_Edit"))->text(), QString());
        QCOMPARE(editor.field(QStringLiteral("zhl_Edit"))->text(), QStringLiteral("0"));
        QCOMPARE(editor.field(QStringLiteral("dj_Edit"))->text(), QStringLiteral("0"));
        QCOMPARE(editor.field(QStringLiteral("jf_Edit"))->text(), QStringLiteral("0"));
        // A successful save raises no dialog at all.
        QVERIFY(rec.texts().isEmpty());
    }

    // insertGoods stores G1 with the name 甲. Adding G1 again is refused, and the existing row
    // keeps its name.
    void duplicateCodeRefused()
    {
        insertGoods(QStringLiteral("G1"), QString());
        std::unique_ptr<CatalogueListPage> list(goodsList());
        TForm_goods editor(false);
        editor.open(&list->rows(), {1, QString()});
        editor.field(QStringLiteral("bh_Edit"))->setText(QStringLiteral("G1"));
        editor.field(QStringLiteral("mch_Edit"))->setText(QStringLiteral("雪碧"));
        DialogRecorder rec;
        QVERIFY(!common::Guarded([&] { editor.save(); }));
        QCOMPARE(rec.lastText(), QStringLiteral("编号不能重复！"));
        QCOMPARE(value(QStringLiteral("select mch from s_goods where bh='G1'")), QStringLiteral("甲"));
    }

    // Empty barcodes are not compared with each other, so two goods without one both save. A
    // barcode is checked against other rows only when the operator changes it.
    void barcodeCheckedOnlyWhenChanged()
    {
        std::unique_ptr<CatalogueListPage> list(goodsList());
        DialogRecorder rec;
        // Two goods without barcodes.
        TForm_goods editor(false);
        editor.open(&list->rows(), {1, QString()});
        for (const QString& code : {QStringLiteral("G1"), QStringLiteral("G2")}) {
            editor.field(QStringLiteral("bh_Edit"))->setText(code);
            editor.field(QStringLiteral("mch_Edit"))->setText(QStringLiteral("商品"));
            QVERIFY(common::Guarded([&] { editor.save(); }));
        }
        QCOMPARE(value(QStringLiteral("select count(*) from s_goods")), QStringLiteral("2"));
        QVERIFY(m_conn->execute(QStringLiteral("my@sql@% update s_goods set tm='111' where bh='G1'")));
        // The list was read before the barcode was set by SQL, so it must be refreshed before an
        // editor reads the row.
        QVERIFY(common::Guarded([&] { list->refresh(); }));
        // G2 takes G1's barcode: refused, the barcode focused.
        QVERIFY(list->rows().locate(QStringLiteral("bh"), QStringLiteral("G2")));
        {
            // The inner scope ends this editor before the second one opens on G1.
            TForm_goods edit(false);
            edit.open(&list->rows(), {2, QStringLiteral("G2")});
            QCOMPARE(edit.windowTitle(), QStringLiteral("修改商品信息"));
            edit.field(QStringLiteral("tm_Edit"))->setText(QStringLiteral("111"));
            QVERIFY(!common::Guarded([&] { edit.save(); }));
            QCOMPARE(rec.lastText(), QStringLiteral("商品条码不能重复！"));
            // The refused barcode is not written: G2 still has no barcode, and ifnull turns that
            // into an empty text.
            QCOMPARE(value(QStringLiteral("select ifnull(tm,'') from s_goods where bh='G2'")), QString());
        }
        // A duplicate that is already there is not the operator's doing: saving G1 with its
        // barcode unchanged passes even though G2 got the same barcode behind its back.
        QVERIFY(m_conn->execute(QStringLiteral("my@sql@% update s_goods set tm='111' where bh='G2'")));
        QVERIFY(list->rows().locate(QStringLiteral("bh"), QStringLiteral("G1")));
        // Clears the barcode refusal above, so the empty check below covers only this save.
        rec.clear();
        TForm_goods edit(false);
        edit.open(&list->rows(), {2, QStringLiteral("G1")});
        edit.field(QStringLiteral("mch_Edit"))->setText(QStringLiteral("改名"));
        edit.field(QStringLiteral("zhl_Edit"))->setText(QStringLiteral("0.9"));
        QVERIFY(common::Guarded([&] { edit.save(); }));
        QVERIFY(rec.texts().isEmpty());
        QCOMPARE(value(QStringLiteral("select mch||'|'||cast(zhl as text) from s_goods where bh='G1'")),
                 QStringLiteral("改名|0.9"));
    }

    // A row in use (used=1) with a rate commission (tchflag 1) and tmflag 0 must be shown
    // faithfully in the editor and written back unchanged apart from the toggled mark.
    void editShowsTheRow()
    {
        QVERIFY(m_conn->execute(QStringLiteral(
            "my@sql@% insert into s_goods (bh,mch,lbbh,tch,tchflag,tmflag,used) values ('G5','茶','02',0.1,1,0,1)")));
        std::unique_ptr<CatalogueListPage> list(goodsList());
        QVERIFY(list->rows().locate(QStringLiteral("bh"), QStringLiteral("G5")));
        TForm_goods edit(false);
        edit.open(&list->rows(), {2, QStringLiteral("G5")});
        // The category combo shows the stored code 02 as its code-name entry.
        QCOMPARE(edit.form()->findChild<QComboBox*>(QStringLiteral("lbbh_Edit"))->currentText(),
                 QStringLiteral("02-食品"));
        QVERIFY(edit.rateButton()->isChecked());
        QVERIFY(!edit.form()->findChild<QCheckBox*>(QStringLiteral("tmflag_Check"))->isChecked());
        QVERIFY(!edit.field(QStringLiteral("bh_Edit"))->isEnabled());  // in use: the code stays
        // F11 and F12 toggle the marks; F3 shows and hides the explanation.
        QTest::keyClick(&edit, Qt::Key_F12);
        QVERIFY(edit.form()->findChild<QCheckBox*>(QStringLiteral("tmflag_Check"))->isChecked());
        QTest::keyClick(&edit, Qt::Key_F3);
        QVERIFY(edit.detailsShown());
        QTest::keyClick(&edit, Qt::Key_F3);
        QVERIFY(!edit.detailsShown());
        DialogRecorder rec;
        QVERIFY(common::Guarded([&] { edit.save(); }));
        QCOMPARE(value(QStringLiteral("select lbbh||'|'||tmflag||'|'||tchflag from s_goods where bh='G5'")),
                 QStringLiteral("02|1|1"));
    }

    // --- Parameter row 33 and the page

    void giftGroupFollowsParameter33_data()
    {
        // Only the exact text "1" turns the parameter on. A trailing space makes "1 " count as
        // off.
        QTest::addColumn<QString>("param");
        QTest::addColumn<bool>("giftsAreGoods");
        QTest::newRow("gifts apart") << "0" << false;
        QTest::newRow("gifts are goods") << "1" << true;
        QTest::newRow("'1 ' is not on") << "1 " << false;
    }
    // Parameter 33 decides three things together. When it is on, the separate gift group is
    // hidden, the points column jf is shown in the goods grid, and the goods editor shows its
    // points field. zjm and jj stay hidden either way.
    void giftGroupFollowsParameter33()
    {
        QFETCH(QString, param);
        QFETCH(bool, giftsAreGoods);
        // The parameter text is placed inside the quoted SQL literal, so "1 " is stored with its
        // space.
        QVERIFY(m_conn->execute(
            QStringLiteral("my@sql@% update s_system_param set paramvalue='%1' where sn=33").arg(param)));
        GoodsPage page;
        QVERIFY(common::Guarded([&] { page.refresh(); }));
        QCOMPARE(page.giftsAreGoods(), giftsAreGoods);
        QCOMPARE(page.giftGroup()->isHidden(), giftsAreGoods);
        QCOMPARE(page.goodsList()->grid()->isFieldHidden(QStringLiteral("jf")), !giftsAreGoods);
        QVERIFY(page.goodsList()->grid()->isFieldHidden(QStringLiteral("zjm")));
        QVERIFY(page.goodsList()->grid()->isFieldHidden(QStringLiteral("jj")));
        // The editor is built from the page's flag, just as the page itself would build it.
        TForm_goods editor(page.giftsAreGoods());
        QCOMPARE(EditorRowVisible(editor), giftsAreGoods);
        // The filter list: all categories first, then each as code-name.
        QCOMPARE(page.categoryFilter()->itemText(0), QStringLiteral("所有类别"));
        QCOMPARE(page.categoryFilter()->itemText(2), QStringLiteral("02-食品"));
    }

    // Three goods across the two categories. Category 1 in the filter is 01, which holds A1 and
    // A3.
    void filterAndSearch()
    {
        QVERIFY(m_conn->execute(
            QStringLiteral("my@sql@% insert into s_goods (bh,mch,lbbh,zjm) values "
                           "('A1','可乐','01','A1KL'),('A2','面包','02','A2MB'),('A3','雪碧','01','A3XB')")));
        GoodsPage page;
        QVERIFY(common::Guarded([&] { page.refresh(); }));
        QCOMPARE(page.goodsList()->rows().recordCount(), 3);
        QVERIFY(common::Guarded([&] { page.filterByCategory(1); }));
        QCOMPARE(codes(page), QStringLiteral("A1,A3"));
        // Index 0 removes the category filter before the searches, so each search runs over all
        // three goods.
        QVERIFY(common::Guarded([&] { page.filterByCategory(0); }));
        QCOMPARE(codes(page), QStringLiteral("A1,A2,A3"));
        // "mb" finds A2 only through its mnemonic A2MB, with case ignored. "雪" finds A3 through
        // its name 雪碧.
        QVERIFY(common::Guarded([&] { page.search(QStringLiteral("mb")); }));
        QCOMPARE(codes(page), QStringLiteral("A2"));
        QVERIFY(common::Guarded([&] { page.search(QStringLiteral("雪")); }));
        QCOMPARE(codes(page), QStringLiteral("A3"));
        // Search text containing quotes matches nothing, so it is used as a value to look for and
        // not as a condition.
        QVERIFY(common::Guarded([&] { page.search(QStringLiteral("x') or ('1'='1")); }));
        QCOMPARE(page.goodsList()->rows().recordCount(), 0);
    }

    // Deleting asks first, naming the goods code. The queued answer is yes, so the row is removed
    // from s_goods.
    void deleteGoods()
    {
        insertGoods(QStringLiteral("G1"), QString());
        GoodsPage page;
        QVERIFY(common::Guarded([&] { page.refresh(); }));
        DialogRecorder rec;
        // The next question shown is answered yes, without waiting for a user.
        rec.queueAnswer(true);
        QVERIFY(common::Guarded([&] { page.goodsList()->remove(); }));
        QCOMPARE(rec.lastText(), QStringLiteral("确定删除商品编号：G1吗?"));
        QCOMPARE(value(QStringLiteral("select count(*) from s_goods")), QStringLiteral("0"));
    }

    // A goods whose tmflag is 0 does not have a self-made barcode, so printLabels(false) refuses
    // it with a message naming the goods.
    void currentLabelNeedsSelfMadeBarcode()
    {
        QVERIFY(m_conn->execute(QStringLiteral("my@sql@% insert into s_goods (bh,mch,tmflag) values ('G1','可乐',0)")));
        GoodsPage page;
        QVERIFY(common::Guarded([&] { page.refresh(); }));
        DialogRecorder rec;
        QVERIFY(common::Guarded([&] { page.printLabels(false); }));
        QCOMPARE(rec.lastText(), QStringLiteral("商品:可乐不是自编条码不能打印！"));
    }

    // Label choices survive the page. The first page starts with all three boxes off, saves two of
    // them on accept, and is destroyed at the end of its scope. A new page then reads the saved
    // choices back.
    void labelSettingsStored()
    {
        {
            GoodsPage page;
            QVERIFY(page.labelSettingsPanel()->isHidden());
            for (const char* name : {"dytm_Check", "dymch_Check", "dydj_Check"})
                QVERIFY(!page.findChild<QCheckBox*>(QLatin1String(name))->isChecked());  // no key yet: all off
            page.showLabelSettings();
            QVERIFY(!page.labelSettingsPanel()->isHidden());
            page.findChild<QCheckBox*>(QStringLiteral("dytm_Check"))->setChecked(true);
            page.findChild<QCheckBox*>(QStringLiteral("dydj_Check"))->setChecked(true);
            // Accepting both hides the panel and keeps the choices that the second page reads.
            page.acceptLabelSettings();
            QVERIFY(page.labelSettingsPanel()->isHidden());
        }
        GoodsPage again;
        QVERIFY(again.findChild<QCheckBox*>(QStringLiteral("dytm_Check"))->isChecked());
        QVERIFY(!again.findChild<QCheckBox*>(QStringLiteral("dymch_Check"))->isChecked());
        QVERIFY(again.findChild<QCheckBox*>(QStringLiteral("dydj_Check"))->isChecked());
    }

    // The print module directory points at a folder this test never creates. Both kinds of label
    // printing must then return quietly, without any dialog.
    void labelsWithoutTheModuleSayNothing()
    {
        QVERIFY(m_conn->execute(
            QStringLiteral("my@sql@% insert into s_goods (bh,mch,tm,tmflag) values ('G1','可乐','6901',1)")));
        SetPrintModuleDir(m_dir.filePath(QStringLiteral("nodll")));
        GoodsPage page;
        QVERIFY(common::Guarded([&] { page.refresh(); }));
        DialogRecorder rec;
        QVERIFY(common::Guarded([&] { page.printLabels(true); }));
        QVERIFY(common::Guarded([&] { page.printLabels(false); }));
        QVERIFY(rec.texts().isEmpty());
    }

    // Enter moves focus forward through the editor's fields. Where it goes from tch_Edit depends
    // on whether the points field is shown.
    void enterMovesOn_data()
    {
        QTest::addColumn<bool>("pointsShown");
        QTest::newRow("points hidden") << false;
        QTest::newRow("points shown") << true;
    }
    void enterMovesOn()
    {
        QFETCH(bool, pointsShown);
        TForm_goods editor(pointsShown);
        editor.show();
        // Focus only moves between widgets of an active window, so the test waits for activation
        // before pressing keys.
        QVERIFY(QTest::qWaitForWindowActive(&editor));
        editor.field(QStringLiteral("mch_Edit"))->setFocus();
        QTest::keyClick(editor.field(QStringLiteral("mch_Edit")), Qt::Key_Return);
        // Return in the name field moves focus on to the unit field dw_Edit.
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("dw_Edit"));
        editor.field(QStringLiteral("tch_Edit"))->setFocus();
        QTest::keyClick(editor.field(QStringLiteral("tch_Edit")), Qt::Key_Return);
        // When shown, jf_Edit follows the commission; otherwise Return in tch_Edit goes straight
        // to the save button.
        if (pointsShown)
            QCOMPARE(QApplication::focusWidget(), editor.field(QStringLiteral("jf_Edit")));
        else
            QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("save_Button"));
    }

    // --- The gift goods editor

    void giftEditor_data()
    {
        // L1 already exists when each row runs. Points must be a non-negative number and may not
        // be empty.
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("points");
        QTest::addColumn<QString>("message");
        QTest::newRow("saved") << "L2"
                               << "300"
                               << "";
        QTest::newRow("taken code") << "L1"
                                    << "300"
                                    << "编号不能重复！";
        QTest::newRow("negative points") << "L2"
                                         << "-5"
                                         << "积分不能小于0！";
        QTest::newRow("points not a number") << "L2"
                                             << "3-"
                                             << "积分必须输入数字";
        QTest::newRow("empty points") << "L2"
                                      << ""
                                      << "积分：不能为空";  // the label as written
    }
    // Adds a gift goods through TForm_dhsp in add mode on the page's gift list. It checks the
    // dialog, the row count, the stored mnemonic and points, and that the page list shows the new
    // row.
    void giftEditor()
    {
        QFETCH(QString, code);
        QFETCH(QString, points);
        QFETCH(QString, message);
        QVERIFY(
            m_conn->execute(QStringLiteral("my@sql@% insert into s_lp_goods (bh,mch,jf) values ('L1','毛巾',100)")));
        GoodsPage page;
        QVERIFY(common::Guarded([&] { page.refresh(); }));
        TForm_dhsp editor;
        editor.open(&page.giftList()->rows(), {1, QString()});
        QCOMPARE(editor.windowTitle(), QStringLiteral("添加兑换商品"));
        // A new gift goods starts with 0 points.
        QCOMPARE(editor.form()->findChild<QLineEdit*>(QStringLiteral("jf_Edit"))->text(), QStringLiteral("0"));
        editor.form()->findChild<QLineEdit*>(QStringLiteral("bh_Edit"))->setText(code);
        editor.form()->findChild<QLineEdit*>(QStringLiteral("mch_Edit"))->setText(QStringLiteral("雨伞"));
        editor.form()->findChild<QLineEdit*>(QStringLiteral("jf_Edit"))->setText(points);
        DialogRecorder rec;
        const bool saved = common::Guarded([&] { editor.save(); });
        QCOMPARE(rec.lastText(), message);
        QCOMPARE(saved, message.isEmpty());
        // The L1 row from this test is always present, so a save leaves two rows and a refusal
        // leaves one.
        QCOMPARE(value(QStringLiteral("select count(*) from s_lp_goods")),
                 saved ? QStringLiteral("2") : QStringLiteral("1"));
        if (saved) {
            // The mnemonic is the code L2 followed by YS, the initials of 雨伞.
            QCOMPARE(value(QStringLiteral("select zjm||'|'||cast(jf as text) from s_lp_goods where bh='L2'")),
                     QStringLiteral("L2YS|300"));
            // The gift list holds both rows after the save without the test refreshing it.
            QCOMPARE(page.giftList()->rows().recordCount(), 2);
        }
    }

    // --- Reading workbooks

    void cellReference_data()
    {
        // Letters give the column and digits give the row, both counted from 1. Letters count in
        // base 26 with A as 1, so AA is 1×26+1 = 27. A reference without letters, without digits,
        // with a sign, or beyond the last column is refused.
        QTest::addColumn<QString>("ref");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::newRow("A1") << "A1" << 1 << 1;
        QTest::newRow("Z9") << "Z9" << 9 << 26;
        QTest::newRow("AA10") << "AA10" << 10 << 27;
        QTest::newRow("no row") << "AB" << 0 << 0;
        QTest::newRow("no column") << "12" << 0 << 0;
        QTest::newRow("signed row") << "A-1" << 0 << 0;
        QTest::newRow("beyond the last column") << "ZZZZ1" << 0 << 0;
    }
    void cellReference()
    {
        QFETCH(QString, ref);
        QFETCH(int, row);
        QFETCH(int, column);
        int r = 0, c = 0;
        // The parse succeeds exactly for the rows with a positive row number. Row and column are
        // compared only then.
        QCOMPARE(ParseCellReference(ref, &r, &c), row > 0);
        if (row > 0) {
            QCOMPARE(r, row);
            QCOMPARE(c, column);
        }
    }

    // Writes a small xlsx with WriteXlsx and reads it back. Cells are addressed as row then
    // column, both from 1. The third cell of row 2 was written empty. The test also checks markup
    // characters, a number with a trailing zero, and a cell far outside the sheet.
    void readsXlsx()
    {
        const QString path = m_dir.filePath(QStringLiteral("read.xlsx"));
        QVERIFY(testsupport::WriteXlsx(path,
                          {{QStringLiteral("编号"), QStringLiteral("名称")},
                           {QStringLiteral("=inline <&>"), QStringLiteral("12.30"), QString(), QStringLiteral("7")}}));
        QString error;
        const auto sheet = ReadFirstSheet(path, &error);
        QVERIFY2(sheet, qPrintable(error));
        QCOMPARE(sheet->cell(1, 1), QStringLiteral("编号"));
        // The cell written as "=inline <&>" reads back as "inline <&>", with the angle brackets
        // and ampersand intact.
        QCOMPARE(sheet->cell(2, 1), QStringLiteral("inline <&>"));
        // The text 12.30 reads back as the number 12.3.
        QCOMPARE(sheet->cell(2, 2), QStringLiteral("12.3"));
        QCOMPARE(sheet->cell(2, 3), QString());
        QCOMPARE(sheet->cell(2, 4), QStringLiteral("7"));
        // A cell beyond the written rows and columns reads as empty text, not as an error.
        QCOMPARE(sheet->cell(9, 9), QString());
    }

    void readsXls()
    {
        // A BIFF8 workbook made once with xlwt: row 1 titles, row 2 "X1", "毛巾", "01", "条", 2.5, 8.
        QString error;
        const auto sheet = ReadFirstSheet(fixture(QStringLiteral("goods.xls")), &error);
        QVERIFY2(sheet, qPrintable(error));
        QCOMPARE(sheet->cell(1, 1), QStringLiteral("编号"));
        QCOMPARE(sheet->cell(2, 1), QStringLiteral("X1"));
        QCOMPARE(sheet->cell(2, 2), QStringLiteral("毛巾"));
        // Numbers are read as their shortest text, so 8 reads "8" and not "8.0".
        QCOMPARE(sheet->cell(2, 5), QStringLiteral("2.5"));
        QCOMPARE(sheet->cell(2, 6), QStringLiteral("8"));
    }

    void unreadableWorkbooks_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("plain text") << QByteArray("bh,mch\n1,a\n");
        QTest::newRow("broken zip") << QByteArray("PK\x03\x04garbage", 11);
        QTest::newRow("broken compound file") << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1garbage", 15);
        QTest::newRow("empty") << QByteArray();
    }
    // Each byte content is saved under an .xls name. The reader must refuse it, and the import
    // must show its one message for unreadable files and write no goods.
    void unreadableWorkbooks()
    {
        QFETCH(QByteArray, content);
        const QString path = m_dir.filePath(QStringLiteral("bad.xls"));
        QFile f(path);
        // Truncate makes each data row replace the previous row's bytes, so the empty row leaves a
        // zero-length file.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        // The error text is not needed here, so ReadFirstSheet is called with the path alone.
        QVERIFY(!ReadFirstSheet(path));
        DialogRecorder rec;
        QVERIFY(!ImportGoodsFile(path));
        QCOMPARE(rec.lastText(), QStringLiteral("导入文件不对！或文件正打开，请先关闭该文件！"));
        QCOMPARE(value(QStringLiteral("select count(*) from s_goods")), QStringLiteral("0"));
    }

    // --- The goods import

    void importStopsAtTheFirstBadRow()
    {
        // A six-column sheet with titles in row 1. P1 has a name carrying quotes, P2 has an empty
        // purchase price, P3 has a purchase price that is not a number, and P4 is valid.
        const QString path = m_dir.filePath(QStringLiteral("goods.xlsx"));
        const QString hostile = QStringLiteral("x'); delete from s_goods_type; --");
        QVERIFY(
            testsupport::WriteXlsx(path, {{QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("类别"),
                              QStringLiteral("单位"), QStringLiteral("进价"), QStringLiteral("售价")},
                             {QStringLiteral("P1"), hostile, QStringLiteral("01"), QStringLiteral("瓶"),
                              QStringLiteral("1.2"), QStringLiteral("3")},
                             {QStringLiteral("P2"), QStringLiteral("雪碧"), QStringLiteral("01"), QStringLiteral("瓶"),
                              QString(), QStringLiteral("3")},
                             {QStringLiteral("P3"), QStringLiteral("面包"), QStringLiteral("02"), QStringLiteral("个"),
                              QStringLiteral("1); delete from s_goods; --"), QStringLiteral("5")},
                             {QStringLiteral("P4"), QStringLiteral("饼干"), QStringLiteral("02"), QStringLiteral("个"),
                              QStringLiteral("1"), QStringLiteral("2")}}));
        GoodsPage page;
        QVERIFY(common::Guarded([&] { page.refresh(); }));
        DialogRecorder rec;
        // importFile itself completes normally. The failure is reported only through the dialog.
        QVERIFY(common::Guarded([&] { page.importFile(path); }));
        // The message counts sheet rows with the title as row 1. That makes P1 row 2, P2 row 3 and
        // P3 row 4.
        QCOMPARE(rec.lastText(), QStringLiteral("保存失败,请检查第4行商品"));
        // Rows before the bad one stay; nothing of it or after it is written.
        QCOMPARE(value(QStringLiteral("select group_concat(bh, ',') from (select bh from s_goods order by bh)")),
                 QStringLiteral("P1,P2"));
        // With no Chinese in the name, the mnemonic is the code P1 followed by the name unchanged.
        // The prices 1.2 and 3 are stored as numbers.
        QCOMPARE(value(QStringLiteral(
                     "select mch||'|'||zjm||'|'||cast(jj as text)||'|'||cast(dj as text) from s_goods where bh='P1'")),
                 hostile + QStringLiteral("|P1") + hostile + QStringLiteral("|1.2|3"));
        // An empty purchase price is stored as 0.
        QCOMPARE(value(QStringLiteral("select cast(jj as text) from s_goods where bh='P2'")), QStringLiteral("0"));
        QCOMPARE(value(QStringLiteral("select count(*) from s_goods_type")), QStringLiteral("2"));
        // After the import the page's goods list is reloaded and shows the two stored rows.
        QCOMPARE(page.goodsList()->rows().recordCount(), 2);
    }

    // A row whose first cell is empty ends the import quietly. P1 is stored, P3 after the gap is
    // not, no dialog is shown, and the import reports success.
    void importStopsAtAnEmptyFirstCell()
    {
        const QString path = m_dir.filePath(QStringLiteral("gap.xlsx"));
        QVERIFY(testsupport::WriteXlsx(path, {{QStringLiteral("编号")},
                                 {QStringLiteral("P1"), QStringLiteral("可乐")},
                                 {QString(), QStringLiteral("无编号")},
                                 {QStringLiteral("P3"), QStringLiteral("面包")}}));
        DialogRecorder rec;
        QVERIFY(ImportGoodsFile(path));
        QVERIFY(rec.texts().isEmpty());
        QCOMPARE(value(QStringLiteral("select group_concat(bh, ',') from s_goods")), QStringLiteral("P1"));
    }

    // Each row must be refused as sheet row 2. OLD is already taken, the code has 21 characters,
    // the unit in column 4 has six characters, and the purchase price in column 5 uses exponent
    // notation.
    void importRefusesDuplicatesAndLongTexts_data()
    {
        QTest::addColumn<QStringList>("row");
        QTest::newRow("code taken") << QStringList{QStringLiteral("OLD"), QStringLiteral("新")};
        QTest::newRow("code too long") << QStringList{QStringLiteral("A").repeated(21), QStringLiteral("新")};
        QTest::newRow("unit too long") << QStringList{QStringLiteral("N1"), QStringLiteral("新"), QString(),
                                                      QStringLiteral("一二三四五六")};
        QTest::newRow("price with exponent")
            << QStringList{QStringLiteral("N1"), QStringLiteral("新"), QString(), QString(), QStringLiteral("1e3")};
    }
    // Builds a sheet in memory and imports it without a file. failedRow is the sheet row number of
    // the refused row, and imported counts the rows written before it.
    void importRefusesDuplicatesAndLongTexts()
    {
        QFETCH(QStringList, row);
        insertGoods(QStringLiteral("OLD"), QString());
        Sheet sheet;
        sheet.setCell(1, 1, QStringLiteral("编号"));
        // Row entries go into row 2 from column 1 on. The empty strings in the data leave their
        // columns blank.
        for (int c = 0; c < row.size(); ++c) sheet.setCell(2, c + 1, row[c]);
        const GoodsImportResult result = ImportGoodsSheet(sheet);
        QCOMPARE(result.failedRow, 2);
        QCOMPARE(result.imported, 0);
        // Only the row from insertGoods remains, with its name 甲 unchanged.
        QCOMPARE(value(QStringLiteral("select group_concat(bh||mch, ',') from s_goods")), QStringLiteral("OLD甲"));
    }

    // An empty path is treated as a missing file. The import returns false and shows its message
    // under the caption 提示.
    void importWithoutFile()
    {
        DialogRecorder rec;
        QVERIFY(!ImportGoodsFile(QString()));
        QCOMPARE(rec.lastText(), QStringLiteral("商品信息.xls文件不存在，请确认"));
        QCOMPARE(rec.requests().last().caption, QStringLiteral("提示"));
    }

    // Imports the xls fixture from readsXls. The mnemonic X1MJ is the code followed by MJ, the
    // initials of 毛巾.
    void importsXls()
    {
        DialogRecorder rec;
        QVERIFY(ImportGoodsFile(fixture(QStringLiteral("goods.xls"))));
        QCOMPARE(value(QStringLiteral("select bh||'|'||mch||'|'||lbbh||'|'||dw||'|'||cast(jj as text)||'|'||cast(dj as "
                                      "text)||'|'||zjm from s_goods")),
                 QStringLiteral("X1|毛巾|01|条|2.5|8|X1MJ"));
    }

private:
    // isHidden is used because it reflects an explicit hide even while the editor window has never
    // been shown, where isVisible would be false for every field.
    static bool EditorRowVisible(TForm_goods& editor)
    {
        QLineEdit* jf = editor.field(QStringLiteral("jf_Edit"));
        return !jf->isHidden();
    }

    // A goods list of its own, read from the server.
    CatalogueListPage* goodsList()
    {
        // The arguments give the table, the query on v_s_goods sorted by code, the key column bh
        // and the label 商品编号：. The caller owns the returned list; the tests hold it in a
        // unique_ptr.
        auto* list = new CatalogueListPage({QStringLiteral("s_goods"),
                                            QStringLiteral("select * from v_s_goods order by bh"),
                                            QStringLiteral("bh"),
                                            QStringLiteral("商品编号："),
                                            {},
                                            {},
                                            nullptr,
                                            QString()});
        common::Guarded([&] { list->refresh(); });
        return list;
    }
    // Every row inserted this way has the name 甲. An empty barcode is written as SQL null, and any
    // other barcode is written as a quoted literal.
    void insertGoods(const QString& code, const QString& barcode)
    {
        QVERIFY(m_conn->execute(QStringLiteral("my@sql@% insert into s_goods (bh,mch,tm) values ('%1','甲',%2)")
                                    .arg(code, barcode.isEmpty() ? QStringLiteral("null")
                                                                 : QLatin1Char('\'') + barcode + QLatin1Char('\''))));
    }
    // Walks the page's goods list from first to end, so it leaves the list's position at the end.
    // For example, after the 01 filter it returns "A1,A3".
    QString codes(GoodsPage& page)
    {
        QStringList out;
        common::DataSet& rows = page.goodsList()->rows();
        for (rows.first(); !rows.eof(); rows.next()) out << rows.text(u"bh");
        return out.join(QLatin1Char(','));
    }
    // Returns the first column of the first result row as text. If the query fails, it returns
    // "ERROR " followed by the connection's message, so the comparison fails and shows that
    // message.
    QString value(const QString& sql)
    {
        QCborMap r;
        if (!m_conn->open(QStringLiteral("my@sql@% ") + sql, &r)) return QStringLiteral("ERROR ") + m_conn->lastError();
        // The result holds "rows" as an array of row arrays. When no row comes back, the value is
        // undefined, and toString on an undefined value gives empty text.
        const QCborValue v = r.value(QLatin1String("rows")).toArray().at(0).toArray().at(0);
        // Integers go through QString::number, so count(*) compares as "2". A null reads as an
        // empty QString, which matches the QString() expectations.
        return v.isInteger() ? QString::number(v.toInteger()) : v.isNull() ? QString() : v.toString();
    }

    // Starts the server and client sessions in initTestCase; this lives as long as the test
    // object.
    testsupport::ClientFixture m_client;
    // Points into m_client's admin session and is not owned here.
    common::RemoteConnection* m_conn = nullptr;  // the test's own statements
    // Holds the settings folder and every workbook a test writes, and is removed with the test
    // object.
    QTemporaryDir m_dir;
};

// Creates the application object that the widget tests need and runs every private slot of
// TestGoods.
QTEST_MAIN(TestGoods)
#include "test_goods.moc"
