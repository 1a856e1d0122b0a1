// The small catalogue editors and their lists against a real server.
#include <QtTest>

#include <QCborArray>
#include <QComboBox>
#include <QLineEdit>

#include "client/core/datamodule.h"
#include "client/core/sysinfo.h"
#include "client/masterdata/catalogueeditors.h"
#include "client/masterdata/cataloguelistpage.h"
#include "client/masterdata/grideditpage.h"
#include <QPushButton>
#include "common/dialogs.h"
#include "tests/support/clientfixture.h"

using namespace client;
using common::DialogRecorder;

// Each slot drives the editors and list pages against one server that initTestCase starts. init
// empties the catalogue tables before every test function and every data row, so each case starts
// from the same rows.
class TestCatalogues : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QString error;
        // The fixture's error text becomes the failure message, so a server that fails to start
        // stops the run with its reason.
        QVERIFY2(m_client.start(&error), qPrintable(error));
        // Every direct statement and check in this class goes through the fixture's admin
        // connection, which is kept here.
        m_conn = &m_client.admin();
    }

    void init()
    {
        // The session is set back to admin before each case because branchDeletes switches the
        // operator to op partway through.
        Sysinfo() = {QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("001")};
        // Branch 001 is kept: the branch page refuses to delete it, and the department editor
        // lists it. Every other branch, department and card type goes, so the counts below start
        // from known rows.
        QVERIFY(m_conn->execute(QStringLiteral("my@sql@% delete from s_card_type; delete from s_dep; delete from s_gs where bh<>'001'")));
    }

    void discountRate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("problem");
        QTest::newRow("above one") << "1.5" << "打折率不能大于1";
        QTest::newRow("zero") << "0" << "打折率不能小于或等于零";
        QTest::newRow("negative") << "-0.5" << "打折率不能小于或等于零";
        // Text that is not a number gets the not-above-zero message rather than a message of its
        // own.
        QTest::newRow("not a number") << "8折" << "打折率不能小于或等于零";
        // Empty text yields no problem here, so the editor's required-field check reports it
        // instead, as the empty discount row of cardTypeSaves shows.
        QTest::newRow("empty passes to the required check") << "" << "";
        QTest::newRow("one") << "1" << "";
        QTest::newRow("eighty percent") << "0.8" << "";
    }
    void discountRate()
    {
        QFETCH(QString, text);
        QFETCH(QString, problem);
        // DiscountRateProblem returns the message to show, or an empty string when the rate is
        // acceptable.
        QCOMPARE(DiscountRateProblem(text), problem);
    }

    void cardTypeSaves_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("message");
        QTest::newRow("discount 1.5") << "金卡" << "1.5" << "打折率不能大于1";
        QTest::newRow("discount 0") << "金卡" << "0" << "打折率不能小于或等于零";
        // An empty rate reaches the required-field message with its label, since
        // DiscountRateProblem lets empty text pass.
        QTest::newRow("empty discount") << "金卡" << "" << "打 折 率：不能为空";
        QTest::newRow("empty name") << "" << "1" << "名    称：不能为空";
        // The taken-name row collides with the card type that each run of cardTypeSaves inserts
        // first.
        QTest::newRow("taken name") << "银卡" << "1" << "名称不能重复！";
        QTest::newRow("saved") << "金卡" << "0.85" << "";
    }
    void cardTypeSaves()
    {
        QFETCH(QString, name);
        QFETCH(QString, rate);
        QFETCH(QString, message);
        // The existing card type is inserted for each data row because init deletes all card types
        // before every row.
        QVERIFY(m_conn->execute(QStringLiteral("my@sql@% insert into s_card_type (mch, zhl) values ('银卡', 0.9)")));
        CatalogueListPage* page = CreateCardTypePage(nullptr);
        std::unique_ptr<CatalogueListPage> owner(page);
        QVERIFY(common::Guarded([&] { page->refresh(); }));
        TForm_card editor;
        // Opened with 1 and no key, the editor starts a new entry whose rate field already shows 1
        // before anything is typed.
        editor.open(&page->rows(), {1, QString()});
        QCOMPARE(editor.form()->findChild<QLineEdit*>(QStringLiteral("zhl_Edit"))->text(), QStringLiteral("1"));
        editor.form()->findChild<QLineEdit*>(QStringLiteral("mch_Edit"))->setText(name);
        editor.form()->findChild<QLineEdit*>(QStringLiteral("zhl_Edit"))->setText(rate);
        DialogRecorder rec;
        // Guarded reports whether save ran through; a refused save shows its message through the
        // recorder and yields false.
        const bool saved = common::Guarded([&] { editor.save(); });
        QCOMPARE(saved, message.isEmpty());
        QCOMPARE(rec.lastText(), message);
        // The table count confirms that a refused save writes nothing: one row when refused, two
        // when saved.
        QCOMPARE(count(QStringLiteral("s_card_type")), saved ? 2 : 1);
        if (saved) {
            // The page's list gains the new row as well, without a refresh.
            QCOMPARE(page->rows().recordCount(), 2);
            // Cleared for the next entry with its defaults.
            QCOMPARE(editor.form()->findChild<QLineEdit*>(QStringLiteral("mch_Edit"))->text(), QString());
            // jf_Edit is back to its default of 0 after the save.
            QCOMPARE(editor.form()->findChild<QLineEdit*>(QStringLiteral("jf_Edit"))->text(), QStringLiteral("0"));
        }
    }

    void editKeepsOrRenamesTheKey()
    {
        QVERIFY(m_conn->execute(QStringLiteral("my@sql@% insert into s_card_type (mch, zhl) values ('银卡', 0.9), ('金卡', 0.8)")));
        std::unique_ptr<CatalogueListPage> page(CreateCardTypePage(nullptr));
        QVERIFY(common::Guarded([&] { page->refresh(); }));
        QVERIFY(page->rows().locate(QStringLiteral("mch"), QStringLiteral("银卡")));
        DialogRecorder rec;
        {
            TForm_card editor;
            // Opened with 2 and the key 银卡, the editor changes the existing row; keeping the same
            // name must not count as a duplicate of itself.
            editor.open(&page->rows(), {2, QStringLiteral("银卡")});
            editor.form()->findChild<QLineEdit*>(QStringLiteral("zhl_Edit"))->setText(QStringLiteral("0.95"));
            QVERIFY(common::Guarded([&] { editor.save(); }));  // unchanged name: no duplicate refusal
        }
        // The inner scope has already closed the first editor, and its saved rate is read straight
        // from the table.
        QCOMPARE(value(QStringLiteral("select zhl from s_card_type where mch='银卡'")), QStringLiteral("0.95"));
        TForm_card rename;
        rename.open(&page->rows(), {2, QStringLiteral("银卡")});
        rename.form()->findChild<QLineEdit*>(QStringLiteral("mch_Edit"))->setText(QStringLiteral("金卡"));
        // Renaming onto 金卡 collides with the other row, so the save is refused.
        QVERIFY(!common::Guarded([&] { rename.save(); }));
        QCOMPARE(rec.lastText(), QStringLiteral("名称不能重复！"));
    }

    void branchDeletes()
    {
        // Department D1 points at 003, making it the referenced branch; 002 has no department.
        QVERIFY(m_conn->execute(QStringLiteral("my@sql@% insert into s_gs (bh, mch) values ('002', '二店'), ('003', '三店'); insert into s_dep (bh, mch, gsbh) values ('D1', '前台', '003')")));
        std::unique_ptr<CatalogueListPage> page(CreateBranchPage(nullptr));
        QVERIFY(common::Guarded([&] { page->refresh(); }));
        DialogRecorder rec;
        // "001" is refused before anything, even for admin.
        QVERIFY(page->rows().locate(QStringLiteral("bh"), QStringLiteral("001")));
        page->remove();
        QCOMPARE(rec.lastText(), QStringLiteral("编号：001不能删除"));
        // Three branches remain: 001 plus the two inserted.
        QCOMPARE(count(QStringLiteral("s_gs")), 3);
        // A referenced branch: refused for an operator, asked for admin.
        Sysinfo().czy = QStringLiteral("op");
        QVERIFY(page->rows().locate(QStringLiteral("bh"), QStringLiteral("003")));
        QVERIFY(common::Guarded([&] { page->remove(); }));
        QCOMPARE(rec.lastText(), QStringLiteral("分支机构编号：003已被引用，不能删除"));
        Sysinfo().czy = QStringLiteral("admin");
        // The queued yes answers the confirmation that admin gets for a referenced branch, so 003
        // is deleted even though D1 still points at it.
        rec.queueAnswer(true);
        QVERIFY(common::Guarded([&] { page->remove(); }));
        QCOMPARE(rec.lastText(), QStringLiteral("分支机构编号：003已被引用,确定要删除吗?"));
        QCOMPARE(count(QStringLiteral("s_gs")), 2);
        // Unreferenced: asked plainly.
        QVERIFY(page->rows().locate(QStringLiteral("bh"), QStringLiteral("002")));
        // The queued no cancels, so the count stays at two, 001 and 002.
        rec.queueAnswer(false);
        QVERIFY(common::Guarded([&] { page->remove(); }));
        QCOMPARE(rec.lastText(), QStringLiteral("确定删除分支机构编号：002吗?"));
        QCOMPARE(count(QStringLiteral("s_gs")), 2);
    }

    void departmentStoresTheBranchCode()
    {
        QVERIFY(m_conn->execute(QStringLiteral("my@sql@% insert into s_gs (bh, mch) values ('002', '二店')")));
        std::unique_ptr<CatalogueListPage> page(CreateDepartmentPage(nullptr));
        QVERIFY(common::Guarded([&] { page->refresh(); }));
        TForm_dep editor;
        editor.open(&page->rows(), {1, QString()});
        auto* branch = editor.form()->findChild<QComboBox*>(QStringLiteral("gsbh_edit"));
        // The combo lists every branch: 001 and 002.
        QCOMPARE(branch->count(), 2);
        branch->setCurrentIndex(1);
        editor.form()->findChild<QLineEdit*>(QStringLiteral("bh_Edit"))->setText(QStringLiteral("D9"));
        editor.form()->findChild<QLineEdit*>(QStringLiteral("mch_Edit"))->setText(QStringLiteral("后厨"));
        DialogRecorder rec;
        QVERIFY(common::Guarded([&] { editor.save(); }));
        // Only the branch code is stored, not the list text the combo shows.
        QCOMPARE(value(QStringLiteral("select gsbh from s_dep where bh='D9'")), QStringLiteral("002"));
        // Editing shows the branch as its list item.
        QVERIFY(common::Guarded([&] { page->refresh(); }));
        TForm_dep edit;
        edit.open(&page->rows(), {2, QStringLiteral("D9")});
        // The stored code is matched back to its list item, shown as code and name joined by a
        // hyphen.
        QCOMPARE(edit.form()->findChild<QComboBox*>(QStringLiteral("gsbh_edit"))->currentText(), QStringLiteral("002-二店"));
        // Moved to another branch, the department marks that branch as in use too.
        QVERIFY(m_conn->execute(QStringLiteral("my@sql@% insert into s_gs (bh, mch) values ('003', '三店')")));
        TForm_dep move;
        move.open(&page->rows(), {2, QStringLiteral("D9")});
        auto* moved = move.form()->findChild<QComboBox*>(QStringLiteral("gsbh_edit"));
        QVERIFY(moved->findText(QStringLiteral("003-三店")) >= 0);
        moved->setCurrentIndex(moved->findText(QStringLiteral("003-三店")));
        QVERIFY(common::Guarded([&] { move.save(); }));
        // Concatenating gsbh with the used flag of 003 checks both effects of the move in one
        // value.
        QCOMPARE(value(QStringLiteral("select gsbh || '/' || (select used from s_gs where bh='003') from s_dep where bh='D9'")),
                 QStringLiteral("003/1"));
    }

    void suppliersEditedInTheGrid()
    {
        // init does not clear suppliers, so this test empties the table itself and seeds S1.
        QVERIFY(m_conn->execute(QStringLiteral("my@sql@% delete from s_jxc_gys; insert into s_jxc_gys (bh, mch) values ('S1', '甲')")));
        std::unique_ptr<GridEditPage> page(CreateSupplierPage(nullptr));
        QVERIFY(common::Guarded([&] { page->refresh(); }));
        common::DataSet& rows = page->rows();
        DialogRecorder rec;
        auto addRow = [&](const QString& bh, const QString& mch) {
            // Each append, setValue and post passes through the page's checks before anything is
            // written.
            rows.append();
            rows.setValue(u"bh", bh);
            rows.setValue(u"mch", mch);
            rows.post();
        };
        addRow(QStringLiteral("S1"), QStringLiteral("重复"));
        QCOMPARE(rec.lastText(), QStringLiteral("编号重复！"));
        // The refused row stays in insert state with what was typed, so it can be corrected
        // instead of retyped.
        QCOMPARE(int(rows.state()), int(common::DataSet::State::Insert));  // kept as typed
        QCOMPARE(rows.text(u"mch"), QStringLiteral("重复"));
        rows.setValue(u"bh", QStringLiteral("S2"));
        rows.setValue(u"mch", QString());
        rows.post();
        // Once the code is unique, an empty name is the next thing refused.
        QCOMPARE(rec.lastText(), QStringLiteral("名称不能为空！"));
        // The quote in the name must reach the table unchanged.
        rows.setValue(u"mch", QStringLiteral("乙'记"));
        rows.post();
        QCOMPARE(count(QStringLiteral("s_jxc_gys")), 2);
        QCOMPARE(value(QStringLiteral("select mch from s_jxc_gys where bh='S2'")), QStringLiteral("乙'记"));
        // No pending changes remain once the post has been written.
        QCOMPARE(rows.changeCount(), 0);
        // Editing the code of an existing row updates it by its old code.
        QVERIFY(rows.locate(QStringLiteral("bh"), QStringLiteral("S1")));
        rows.edit();
        rows.setValue(u"bh", QStringLiteral("S9"));
        // The update finds the row by its old code S1, so the table ends with S2 and S9 and gains
        // no extra row.
        rows.post();
        QCOMPARE(value(QStringLiteral("select group_concat(bh, ',') from (select bh from s_jxc_gys order by bh)")), QStringLiteral("S2,S9"));
        // Delete asks, Cancel keeps.
        rec.queueAnswer(false);
        // The queued no cancels the delete.
        QVERIFY(common::Guarded([&] { page->removeCurrent(); }));
        QCOMPARE(count(QStringLiteral("s_jxc_gys")), 2);
        // With no answer queued, the recorder lets the confirmation go ahead, so this call deletes
        // and leaves one supplier.
        QVERIFY(common::Guarded([&] { page->removeCurrent(); }));
        QCOMPARE(rec.lastText(), QStringLiteral("确定删除吗！"));
        QCOMPARE(count(QStringLiteral("s_jxc_gys")), 1);
    }

    void customFieldsBecomeColumns()
    {
        // The holder owns the grid page and a submit button; the grid is found by its object name.
        std::unique_ptr<QWidget> holder(CreateCustomFieldPage(nullptr));
        auto* page = holder->findChild<GridEditPage*>(QStringLiteral("s_zdy_xm_Page"));
        QVERIFY(page);
        QVERIFY(common::Guarded([&] { page->refresh(); }));
        DialogRecorder rec;
        common::DataSet& rows = page->rows();
        rows.append();
        rows.setValue(u"mch", QStringLiteral("2号"));
        rows.post();
        // A name that starts with a digit is refused.
        QCOMPARE(rec.lastText(), QStringLiteral("自定义项目名称的开头不能是数字"));
        rows.setValue(u"mch", QStringLiteral("鞋码"));
        rows.post();
        QCOMPARE(count(QStringLiteral("s_zdy_xm")), 1);
        // The holder's first button submits the items; afterwards s_hy_ren has a column named
        // after the item, which syscolumns and sysobjects confirm.
        holder->findChild<QPushButton*>()->click();
        QCOMPARE(rec.lastText(), QStringLiteral("自定义项目提交成功"));
        QCOMPARE(value(QStringLiteral("select count(*) from syscolumns where id=(select id from sysobjects where name='s_hy_ren') and name='鞋码'")),
                 QStringLiteral("1"));
        // Removing the item drops its column from s_hy_ren along with the item row.
        QVERIFY(common::Guarded([&] { page->removeCurrent(); }));
        QCOMPARE(value(QStringLiteral("select count(*) from syscolumns where id=(select id from sysobjects where name='s_hy_ren') and name='鞋码'")),
                 QStringLiteral("0"));
        QCOMPARE(count(QStringLiteral("s_zdy_xm")), 0);
    }

private:
    // Counts come back as text from value and are converted with toInt, which gives 0 for text
    // that is not a number.
    int count(const QString& table) { return value(QStringLiteral("select count(*) from ") + table).toInt(); }
    QString value(const QString& sql) { return testsupport::QueryValue(*m_conn, sql); }

    // Started once in initTestCase, the fixture outlives every test, and m_conn relies on that.
    testsupport::ClientFixture m_client;
    // Points into m_client and stays null until initTestCase runs.
    common::RemoteConnection* m_conn = nullptr;  // the test's own statements
};

QTEST_MAIN(TestCatalogues)
#include "test_catalogues.moc"
