// Member records, the important-dates reports and the follow-up card against a real server.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "client/core/datagrid.h"
#include "client/core/datamodule.h"
#include "client/core/localkeys.h"
#include "client/core/localsettings.h"
#include "client/core/remotecommands.h"
#include "client/core/sysinfo.h"
#include "client/members/importantdates.h"
#include "client/members/lunar.h"
#include "client/members/memberwindows.h"
#include "client/members/tform_b_rqtx.h"
#include "client/members/tform_b_yg_rqtx.h"
#include "client/members/tform_hy_gzkfw.h"
#include "client/members/tform_hygl.h"
#include "client/members/tform_hyxx.h"
#include "client/members/tfrm_photop.h"
#include "common/dialogs.h"
#include "tests/support/clientfixture.h"

using namespace client;

namespace {

// Collects the bh code of every row in row order, so a test can compare a whole result set as one
// comma-joined string. An empty set gives an empty list, which joins to an empty QString and so
// matches a "" expectation.
QStringList codes(common::DataSet& rows)
{
    QStringList out;
    for (int r = 0; r < rows.recordCount(); ++r) out << rows.text(r, rows.fieldIndex(u"bh"));
    return out;
}

// Finds the line edit by object name in the editor's form. If it is missing, QVERIFY2 marks the
// test failed with the name as message and returns only from this helper, so the caller's next
// steps still run.
void setField(TForm_hygl& editor, const char* name, const QString& text)
{
    auto* edit = editor.form()->findChild<QLineEdit*>(QString::fromLatin1(name));
    QVERIFY2(edit, name);
    edit->setText(text);
}

// findChild gives null when no check box in the editor's form has that name.
QCheckBox* box(TForm_hygl& editor, const char* name)
{
    return editor.form()->findChild<QCheckBox*>(QString::fromLatin1(name));
}

}  // namespace

// Every slot runs against one server that initTestCase starts, and rows added by one slot stay for
// the later ones, because only a few slots delete what they insert. QtTest runs the slots in
// declaration order. That is why each test uses its own member codes (M1, L1, N1, E1, D1, X1, C1,
// F1, G1…), and why the reports, which run first, see only the seeded rows.
class TestMembers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QString error;
        // The fixture fills error when it cannot start, and that text becomes the failure message.
        QVERIFY2(m_client.start(&error), qPrintable(error));
        m_conn = &m_client.admin();
        QVERIFY(m_conn);
        // A custom member field and a follow-up item, applied by the procedures the catalogue
        // editors call (they change the schema and the member list's view with it).
        sql("insert into s_zdy_xm (mch, oldmch, editflag, cjflag, zoldmch) values ('爱好', '爱好', 0, 0, '爱好')");
        // The follow-up item 效果 is the one that followUpSaveReplacesTheVisit fills in on the card.
        sql("insert into s_zdy_hy_gzk (mch, oldmch, editflag, cjflag, zoldmch) values ('效果', '效果', 0, 0, '效果')");
        // Both procedures must answer the text "1" before the editors and the card can rely on the
        // new column and item.
        QCOMPARE(m_client.value(QStringLiteral("exec p_crt_gz_table")), QStringLiteral("1"));
        QCOMPARE(m_client.value(QStringLiteral("exec p_crt_hy_gzk")), QStringLiteral("1"));
        // The report's members: solar and lunar birthdays and anniversaries.
        const QDate lunarDay(2024, 9, 17);  // 八月十五
        // R6 takes its lunar month, day and joined name from the same helpers the report uses for
        // 2024-09-17, so the lunar case matches whatever those helpers produce. R7 shares R6's
        // lunar month on another day. R8 shares the day number in another month. The arguments are
        // UTF-8 encoded because sql() takes a const char*, and the temporary buffer lives until
        // the call ends.
        sql(QStringLiteral(
                "insert into s_hy_ren (bh, mch, birth, birthflag, jnrq, jnrqflag, birthm, birthd, birthyl) values "
                "('R1', '甲', '1980-03-15', 0, null, 0, null, null, null),"
                "('R2', '乙', '1975-03-02', 0, '2001-03-15', 0, null, null, null),"
                "('R3', '丙', '1990-12-31', 0, null, 0, null, null, null),"
                "('R4', '丁', '1996-02-29', 0, null, 0, null, null, null),"
                "('R5', '戊', '1988-01-01', 0, '2010-12-01', 0, null, null, null),"
                "('R6', '己', '1970-09-17', 1, null, 0, '%1', '%2', '%3'),"
                "('R7', '庚', '1970-05-01', 1, null, 0, '八月', '初三', '八月初三'),"
                "('R8', '辛', '1970-03-15', 1, null, 0, '三月', '十五', '三月十五')")
                .arg(LunarMonthName(lunarDay), LunarDayName(lunarDay), LunarJoinedName(lunarDay))
                .toUtf8()
                .constData());
        // A staff member whose birthday is 15 March and who has a phone number, for staffReport on
        // 2026-03-15.
        sql("insert into s_czy (bh, mch, zjm, flag, birth, birthflag, tel) values ('y7', '店员', 'y7DY', 0, "
            "'1985-03-15', 0, '555')");
        // Operator o5 gets three column rights. Operator o6 gets none, which gives columnRights
        // its "no rights" case.
        sql("insert into s_czy_qx (bh, mch) values ('o5', '会员姓名'), ('o5', '证件号码'), ('o5', '地址')");
    }

    // Runs before every slot and resets the operator to admin with company code 001. columnRights
    // changes czy, so without this reset the later slots would run under a restricted operator.
    // saveRules expects gsbh to read "001" from this value.
    void init() { Sysinfo() = {QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("001")}; }

    // --- Important dates

    void reminderPages_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<bool>("lunar");
        QTest::addColumn<QString>("todayRows");
        QTest::addColumn<QString>("monthRows");
        // On 2026-03-15, R1's birthday and R2's anniversary both fall on the day. R2's birthday,
        // 03-02, is also in March but already listed. R8's stored birth is 1970-03-15, but it is
        // flagged lunar, so the solar report leaves it out.
        QTest::newRow("solar: birthday and anniversary today, March") << QDate(2026, 3, 15) << false << "R1,R2"
                                                                      << "R1,R2";
        // On 31 December, R3 is due today. The month list adds R5 through its 12-01 anniversary,
        // so an anniversary alone is enough to list a member.
        QTest::newRow("solar: December runs to the 31st") << QDate(2026, 12, 31) << false << "R3"
                                                          << "R3,R5";
        QTest::newRow("solar: 29 February in a leap year") << QDate(2028, 2, 29) << false << "R4"
                                                           << "R4";
        // In 2026, a common year, the 29 February birthday is not moved to the 28th: today's list
        // is empty, yet R4 still appears in February's month list.
        QTest::newRow("solar: 28 February of a common year") << QDate(2026, 2, 28) << false << ""
                                                             << "R4";
        // The fifteenth of the third month (R8) is not the fifteenth of the eighth.
        QTest::newRow("lunar: today's month and day, the eighth month") << QDate(2024, 9, 17) << true << "R6"
                                                                        << "R6,R7";
    }
    // Sets the date and the calendar before reload(). If reload is not guarded through, every
    // dialog the recorder caught is joined into the failure message. The last check requires that
    // loading raised no dialog at all.
    void reminderPages()
    {
        QFETCH(QDate, today);
        QFETCH(bool, lunar);
        QFETCH(QString, todayRows);
        QFETCH(QString, monthRows);
        common::DialogRecorder rec;
        TForm_b_rqtx window;
        window.setToday(today);
        window.setLunar(lunar);
        QVERIFY2(common::Guarded([&] { window.reload(); }), qPrintable(rec.texts().join(QLatin1Char('\n'))));
        QCOMPARE(codes(window.todayRows()).join(','), todayRows);
        QCOMPARE(codes(window.monthRows()).join(','), monthRows);
        QCOMPARE(window.windowTitle(), QStringLiteral("会员重要节日表"));
        // The lunar caption is the fixed prefix followed by the joined lunar name of the injected
        // date, not of the real clock.
        QCOMPARE(window.lunarTodayText(), QStringLiteral("今天阴历日期：") + LunarJoinedName(today));
        QVERIFY(rec.texts().isEmpty());
    }

    // R6's stored solar date is 1970-09-17, but the row is flagged lunar, so the solar view for
    // 2024-09-17 lists nobody. Calling setLunar(true) alone, with no second reload(), must
    // re-query and bring R6 in.
    void switchingCalendarRereads()
    {
        common::DialogRecorder rec;
        TForm_b_rqtx window;
        window.setToday(QDate(2024, 9, 17));
        QVERIFY(common::Guarded([&] { window.reload(); }));
        QCOMPARE(codes(window.todayRows()).join(','), QString());
        window.setLunar(true);
        QCOMPARE(codes(window.todayRows()).join(','), QStringLiteral("R6"));  // 八月十五, not 三月十五
    }

    // Staff version of the report: y7's 15 March birthday is listed. The start-up box is hidden.
    // The last column of the today grid and of the month grid carry different captions.
    void staffReport()
    {
        common::DialogRecorder rec;
        TForm_b_yg_rqtx window;
        window.setToday(QDate(2026, 3, 15));
        QVERIFY(common::Guarded([&] { window.reload(); }));
        QCOMPARE(window.windowTitle(), QStringLiteral("员工重要节日表"));
        QCOMPARE(codes(window.todayRows()).join(','), QStringLiteral("y7"));
        QVERIFY(window.startBox()->isHidden());
        QCOMPARE(window.todayGrid()->columnCaption(window.todayGrid()->columnCount() - 1), QStringLiteral("联系电话"));
        QCOMPARE(window.monthGrid()->columnCaption(window.monthGrid()->columnCount() - 1), QStringLiteral("联系方式"));
    }

    // Saves the local flag as "False", so ShowMemberDatesAtStart must return null. The inner scope
    // destroys the window after its box is ticked, and the flag must read "True" by then. The
    // start call then returns the member dates dialog with the box ticked. The flag is set back to
    // "False" at the end so the local setting does not carry into later runs.
    void startBoxAndStartReminder()
    {
        common::DialogRecorder rec;
        WriteLocal(QString::fromLatin1(localkeys::kRshtxbs), QStringLiteral("False"));
        QCOMPARE(ShowMemberDatesAtStart(nullptr), nullptr);
        {
            TForm_b_rqtx window;
            QVERIFY(!window.startBox()->isChecked());
            window.startBox()->setChecked(true);
        }
        QCOMPARE(ReadLocal(QString::fromLatin1(localkeys::kRshtxbs)), QStringLiteral("True"));
        QDialog* shown = ShowMemberDatesAtStart(nullptr);
        QVERIFY(shown);
        QCOMPARE(shown->windowTitle(), QStringLiteral("会员重要节日表"));
        QVERIFY(static_cast<TForm_b_rqtx*>(shown)->startBox()->isChecked());
        shown->close();
        WriteLocal(QString::fromLatin1(localkeys::kRshtxbs), QStringLiteral("False"));
    }

    // --- Column rights

    void columnRights_data()
    {
        QTest::addColumn<QString>("operatorCode");
        QTest::addColumn<QString>("hidden");
        QTest::newRow("admin sees everything") << "admin"
                                               << "";
        // o6 has no rights rows, so all five restricted columns are hidden. bh is never
        // restricted.
        QTest::newRow("no rights") << "o6"
                                   << "mch,zhjvalue,gdtel,sjtel,address";
        // From the expected list: the rights 会员姓名, 证件号码 and 地址 keep mch, zhjvalue and address
        // visible, so only the two phone columns are hidden.
        QTest::newRow("name, document and address") << "o5"
                                                    << "gdtel,sjtel";
    }
    void columnRights()
    {
        QFETCH(QString, operatorCode);
        QFETCH(QString, hidden);
        // Only czy changes here. init() restores admin before the next slot.
        Sysinfo().czy = operatorCode;
        common::DialogRecorder rec;
        TForm_hyxx list;
        QVERIFY(common::Guarded([&] { list.load(); }));
        QStringList actual;
        // bh is in the loop to check that the code column is never hidden.
        for (const char* f : {"bh", "mch", "zhjvalue", "gdtel", "sjtel", "address"})
            if (list.grid()->isFieldHidden(QString::fromLatin1(f))) actual << QString::fromLatin1(f);
        QCOMPARE(actual.join(','), hidden);
        // The dates report hides the same columns, except the document number it does not show.
        TForm_b_rqtx dates;
        QVERIFY(common::Guarded([&] { dates.reload(); }));
        QStringList datesHidden;
        for (const char* f : {"mch", "gdtel", "sjtel", "address"})
            if (dates.todayGrid()->isFieldHidden(QString::fromLatin1(f))) datesHidden << QString::fromLatin1(f);
        // Builds the expectation for the dates report from the list's expectation. For o6,
        // "mch,zhjvalue,gdtel,sjtel,address" loses zhjvalue and becomes mch,gdtel,sjtel,address.
        // That is also the order of the loop above, which matters because QStringList comparison
        // is ordered.
        QStringList expected = hidden.split(',', Qt::SkipEmptyParts);
        expected.removeAll(QStringLiteral("zhjvalue"));
        QCOMPARE(datesHidden, expected);
    }

    void listColumnsAndCount()
    {
        common::DialogRecorder rec;
        TForm_hyxx list;
        QVERIFY(common::Guarded([&] { list.load(); }));
        QCOMPARE(list.grid()->columnField(0), QStringLiteral("bh"));
        QCOMPARE(list.grid()->columnCaption(0), QStringLiteral("会员编号"));
        QVERIFY(list.countText().startsWith(QStringLiteral("档案记录数：")));
        // The count label must track the loaded set exactly, e.g. 档案记录数：12 for twelve records.
        QCOMPARE(list.countText(), QStringLiteral("档案记录数：%1").arg(list.members().recordCount()));
    }

    // --- Saving a member

    void saveRules_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("custom");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("stored");
        QTest::newRow("new member") << "M1"
                                    << "王小明"
                                    << ""
                                    << "保存成功！" << true;
        // R1 already exists from initTestCase, so the save is refused and nothing is added.
        QTest::newRow("duplicate code") << "R1"
                                        << "重复"
                                        << ""
                                        << "编号不能重复！" << false;
        // A value holding a single quote, double quotes, a semicolon and "--" must be stored and
        // read back unchanged (see the check against the server below).
        QTest::newRow("custom value with a quote") << "M2"
                                                   << "李四"
                                                   << "it's \"ok\"; --"
                                                   << "保存成功！" << true;
        QTest::newRow("empty name refused by the table") << "M3"
                                                         << ""
                                                         << ""
                                                         << "姓    名：不能为空" << false;
    }
    // prepareEditor(1) opens an editor for a new member. Elsewhere, prepareEditor(2) opens the row
    // the list is positioned on.
    void saveRules()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(QString, custom);
        QFETCH(QString, message);
        QFETCH(bool, stored);
        common::DialogRecorder rec;
        TForm_hyxx list;
        QVERIFY(common::Guarded([&] { list.load(); }));
        const int before = list.members().recordCount();
        auto editor = list.prepareEditor(1);
        QVERIFY(editor);
        setField(*editor, "bh_Edit", code);
        setField(*editor, "mch_Edit", name);
        if (!custom.isEmpty()) QVERIFY(editor->setCustomValue(QStringLiteral("爱好"), custom));
        // The result is not checked here because two rows expect a refusal. The last dialog text
        // tells the cases apart instead.
        common::Guarded([&] { editor->save(); });
        QCOMPARE(rec.lastText(), message);
        // The list gains the saved row in place, without another load(), only when the save was
        // stored.
        QCOMPARE(list.members().recordCount(), before + (stored ? 1 : 0));
        if (!stored) return;
        QCOMPARE(editor->addedCode(), code);
        // After a successful new save, the code box is emptied, ready for the next member.
        QVERIFY(editor->form()->findChild<QLineEdit*>(QStringLiteral("bh_Edit"))->text().isEmpty());
        // Read back from the server, and into a new editor.
        TForm_hyxx again;
        QVERIFY(common::Guarded([&] { again.load(); }));
        QVERIFY(again.members().locate(QStringLiteral("bh"), code));
        QCOMPARE(again.members().text(u"zjm"), MemberMnemonic(code, name));
        // gsbh comes from the company code that init() puts into Sysinfo, and rq from today's
        // date, compared on its first ten ISO characters.
        QCOMPARE(again.members().text(u"gsbh"), QStringLiteral("001"));
        QCOMPARE(again.members().text(u"rq").left(10), QDate::currentDate().toString(Qt::ISODate));
        QCOMPARE(again.members().text(u"爱好"), custom);
        // A second editor, opened on the located row, must show the stored custom value again.
        auto reopened = again.prepareEditor(2);
        QVERIFY(reopened);
        QCOMPARE(reopened->customValue(QStringLiteral("爱好")), custom);
    }

    void mnemonic_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("zjm");
        // Surrounding spaces are trimmed, then the code is followed by the name's initials: " M9 "
        // and " 张三丰 " give M9ZSF.
        QTest::newRow("code and initials") << " M9 "
                                           << " 张三丰 "
                                           << "M9ZSF";
        // With no name, only the code remains: M9.
        QTest::newRow("empty name gives the code") << "M9"
                                                   << ""
                                                   << "M9";
    }
    void mnemonic()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(QString, zjm);
        QCOMPARE(MemberMnemonic(code, name), zjm);
    }

    // The solar date 2000-01-01 with the lunar box ticked must store the lunar month 冬月, the day
    // 廿五 and their join, while birth keeps the typed solar date. The anniversary box is not
    // ticked, so jnrqyl stays empty even though a date was entered.
    void lunarBirthdayStoresNames()
    {
        common::DialogRecorder rec;
        TForm_hyxx list;
        QVERIFY(common::Guarded([&] { list.load(); }));
        auto editor = list.prepareEditor(1);
        QVERIFY(editor);
        setField(*editor, "bh_Edit", QStringLiteral("L1"));
        setField(*editor, "mch_Edit", QStringLiteral("农历"));
        setField(*editor, "birth_Edit", QStringLiteral("2000-01-01"));
        box(*editor, "birthflag_CheckBox")->setChecked(true);
        setField(*editor, "jnrq_Edit", QStringLiteral("2001-06-01"));  // not ticked
        QVERIFY(common::Guarded([&] { editor->save(); }));
        common::DataSet row;
        QVERIFY(common::Guarded([&] { OpenQuery(QStringLiteral("select * from s_hy_ren where bh='L1'"), row); }));
        QCOMPARE(row.text(u"birthm"), QStringLiteral("冬月"));
        QCOMPARE(row.text(u"birthd"), QStringLiteral("廿五"));
        QCOMPARE(row.text(u"birthyl"), QStringLiteral("冬月廿五"));
        QCOMPARE(row.value(u"birthflag").toInt(), 1);
        QCOMPARE(row.text(u"jnrqyl"), QString());
        QCOMPARE(row.text(u"birth").left(10), QStringLiteral("2000-01-01"));
    }

    void typedListValuesJoinTheirLists()
    {
        common::DialogRecorder rec;
        TForm_hyxx list;
        QVERIFY(common::Guarded([&] { list.load(); }));
        auto editor = list.prepareEditor(1);
        QVERIFY(editor);
        setField(*editor, "bh_Edit", QStringLiteral("N1"));
        setField(*editor, "mch_Edit", QStringLiteral("满族"));
        auto* nation = editor->form()->findChild<QComboBox*>(QStringLiteral("nation_ComboBox"));
        QVERIFY(nation && nation->isEditable());
        // The nation box is editable and starts on 汉.
        QCOMPARE(nation->currentText(), QStringLiteral("汉"));
        nation->lineEdit()->clear();
        // A key event that carries the text 满 types it into the cleared line edit, as a user
        // would. The key code itself does not matter.
        QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("满"));
        QApplication::sendEvent(nation->lineEdit(), &typed);
        QCOMPARE(nation->currentText(), QStringLiteral("满"));
        QVERIFY(common::Guarded([&] { editor->save(); }));
        // The save adds the typed value to list 1 of s_cs_zhi and stores it on the member.
        QCOMPARE(count("select count(*) as jl from s_cs_zhi where bh=1 and mch='满'"), 1);
        QCOMPARE(count("select count(*) as jl from s_hy_ren where bh='N1' and nation='满'"), 1);
        // An untouched document type adds nothing.
        QCOMPARE(count("select count(*) as jl from s_cs_zhi where bh=2"), 4);
    }

    void editRules()
    {
        common::DialogRecorder rec;
        // E1 is stored with the fingerprint flag set, so the editor opens with the box ticked.
        sql("insert into s_hy_ren (bh, mch, zwflag) values ('E1', '指纹', 1)");
        TForm_hyxx list;
        QVERIFY(common::Guarded([&] { list.load(); }));
        QVERIFY(list.members().locate(QStringLiteral("bh"), QStringLiteral("E1")));
        auto editor = list.prepareEditor(2);
        QVERIFY(editor);
        QVERIFY(box(*editor, "zwflag_CheckBox")->isChecked());
        box(*editor, "zwflag_CheckBox")->setChecked(false);
        // Clearing the fingerprint box makes save fail with the refusal dialog. Ticking it again
        // lets the same editor save, and the list row shows the new phone without a reload.
        QVERIFY(!common::Guarded([&] { editor->save(); }));
        QCOMPARE(rec.lastText(), QStringLiteral("你无权取消指纹验证！"));
        box(*editor, "zwflag_CheckBox")->setChecked(true);
        setField(*editor, "sjtel_Edit", QStringLiteral("13700000000"));
        QVERIFY(common::Guarded([&] { editor->save(); }));
        QCOMPARE(rec.lastText(), QStringLiteral("保存成功！"));
        QCOMPARE(list.members().text(u"sjtel"), QStringLiteral("13700000000"));
    }

    void pendingCustomFieldsBlockTheEditor()
    {
        common::DialogRecorder rec;
        // The row is inserted without the procedure call that initTestCase makes after its own
        // insert, so the custom field stays unsubmitted. Both new and edit editors are refused.
        // The row is deleted at the end so later slots can open editors.
        sql("insert into s_zdy_xm (mch, oldmch, editflag, cjflag) values ('待定', '待定', 0, 0)");
        TForm_hyxx list;
        QVERIFY(common::Guarded([&] { list.load(); }));
        QVERIFY(!list.prepareEditor(1));
        QCOMPARE(rec.lastText(), QStringLiteral("自定义信息没有提交，请先提交"));
        QVERIFY(!list.prepareEditor(2));
        sql("delete from s_zdy_xm where mch='待定'");
    }

    void deleteRefusedWhileHoldingACard()
    {
        common::DialogRecorder rec;
        // Two statements go in one call. The card's xxbh links it to member D1.
        sql("insert into s_hy_ren (bh, mch) values ('D1', '持卡');"
            "insert into s_card (bh, xxbh, mch, state) values ('CD1', 'D1', '持卡', '启用')");
        TForm_hyxx list;
        QVERIFY(common::Guarded([&] { list.load(); }));
        QVERIFY(list.members().locate(QStringLiteral("bh"), QStringLiteral("D1")));
        // Deletion is refused with a dialog, and the member row stays.
        QVERIFY(!common::Guarded([&] { list.deleteMember(); }));
        QCOMPARE(rec.lastText(), QStringLiteral("该用户已办卡不能删除"));
        QCOMPARE(count("select count(*) as jl from s_hy_ren where bh='D1'"), 1);
    }

    // --- Photos

    void photoRoundTrip_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("bitmap") << "bmp";
        QTest::newRow("capital BMP still shows") << "BMP";
        QTest::newRow("jpeg") << "jpg";
    }
    // The pixel expressions stay within 0–255: at most 230, 225 and 255. The file is written in
    // the format given by the lowercase suffix. The bytes then read back from disk are what the
    // server must return byte for byte. Each data row saves under its own code, Pbmp, PBMP or
    // Pjpg.
    void photoRoundTrip()
    {
        QFETCH(QString, suffix);
        common::DialogRecorder rec;
        QTemporaryDir dir;
        QImage image(24, 16, QImage::Format_RGB32);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 24; ++x) image.setPixel(x, y, qRgb(x * 10, y * 15, (x * y) % 256));
        const QString path = dir.filePath(QStringLiteral("face.") + suffix);
        QVERIFY(image.save(path, suffix.toLower() == QLatin1String("bmp") ? "BMP" : "JPEG"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();

        const QString code = QStringLiteral("P") + suffix;
        TForm_hyxx list;
        QVERIFY(common::Guarded([&] { list.load(); }));
        auto editor = list.prepareEditor(1);
        setField(*editor, "bh_Edit", code);
        setField(*editor, "mch_Edit", QStringLiteral("照片"));
        editor->setPhotoFile(path);
        // The editor must show the picture as soon as the file is chosen, before saving.
        QVERIFY(editor->photoShown());
        QVERIFY(common::Guarded([&] { editor->save(); }));

        common::DataSet row;
        QVERIFY(common::Guarded(
            [&] { OpenQuery(QStringLiteral("select * from S_ren_photo where bh='%1'").arg(code), row); }));
        QCOMPARE(row.recordCount(), 1);
        QCOMPARE(row.value(u"photo").toByteArray(), bytes);
        // gsh keeps the member's name and the suffix as given, e.g. 照片.BMP for the capital-letter
        // row.
        QCOMPARE(row.text(u"gsh"), QStringLiteral("照片.") + suffix);

        Tfrm_photop viewer;
        // The inner QVERIFY returns from the lambda on failure, which marks the test failed
        // without ending the guarded call with an exception.
        QVERIFY(common::Guarded([&] { QVERIFY(viewer.showMember(code)); }));
        QVERIFY(viewer.hasPicture());
        QVERIFY(list.members().locate(QStringLiteral("bh"), code));
        // A second editor on the saved row must show the picture read from the server.
        auto reopened = list.prepareEditor(2);
        QVERIFY(reopened->photoShown());
    }

    // 512 bytes hold every byte value twice, zero included, and the file is not an image. The
    // stored photo must still equal the file exactly.
    void binaryBytesSurvive()
    {
        common::DialogRecorder rec;
        QTemporaryDir dir;
        QByteArray bytes;
        for (int i = 0; i < 512; ++i) bytes.append(char(i % 256));
        const QString path = dir.filePath(QStringLiteral("raw.dat"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        TForm_hyxx list;
        QVERIFY(common::Guarded([&] { list.load(); }));
        auto editor = list.prepareEditor(1);
        setField(*editor, "bh_Edit", QStringLiteral("B1"));
        setField(*editor, "mch_Edit", QStringLiteral("字节"));
        editor->setPhotoFile(path);
        QVERIFY(common::Guarded([&] { editor->save(); }));
        common::DataSet row;
        QVERIFY(
            common::Guarded([&] { OpenQuery(QStringLiteral("select photo from S_ren_photo where bh='B1'"), row); }));
        QCOMPARE(row.value(u"photo").toByteArray(), bytes);
    }

    void viewModeShowsWithoutSaving()
    {
        common::DialogRecorder rec;
        sql("insert into s_hy_ren (bh, mch, sjtel) values ('V1', '查看', '13600000000')");
        // The window is owned by the unique_ptr and must be a TForm_hygl. After load() the fields
        // show the member, the save button is hidden and the pz button is disabled. Calling save()
        // anyway must go through without raising a dialog, not even the success message.
        std::unique_ptr<QDialog> window(CreateMemberViewWindow(nullptr, QStringLiteral("V1")));
        auto* editor = qobject_cast<TForm_hygl*>(window.get());
        QVERIFY(editor);
        QVERIFY(common::Guarded([&] { editor->load(); }));
        QCOMPARE(editor->form()->findChild<QLineEdit*>(QStringLiteral("sjtel_Edit"))->text(),
                 QStringLiteral("13600000000"));
        QVERIFY(editor->findChild<QPushButton*>(QStringLiteral("save_Button"))->isHidden());
        QVERIFY(!editor->findChild<QPushButton*>(QStringLiteral("pz_Button"))->isEnabled());
        QVERIFY(common::Guarded([&] { editor->save(); }));
        QVERIFY(rec.texts().isEmpty());
    }

    // --- A member's dependent rows

    void deletedCodeReusedStartsClean()
    {
        common::DialogRecorder rec;
        // X1 gets one or more rows in each of the five tables keyed by bh.
        sql("insert into s_hy_ren (bh, mch) values ('X1', '旧人');"
            "insert into S_ren_photo (bh, mch, photo, gsh) values ('X1', '旧人', X'0102', '旧人.jpg');"
            "insert into t_hand (bh, zw) values ('X1', 'AAAA'), ('X1', 'BBBB');"
            "insert into s_hy_gzk (bh, gsbh, rq) values ('X1', '001', '2026-01-01 10:00:00:000');"
            "insert into s_hy_gzk_image (bh, rq, gsbh) values ('X1', '2026-01-01 10:00:00:000', '001')");
        TForm_hyxx list;
        QVERIFY(common::Guarded([&] { list.load(); }));
        QVERIFY(list.members().locate(QStringLiteral("bh"), QStringLiteral("X1")));
        // Answers yes to the confirmation whose text names the code. After the delete, the list no
        // longer finds X1, and each of the five tables is empty for it.
        rec.queueAnswer(true);
        QVERIFY(common::Guarded([&] { list.deleteMember(); }));
        QVERIFY(rec.texts().contains(QStringLiteral("确定删除会员档案编号：X1吗?")));
        QVERIFY(!list.members().locate(QStringLiteral("bh"), QStringLiteral("X1")));
        for (const char* table : {"s_hy_ren", "S_ren_photo", "t_hand", "s_hy_gzk", "s_hy_gzk_image"})
            QCOMPARE(count(QStringLiteral("select count(*) as jl from %1 where bh='X1'").arg(QLatin1String(table))), 0);

        // Rows left under the code from before (as an import could leave) do not pass to a new member.
        sql("insert into t_hand (bh, zw) values ('X1', 'STRAY')");
        // The stray t_hand row inserted above must be gone after saving a new X1, and no photo may
        // be found for the code.
        auto editor = list.prepareEditor(1);
        setField(*editor, "bh_Edit", QStringLiteral("X1"));
        setField(*editor, "mch_Edit", QStringLiteral("新人"));
        QVERIFY(common::Guarded([&] { editor->save(); }));
        QCOMPARE(count("select count(*) as jl from t_hand where bh='X1'"), 0);
        QCOMPARE(count("select count(*) as jl from S_ren_photo where bh='X1'"), 0);
        Tfrm_photop viewer;
        QVERIFY(common::Guarded([&] { QVERIFY(!viewer.showMember(QStringLiteral("X1"))); }));
    }

    // Changing C1 to C2 in the editor must move exactly one row per seeded table and leave none
    // under the old code.
    void changedCodeTakesItsRowsAlong()
    {
        common::DialogRecorder rec;
        sql("insert into s_hy_ren (bh, mch) values ('C1', '改号');"
            "insert into S_ren_photo (bh, mch, photo, gsh) values ('C1', '改号', X'0A0B', '改号.jpg');"
            "insert into t_hand (bh, zw) values ('C1', 'TPL1');"
            "insert into s_hy_gzk (bh, gsbh, rq) values ('C1', '001', '2026-01-02 10:00:00:000')");
        TForm_hyxx list;
        QVERIFY(common::Guarded([&] { list.load(); }));
        QVERIFY(list.members().locate(QStringLiteral("bh"), QStringLiteral("C1")));
        auto editor = list.prepareEditor(2);
        setField(*editor, "bh_Edit", QStringLiteral("C2"));
        QVERIFY(common::Guarded([&] { editor->save(); }));
        QCOMPARE(rec.lastText(), QStringLiteral("保存成功！"));
        for (const char* table : {"s_hy_ren", "S_ren_photo", "t_hand", "s_hy_gzk"}) {
            QCOMPARE(count(QStringLiteral("select count(*) as jl from %1 where bh='C1'").arg(QLatin1String(table))), 0);
            QCOMPARE(count(QStringLiteral("select count(*) as jl from %1 where bh='C2'").arg(QLatin1String(table))), 1);
        }
    }

    void failedSaveStoresNothing()
    {
        common::DialogRecorder rec;
        // A custom field whose column is missing makes the custom update fail: the member row
        // of the same save must not stay behind.
        sql("insert into s_zdy_xm (mch, oldmch, editflag, cjflag) values ('缺列', '缺列', 0, 1)");
        // The cjflag of 1 on 缺列 makes this save fail with 保存数据失败. The row is deleted at the end so
        // it does not affect later slots.
        TForm_hyxx list;
        QVERIFY(common::Guarded([&] { list.load(); }));
        auto editor = list.prepareEditor(1);
        QVERIFY(editor);
        setField(*editor, "bh_Edit", QStringLiteral("F1"));
        setField(*editor, "mch_Edit", QStringLiteral("失败"));
        QVERIFY(!common::Guarded([&] { editor->save(); }));
        QCOMPARE(rec.lastText(), QStringLiteral("保存数据失败"));
        QCOMPARE(count("select count(*) as jl from s_hy_ren where bh='F1'"), 0);
        sql("delete from s_zdy_xm where mch='缺列'");
    }

    // --- Follow-up card

    void followUpSaveReplacesTheVisit()
    {
        common::DialogRecorder rec;
        sql("insert into s_hy_ren (bh, mch) values ('G1', '跟踪')");
        QTemporaryDir dir;
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        const QString path = dir.filePath(QStringLiteral("p.bmp"));
        QVERIFY(image.save(path, "BMP"));
        const QString visit = QStringLiteral("2026-05-01 09:30:00:123");
        for (const QString& value : {QStringLiteral("first"), QStringLiteral("it's better")}) {
            Tform_hy_gzkfw card(QStringLiteral("G1"), QStringLiteral("001"), visit);
            QVERIFY(common::Guarded([&] { card.load(); }));
            // Slot 0's caption is 照片一. The picture goes into the second slot, index 1.
            QCOMPARE(card.slotCaption(0), QStringLiteral("照片一"));
            QVERIFY(card.setItemValue(QStringLiteral("效果"), value));
            QVERIFY(card.setSlotFile(1, path));
            QVERIFY(common::Guarded([&] { card.save(); }));
            QCOMPARE(rec.lastText(), QStringLiteral("保存成功"));
        }
        QCOMPARE(count("select count(*) as jl from s_hy_gzk where bh='G1'"), 1);
        QCOMPARE(count("select count(*) as jl from s_hy_gzk_image where bh='G1'"), 1);

        Tform_hy_gzkfw card(QStringLiteral("G1"), QStringLiteral("001"), visit);
        QVERIFY(common::Guarded([&] { card.load(); }));
        // A third card is opened with load() and then history() before any values are read.
        QVERIFY(common::Guarded([&] { card.history(); }));
        // The shown date keeps the visit to the second: 2026-05-01 09:30:00:123 is shown as
        // 2026-05-01 09:30:00.
        QCOMPARE(card.visitText(), QStringLiteral("服务日期：2026-05-01 09:30:00"));
        QCOMPARE(card.itemValue(QStringLiteral("效果")), QStringLiteral("it's better"));
        QVERIFY(!card.slotShown(0));
        QVERIFY(card.slotShown(1));
        // The extension columns are numbered from 1: slot 0 has no kzm1, and slot 1's bmp file
        // stores .bmp in kzm2.
        QCOMPARE(card.images().text(u"kzm1"), QString());
        QCOMPARE(card.images().text(u"kzm2"), QStringLiteral(".bmp"));
    }

private:
    // Runs a statement on the test's own connection, decoding the text as UTF-8 so the Chinese
    // literals survive. On failure, QVERIFY2 reports the statement and returns only from this
    // helper, so the calling slot keeps running.
    void sql(const char* text)
    {
        QVERIFY2(m_conn->execute(QStringLiteral("my@sql@% ") + QString::fromUtf8(text)), text);
    }
    // Returns -1 when the query fails, so the caller's QCOMPARE fails with a visible mismatch.
    // Otherwise it reads the jl alias as a 64-bit number and narrows it to int.
    int count(const QString& query)
    {
        common::DataSet rows;
        if (!common::Guarded([&] { OpenQuery(query, rows); })) return -1;
        return int(rows.value(u"jl").toLongLong());
    }
    // Lets the tests pass UTF-8 literals straight in.
    int count(const char* query) { return count(QString::fromUtf8(query)); }

    testsupport::ClientFixture m_client;
    common::RemoteConnection* m_conn = nullptr;  // the test's own statements
};

// QTEST_MAIN creates the application and runs the slots. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestMembers)
#include "test_members.moc"
