// Form–table binding against a real server: validation, the statements of each profile, filling
// and posting rows, and the catalogue editors' save.
#include <QtTest>

#include <QCborArray>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "client/core/bindwidgets.h"
#include "client/core/catalogueeditor.h"
#include "client/core/datamodule.h"
#include "client/core/formbinding.h"
#include "client/core/remotecommands.h"
#include "client/core/sysinfo.h"
#include "common/dataset.h"
#include "common/dialogs.h"
#include "tests/support/clientfixture.h"

using namespace client;
using common::DialogRecorder;

namespace {

// A form with one field of every kind, named after the columns of t_bind.
struct TestForm {
    // Widgets are matched to columns by object name, as column plus a suffix. ye_Edit_T and
    // lbbh_edit are spelled as the tests expect.
    QWidget form;
    QLineEdit* bh;
    QLineEdit* mch;
    ButtonEdit* xsy;
    QComboBox* lbbh;
    QLineEdit* je;
    QLineEdit* sl;
    QLineEdit* rq;  // masked date
    DatePicker* ksrq;
    QCheckBox* flag;
    QPlainTextEdit* js10;
    QLineEdit* ye;  // display only
    QGroupBox* panel;
    QLineEdit* bz;  // inside the panel

    TestForm()
    {
        // A generic lambda that returns its argument with its own type. The assignments below
        // therefore keep each widget's concrete pointer type.
        auto add = [this](auto* w, const char* name) {
            w->setObjectName(QLatin1String(name));
            return w;
        };
        add(new QLabel(QStringLiteral("编    号："), &form), "bh_Label");
        bh = add(new QLineEdit(&form), "bh_Edit");
        add(new QLabel(QStringLiteral("名称:"), &form), "mch_Label");
        mch = add(new QLineEdit(&form), "mch_Edit");
        xsy = add(new ButtonEdit(&form), "xsy_ButtonEdit");
        lbbh = add(new QComboBox(&form), "lbbh_edit");
        // Editable, so the tests can set the combo's text with setEditText.
        lbbh->setEditable(true);
        add(new QLabel(QStringLiteral("金额"), &form), "je_Label");
        je = add(new QLineEdit(&form), "je_Edit");
        sl = add(new QLineEdit(&form), "sl_Edit");
        rq = add(new QLineEdit(&form), "rq_Edit");
        MakeMaskedDateEdit(rq);
        ksrq = add(new DatePicker(&form, true), "ksrq_DatePicker");
        flag = add(new QCheckBox(&form), "flag_CheckBox");
        js10 = add(new QPlainTextEdit(&form), "js10_Memo");
        ye = add(new QLineEdit(&form), "ye_Edit_T");
        panel = add(new QGroupBox(&form), "panel");
        // The remark field and its label belong to the group box, not directly to the form. Plain
        // and Nested treat that difference differently.
        add(new QLabel(QStringLiteral("备注"), panel), "bz_Label");
        bz = add(new QLineEdit(panel), "bz_Edit");
    }
};

}  // namespace

class TestFormBinding : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_client.start(&error), qPrintable(error));
        // The admin connection carries the test's own statements, separate from the client calls
        // under test.
        m_conn = &m_client.admin();
        Sysinfo() = {QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("001")};
        // A table of the test's own: no client text changes the schema, so it is made on the database.
        QVERIFY(m_client.maintain(QStringLiteral(
            "create table t_bind (bh varchar(10) not null primary key, mch varchar(8) not null, xsy varchar(10), "
            "lbbh varchar(10), lbbhmch varchar(20), je money, sl int, rq datetime, ksrq datetime, flag bit, js10 varchar(50), "
            "ye decimal(18,2), bz varchar(20) not null default '')")));
    }

    // Every test starts with an empty t_bind.
    void init() { QVERIFY(m_conn->execute(QStringLiteral("my@sql@% delete from t_bind"))); }

    void boundControlsPerProfile()
    {
        TestForm f;
        auto names = [&](BindProfile p) {
            QStringList out;
            // Columns come out in the order the widgets were created. Labels are excluded and ye
            // is included.
            for (const BoundControl& c : BoundControls(&f.form, p)) out << c.column;
            return out;
        };
        const QStringList top{"bh", "mch", "xsy", "lbbh", "je", "sl", "rq", "ksrq", "flag", "js10", "ye"};
        // Plain leaves out bz, which sits inside the panel. Nested adds it at the end.
        QCOMPARE(names(BindProfile::Plain), top);
        QCOMPARE(names(BindProfile::Nested), top + QStringList{"bz"});
        // Messages name a field by its label as written; the number message drops the colon.
        QCOMPARE(LabelCaption(QStringLiteral("BH"), &f.form), QStringLiteral("编    号："));
        QCOMPARE(LabelName(QStringLiteral("BH"), &f.form), QStringLiteral("编    号"));
        QCOMPARE(LabelName(QStringLiteral("mch"), &f.form), QStringLiteral("名称"));
        QCOMPARE(LabelCaption(QStringLiteral("bz"), &f.form), QString());  // inside a panel
    }

    void validation_data()
    {
        QTest::addColumn<int>("profile");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // Profiles are passed as ints so the data table can hold them.
        const int plain = int(BindProfile::Plain), nested = int(BindProfile::Nested);
        QTest::newRow("empty code") << plain << "bh" << "" << "编    号：不能为空";
        QTest::newRow("blank code") << nested << "bh" << "   " << "编    号：不能为空";
        // Five Chinese characters take 10 GBK bytes against mch's limit of 8. Four take exactly 8
        // and pass.
        QTest::newRow("name too long in GBK bytes") << plain << "mch" << "五个汉字长" << "名称:输入字符不能大于8";
        QTest::newRow("name of 8 bytes passes") << plain << "mch" << "四个汉字" << "";
        // 12345.678 is nine characters and fails the eight-character check even though the column
        // is money.
        QTest::newRow("money is measured as text") << plain << "je" << "12345.678" << "金额输入字符不能大于8";
        QTest::newRow("integer is exempt") << plain << "sl" << "1234567890123" << "";
        // A label inside the panel is not found, so the message has no field name in front.
        QTest::newRow("label in a panel: no name") << nested << "bz" << "" << "不能为空";
    }
    void validation()
    {
        QFETCH(int, profile);
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, message);
        TestForm f;
        // bh, mch and bz are filled with valid values, so only the field under test can fail.
        f.bh->setText(QStringLiteral("1"));
        f.mch->setText(QStringLiteral("甲"));
        f.bz->setText(QStringLiteral("x"));
        f.form.findChild<QLineEdit*>(field + QStringLiteral("_Edit"))->setText(text);
        DialogRecorder rec;
        const bool passed = common::Guarded([&] { ValidateForm(QStringLiteral("t_bind"), &f.form, BindProfile(profile)); });
        QCOMPARE(passed, message.isEmpty());
        QCOMPARE(rec.lastText(), message);
        if (!passed) QCOMPARE(rec.requests().last().caption, QStringLiteral("提示"));
    }

    void insertStatements()
    {
        TestForm f;
        // Plain output trims the code and doubles the apostrophe. ButtonEdit keeps only the text
        // before the hyphen, and the display-only ye is never written.
        f.bh->setText(QStringLiteral(" 01 "));
        f.mch->setText(QStringLiteral("O'Neil"));
        f.xsy->setText(QStringLiteral("007-张三"));
        f.lbbh->setEditText(QStringLiteral("01-总公司"));
        f.je->setText(QStringLiteral("12.5"));
        f.sl->setText(QStringLiteral("3"));
        f.ksrq->setDate(QDate(2026, 1, 2));
        f.ksrq->setChecked(false);
        f.flag->setChecked(true);
        f.js10->setPlainText(QStringLiteral("备注"));
        f.ye->setText(QStringLiteral("99"));
        // Plain: the combo keeps its whole text, an unchecked picker still writes its date, memos
        // all; numbers canonical and unquoted.
        const QList<CatalogueColumn> cols = bindColumns();
        QCOMPARE(*InsertFormStatement(QStringLiteral("t_bind"), &f.form, BindProfile::Plain, cols),
                 QStringLiteral("insert into t_bind (BH,MCH,XSY,LBBH,JE,SL,RQ,KSRQ,FLAG,JS10) values "
                                "('01','O''Neil','007','01-总公司',12.5,3,'','2026-01-02',1,'备注')"));
        // Nested: code only, no unchecked date, no remarks memo; the panel's field too.
        f.bz->setText(QStringLiteral("内"));
        // Nested keeps only the combo's code before the hyphen and drops the unchecked picker and
        // the memo.
        QCOMPARE(*InsertFormStatement(QStringLiteral("t_bind"), &f.form, BindProfile::Nested, cols),
                 QStringLiteral("insert into t_bind (BH,MCH,XSY,LBBH,JE,SL,RQ,FLAG,BZ) values "
                                "('01','O''Neil','007','01',12.5,3,'',1,'内')"));
        DialogRecorder rec;
        QVERIFY(common::Guarded([&] { InsertFromForm(QStringLiteral("t_bind"), &f.form, BindProfile::Nested); }));
        // ksrq reads back as null because the Nested insert left it out.
        QCOMPARE(value(QStringLiteral("select mch || '/' || lbbh || '/' || ifnull(ksrq, 'null') from t_bind")), QStringLiteral("O'Neil/01/null"));
    }

    void updateStatements()
    {
        TestForm f;
        f.bh->setText(QStringLiteral("01"));
        f.mch->setText(QStringLiteral("甲"));
        f.lbbh->setEditText(QStringLiteral("02-分店"));
        f.je->setText(QStringLiteral(" 12.50 "));
        f.sl->setText(QStringLiteral("7"));
        f.rq->setText(QStringLiteral("2026-03-04"));
        f.ksrq->setChecked(false);
        f.bz->setText(QStringLiteral("b"));
        const QList<CatalogueColumn> cols = bindColumns();
        // Plain: integer and decimal canonical and unquoted; dates quoted; check boxes not written.
        QCOMPARE(*UpdateFormStatement(QStringLiteral("t_bind"), &f.form, QStringLiteral("bh='01'"), BindProfile::Plain, cols),
                 QStringLiteral("update t_bind set bh='01',mch='甲',xsy='',lbbh='02-分店',je=12.5,sl=7,rq='2026-03-04',"
                                "ksrq='%1',js10='' where bh='01'").arg(f.ksrq->date().toString(QStringLiteral("yyyy-MM-dd"))));
        // Nested: numbers canonical too; the unchecked picker sets null; the check box is written.
        QCOMPARE(*UpdateFormStatement(QStringLiteral("t_bind"), &f.form, QStringLiteral("bh='01'"), BindProfile::Nested, cols),
                 QStringLiteral("update t_bind set bh='01',mch='甲',xsy='',lbbh='02',je=12.5,sl=7,rq='2026-03-04',ksrq=null,"
                                "flag=0,js10='',bz='b' where bh='01'"));
        // A typed expression never reaches the statement.
        f.sl->setText(QStringLiteral("2-1"));
        // `bad` receives the control that caused the refusal, and the function returns an empty
        // optional.
        BoundControl bad;
        QVERIFY(!UpdateFormStatement(QStringLiteral("t_bind"), &f.form, QStringLiteral("1=1"), BindProfile::Nested, cols, &bad));
        QCOMPARE(bad.column, QStringLiteral("sl"));
        // A known row ("原", 5) shows that a refused update leaves the table untouched.
        QVERIFY(m_conn->execute(QStringLiteral("my@sql@% insert into t_bind (bh, mch, sl) values ('01', '原', 5)")));
        DialogRecorder rec;
        // The refusal comes from the number check. mch and sl stay as the row had them.
        QVERIFY(!common::Guarded([&] { UpdateFromForm(QStringLiteral("t_bind"), &f.form, QStringLiteral("bh='01'"), BindProfile::Nested); }));
        QVERIFY(rec.lastText().endsWith(QStringLiteral("必须输入数字")));
        QCOMPARE(value(QStringLiteral("select mch || sl from t_bind")), QStringLiteral("原5"));
        f.sl->setText(QStringLiteral("6"));
        // A cleared masked date is stored as an empty string, not null. That gives the two slashes
        // in "甲6//null".
        f.rq->clear();
        QVERIFY(common::Guarded([&] { UpdateFromForm(QStringLiteral("t_bind"), &f.form, QStringLiteral("bh='01'"), BindProfile::Nested); }));
        QCOMPARE(value(QStringLiteral("select mch || sl || '/' || rq || '/' || ifnull(ksrq, 'null') from t_bind")), QStringLiteral("甲6//null"));
    }

    // A number field either stores the value it shows or is refused by name; never stored as
    // text, never an expression. Through the insert and the update of every profile.
    void numberFields_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");  // empty: refused
        QTest::newRow("decimal as typed") << "je" << "12.50" << "12.5";
        QTest::newRow("blanks around") << "je" << " 3 " << "3";
        QTest::newRow("a negative where the column takes it") << "je" << "-5" << "-5";
        QTest::newRow("empty is null") << "je" << "" << "null";
        QTest::newRow("an expression") << "je" << "1-2" << "";
        QTest::newRow("a lone minus") << "je" << "-" << "";
        QTest::newRow("a lone point") << "je" << "." << "";
        QTest::newRow("two points") << "je" << "1.2.3" << "";
        QTest::newRow("integer") << "sl" << "007" << "7";
        QTest::newRow("integer with a fraction") << "sl" << "2.5" << "";
        QTest::newRow("integer expression") << "sl" << "2-1" << "";
    }
    void numberFields()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        // Only je has a label. The sl message is therefore the bare text, with no name in front.
        const QString caption = field == QLatin1String("je") ? QStringLiteral("金额") : QString();
        // Reads the value as text, with null spelled out, together with its storage type,
        // separated by '/'.
        const QString read = QStringLiteral("select ifnull(cast(%1 as text), 'null') || '/' || typeof(%1) from t_bind").arg(field);
        for (const BindProfile profile : {BindProfile::Plain, BindProfile::Nested, BindProfile::Coded}) {
            // Each profile gets a fresh, empty table.
            QVERIFY(m_conn->execute(QStringLiteral("my@sql@% delete from t_bind")));
            TestForm f;
            f.bh->setText(QStringLiteral("01"));
            f.mch->setText(QStringLiteral("甲"));
            f.form.findChild<QLineEdit*>(field + QStringLiteral("_Edit"))->setText(typed);
            DialogRecorder rec;
            const bool inserted = common::Guarded([&] { InsertFromForm(QStringLiteral("t_bind"), &f.form, profile); });
            QCOMPARE(inserted, !stored.isEmpty());
            if (stored.isEmpty()) {
                QCOMPARE(rec.texts(), QStringList{caption + QStringLiteral("必须输入数字")});
                QCOMPARE(value(QStringLiteral("select count(*) from t_bind")), QStringLiteral("0"));
                // The update refuses it too and leaves the row as it was.
                QVERIFY(m_conn->execute(QStringLiteral("my@sql@% insert into t_bind (bh, mch, je, sl) values ('01', '甲', 1, 1)")));
                rec.clear();
                QVERIFY(!common::Guarded(
                    [&] { UpdateFromForm(QStringLiteral("t_bind"), &f.form, QStringLiteral("bh='01'"), profile); }));
                QCOMPARE(rec.texts(), QStringList{caption + QStringLiteral("必须输入数字")});
                QCOMPARE(value(QStringLiteral("select je || '/' || sl from t_bind")), QStringLiteral("1/1"));
                continue;
            }
            QVERIFY2(rec.texts().isEmpty(), qPrintable(rec.texts().join('\n')));
            // Empty input must store null, and sl must store an integer. For je, only "not text"
            // is checked.
            const QString kind = stored == QLatin1String("null") ? QStringLiteral("null")
                                 : field == QLatin1String("sl") ? QStringLiteral("integer")
                                                                 : QString();
            const QString got = value(read);
            QCOMPARE(got.section(QLatin1Char('/'), 0, 0), stored);
            QVERIFY2(got.section(QLatin1Char('/'), 1) != QLatin1String("text"), qPrintable(got));  // a number, not a text
            if (!kind.isEmpty()) QCOMPARE(got.section(QLatin1Char('/'), 1), kind);
            // The same value through the update.
            QVERIFY(m_conn->execute(QStringLiteral("my@sql@% update t_bind set je=99, sl=99")));
            QVERIFY(common::Guarded(
                [&] { UpdateFromForm(QStringLiteral("t_bind"), &f.form, QStringLiteral("bh='01'"), profile); }));
            QCOMPARE(value(read).section(QLatin1Char('/'), 0, 0), stored);
        }
    }

    void fillPostAndClear()
    {
        QVERIFY(m_conn->execute(QStringLiteral(
            "my@sql@% insert into t_bind (bh, mch, xsy, lbbh, lbbhmch, je, sl, rq, ksrq, flag, bz) values "
            "('01', '甲', '007', '02', '分店', 12.5, 3, '2026-03-04', null, 1, '内')")));
        common::DataSet rows;
        // xsymch is added to the query so the ButtonEdit can show its code together with this
        // name.
        QVERIFY(common::Guarded([&] { OpenQuery(QStringLiteral("select *, '张三' as xsymch from t_bind"), rows); }));
        TestForm f;
        FillFormFromRow(rows, &f.form, BindProfile::Nested);
        QCOMPARE(f.xsy->text(), QStringLiteral("007-张三"));
        QCOMPARE(f.lbbh->currentText(), QStringLiteral("02-分店"));
        QCOMPARE(f.rq->text(), QStringLiteral("2026-03-04"));
        // A null ksrq leaves the picker unchecked, with its date set six months from today.
        QVERIFY(!f.ksrq->isChecked());
        QCOMPARE(f.ksrq->date(), QDate::currentDate().addMonths(6));
        QVERIFY(f.flag->isChecked());
        QCOMPARE(f.bz->text(), QStringLiteral("内"));

        f.lbbh->setEditText(QStringLiteral("03-三店"));
        f.mch->setText(QStringLiteral("乙"));
        // With 2, the current row is rewritten: the combo text is split into lbbh and lbbhmch, and
        // the count stays 1. With 1, a second row is added.
        PostFormToRow(rows, &f.form, 2, BindProfile::Nested);
        QCOMPARE(rows.text(u"lbbh"), QStringLiteral("03"));
        QCOMPARE(rows.text(u"lbbhmch"), QStringLiteral("三店"));
        QCOMPARE(rows.text(u"mch"), QStringLiteral("乙"));
        QCOMPARE(rows.recordCount(), 1);
        PostFormToRow(rows, &f.form, 1, BindProfile::Nested);
        QCOMPARE(rows.recordCount(), 2);

        f.js10->setPlainText(QStringLiteral("留"));
        // Nested clears the line edits, including the one in the panel. It leaves the combo, the
        // memo and the check box alone. Plain then clears the combo as well.
        ClearForm(&f.form, BindProfile::Nested);
        QCOMPARE(f.mch->text(), QString());
        QCOMPARE(f.bz->text(), QString());
        QCOMPARE(f.lbbh->currentText(), QStringLiteral("03-三店"));  // nested leaves combo boxes
        QCOMPARE(f.js10->toPlainText(), QStringLiteral("留"));
        QVERIFY(f.flag->isChecked());
        ClearForm(&f.form, BindProfile::Plain);
        QCOMPARE(f.lbbh->currentText(), QString());
    }

    void catalogueEditorSave()
    {
        common::DataSet list;
        QVERIFY(common::Guarded([&] { OpenQuery(QStringLiteral("select * from s_gs order by bh"), list); }));
        // The editor is configured with the table, the profile, the key column and the
        // duplicate-code message.
        CatalogueEditor editor({QStringLiteral("s_gs"), BindProfile::Plain, QStringLiteral("bh"), QStringLiteral("该编号已存在！"), {}, {}});
        auto* bh = new QLineEdit(editor.form());
        bh->setObjectName(QStringLiteral("bh_Edit"));
        auto* mch = new QLineEdit(editor.form());
        mch->setObjectName(QStringLiteral("mch_Edit"));
        // Opened with {1, empty code}. Saves here add records and the editor stays open.
        editor.open(&list, {1, QString()});
        DialogRecorder rec;

        bh->setText(QStringLiteral("001"));
        mch->setText(QStringLiteral("重复"));
        // Code 001 already exists in s_gs. The save is refused with the configured message and the
        // list keeps its single row.
        QVERIFY(!common::Guarded([&] { editor.save(); }));
        QCOMPARE(rec.lastText(), QStringLiteral("该编号已存在！"));
        QCOMPARE(list.recordCount(), 1);

        bh->setText(QStringLiteral("002"));
        mch->setText(QStringLiteral("二店"));
        QVERIFY(common::Guarded([&] { editor.save(); }));
        QCOMPARE(list.recordCount(), 2);
        // After a successful add the form is emptied for the next record. The new row is both in
        // the list and on the server.
        QCOMPARE(bh->text(), QString());  // cleared for the next record
        QCOMPARE(value(QStringLiteral("select mch from s_gs where bh='002'")), QStringLiteral("二店"));

        // Edit mode: the code may stay; the row is updated by the previous code, then the editor closes.
        list.last();
        CatalogueEditor edit({QStringLiteral("s_gs"), BindProfile::Plain, QStringLiteral("bh"), QStringLiteral("该编号已存在！"), {}, {}});
        auto* bh2 = new QLineEdit(edit.form());
        bh2->setObjectName(QStringLiteral("bh_Edit"));
        auto* mch2 = new QLineEdit(edit.form());
        mch2->setObjectName(QStringLiteral("mch_Edit"));
        edit.open(&list, {2, QStringLiteral("002")});
        QCOMPARE(mch2->text(), QStringLiteral("二店"));
        mch2->setText(QStringLiteral("第二店"));
        QVERIFY(common::Guarded([&] { edit.save(); }));
        // An edit save accepts and closes the dialog. It updates the server by the previous code
        // and refreshes the current list row.
        QCOMPARE(edit.result(), int(QDialog::Accepted));
        QCOMPARE(value(QStringLiteral("select mch from s_gs where bh='002'")), QStringLiteral("第二店"));
        QCOMPARE(list.text(u"mch"), QStringLiteral("第二店"));
    }

private:
    // Queries go through the admin connection, not through the client under test.
    QString value(const QString& sql) { return testsupport::QueryValue(*m_conn, sql); }

    // t_bind's catalogue as the server describes it.
    static QList<CatalogueColumn> bindColumns()
    {
        // Each t_bind column the form writes is listed with its type code. lbbhmch and ye are
        // absent.
        return {{"bh", 167}, {"mch", 167}, {"xsy", 167}, {"lbbh", 167}, {"je", 106}, {"sl", 56},
                {"rq", 61},  {"ksrq", 61}, {"flag", 104}, {"js10", 167}, {"bz", 167}};
    }

    testsupport::ClientFixture m_client;
    // Points into m_client, so it is valid only after initTestCase.
    common::RemoteConnection* m_conn = nullptr;  // the test's own statements
};

QTEST_MAIN(TestFormBinding)
#include "test_formbinding.moc"
