// Staff, operators and permissions against a real server: the editor's save with passwords
// and permission rows, the staff list, and changing one's own password.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "client/core/datamodule.h"
#include "client/core/remotecommands.h"
#include "client/core/sysinfo.h"
#include "client/masterdata/permissions.h"
#include "client/masterdata/staffgroup.h"
#include "client/masterdata/tform_ren.h"
#include "client/masterdata/tform_xgmm.h"
#include "common/dataset.h"
#include "common/dialogs.h"
#include "common/password.h"
#include "tests/support/clientfixture.h"

using namespace client;

// The slots share rows and run in order: n1 is created, edited, renamed to n2 and then deleted,
// while p1 is recreated for each data row.
class TestStaff : public QObject {
    Q_OBJECT

    void exec(const QString& sql) { QVERIFY2(m_conn->execute(QStringLiteral("my@sql@% ") + sql), qPrintable(sql)); }
    // Returns the first column of every row as text. A failed query gives the single entry
    // "<failed>", so comparisons fail visibly instead of matching an empty list.
    QStringList column(const QString& sql)
    {
        common::DataSet rows;
        if (!TryOpenQuery(sql, rows)) return {QStringLiteral("<failed>")};
        QStringList out;
        for (int r = 0; r < rows.recordCount(); ++r) out << rows.text(r, 0);
        return out;
    }
    QStringList permissions(const QString& code)
    {
        // The permission names are sorted so that comparisons do not depend on the order in which
        // rows are stored.
        QStringList p = column(QStringLiteral("select mch from s_czy_qx where bh='%1'").arg(code));
        p.sort();
        return p;
    }
    // Whether `typed` is exactly operator `code`'s password, asked of the server (no text reads
    // a digest): it accepts that password and refuses another.
    bool isPassword(const QString& code, const QString& typed)
    {
        // Runs p_czy_mm with the code and the text, and counts only an answer of "1" as accepted.
        const auto check = [&](const QString& t) {
            return testsupport::QueryValue(m_client.admin(), QStringLiteral("exec p_czy_mm '%1','%2'").arg(code, t)) ==
                   QLatin1String("1");
        };
        // The same text with "#other" appended must be refused, so a procedure that accepts
        // anything cannot pass.
        return check(typed) && !check(typed + QStringLiteral("#other"));
    }

    // Opens the editor on staff member `code` from the list.
    void openEdit(TForm_ren& editor, common::DataSet& list, const QString& code)
    {
        // Loads only the row of `code` into list; the editor then works on that data set.
        QVERIFY(TryOpenQuery(QStringLiteral("select * from v_s_czy where bh='%1'").arg(code), list));
        QVERIFY(!list.isEmpty());
        // Guarded reports whether the call completed, so each test can assert on success or
        // failure.
        QVERIFY(common::Guarded([&] { editor.open(&list, {2, code}); }));
    }

    static QStringList sorted(QStringList l)
    {
        l.sort();
        return l;
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_client.start(&error), qPrintable(error));
        // m_conn is the admin connection, and Sysinfo is set so that the editor acts as the
        // administrator of branch 001.
        m_conn = &m_client.admin();
        Sysinfo() = {QStringLiteral("admin"), QStringLiteral("系统管理员"), QStringLiteral("001")};
    }

    void newOperatorGetsTheDefaultPassword()
    {
        common::DialogRecorder rec;
        common::DataSet list;
        QVERIFY(TryOpenQuery(QStringLiteral("select * from v_s_czy where bh<>'admin'"), list));
        TForm_ren editor;
        QVERIFY(common::Guarded([&] { editor.open(&list, {1, QString()}); }));
        QCOMPARE(editor.passwordField()->echoMode(), QLineEdit::Password);
        // The permission tree stays disabled until the operator box is checked.
        QVERIFY(!editor.permissionTree()->isEnabled());
        editor.field<QLineEdit>("bh_Edit")->setText(QStringLiteral("n1"));
        editor.field<QLineEdit>("mch_Edit")->setText(QStringLiteral("新人"));
        // The branch is typed as code and name, and only the code part "001" is stored.
        editor.field<QComboBox>("gsbh_edit")->setEditText(QStringLiteral("001-总公司"));
        editor.operatorBox()->setChecked(true);
        QVERIFY(editor.permissionTree()->isEnabled());
        TickPermissions(editor.permissionTree(), {QStringLiteral("消费结帐")});
        QVERIFY2(common::Guarded([&] { editor.save(); }), qPrintable(rec.lastText()));
        // A new operator saved without a typed password gets the default password.
        QVERIFY(isPassword(QStringLiteral("n1"), QStringLiteral("730264")));
        QCOMPARE(column(QStringLiteral("select gsbh from s_czy where bh='n1'")), QStringList{QStringLiteral("001")});
        QCOMPARE(permissions(QStringLiteral("n1")), QStringList{QStringLiteral("消费结帐")});
        // The list, which held no staff other than admin, now holds the new row.
        QCOMPARE(list.recordCount(), 1);
        // Ready for the next one.
        QVERIFY(editor.field<QLineEdit>("bh_Edit")->text().isEmpty());
        QVERIFY(!editor.operatorBox()->isChecked());
        QVERIFY(TickedPermissions(editor.permissionTree()).isEmpty());
        // The new operator can log in with the default password and run a statement.
        auto login = m_client.server().connect(QStringLiteral("n1"), QStringLiteral("730264"));
        QVERIFY(login);
        QVERIFY(login->execute(QStringLiteral("my@sql@% select 1")));
    }

    void groupTickStoresItsLeaves()
    {
        common::DialogRecorder rec;
        common::DataSet list;
        TForm_ren editor;
        openEdit(editor, list, QStringLiteral("n1"));
        QCOMPARE(TickedPermissions(editor.permissionTree()), QStringList{QStringLiteral("消费结帐")});
        // Checking the group node stores the group's leaves: 18 rows, with the group's own name
        // not stored.
        editor.permissionTree()
            ->findItems(QStringLiteral("会  员  卡"), Qt::MatchExactly | Qt::MatchRecursive)
            .first()
            ->setCheckState(0, Qt::Checked);
        QVERIFY2(common::Guarded([&] { editor.save(); }), qPrintable(rec.lastText()));
        const QStringList stored = permissions(QStringLiteral("n1"));
        QCOMPARE(stored.size(), 18);
        QVERIFY(stored.contains(QStringLiteral("卡注销")));
        QVERIFY(!stored.contains(QStringLiteral("会  员  卡")));
    }

    void storedDigestIsNeverShownAndKept()
    {
        common::DialogRecorder rec;
        QVERIFY(isPassword(QStringLiteral("n1"), QStringLiteral("730264")));
        common::DataSet list;
        TForm_ren editor;
        openEdit(editor, list, QStringLiteral("n1"));
        // The stored digest is not put into the password field, which stays empty.
        QVERIFY(editor.passwordField()->text().isEmpty());
        QCOMPARE(editor.passwordField()->echoMode(), QLineEdit::Password);
        editor.field<QLineEdit>("tel_Edit")->setText(QStringLiteral("123"));
        QVERIFY2(common::Guarded([&] { editor.save(); }), qPrintable(rec.lastText()));
        // Saving with the field empty keeps the old password and still writes the other fields.
        QVERIFY(isPassword(QStringLiteral("n1"), QStringLiteral("730264")));
        QCOMPARE(column(QStringLiteral("select tel from s_czy where bh='n1'")), QStringList{QStringLiteral("123")});
        TForm_ren again;
        openEdit(again, list, QStringLiteral("n1"));
        // The typed password is trimmed, so " 55 " becomes "55".
        again.passwordField()->setText(QStringLiteral(" 55 "));
        QVERIFY(common::Guarded([&] { again.save(); }));
        QVERIFY(isPassword(QStringLiteral("n1"), QStringLiteral("55")));
    }

    void failureDuringRewriteKeepsTheOldSet()
    {
        common::DialogRecorder rec;
        const QStringList before = permissions(QStringLiteral("n1"));
        // The failure is planted on the database: no client text creates a trigger.
        QVERIFY(m_client.server().failInserts(QStringLiteral("t_fail"), QStringLiteral("s_czy_qx"),
                                              QStringLiteral("new.mch='任意打折'")));
        common::DataSet list;
        TForm_ren editor;
        openEdit(editor, list, QStringLiteral("n1"));
        TickPermissions(editor.permissionTree(), {QStringLiteral("交班管理"), QStringLiteral("任意打折")});
        QVERIFY(!common::Guarded([&] { editor.save(); }));
        // The save fails as a whole, and the permission rows are the same as before.
        QCOMPARE(rec.lastText(), QStringLiteral("保存失败!"));
        // The trigger is removed before the comparison, so later tests are not affected by it even
        // if the comparison fails.
        QVERIFY(m_client.server().removeFailingInsert(QStringLiteral("t_fail"), QStringLiteral("s_czy_qx")));
        QCOMPARE(permissions(QStringLiteral("n1")), before);
    }

    void codeChangeMovesPermissions()
    {
        common::DialogRecorder rec;
        const QStringList before = permissions(QStringLiteral("n1"));
        common::DataSet list;
        TForm_ren editor;
        openEdit(editor, list, QStringLiteral("n1"));
        editor.field<QLineEdit>("bh_Edit")->setText(QStringLiteral("n2"));
        // Not an operator any more: the rows stay, and move with the code.
        editor.operatorBox()->setChecked(false);
        QVERIFY(TickedPermissions(editor.permissionTree()).isEmpty());
        QVERIFY2(common::Guarded([&] { editor.save(); }), qPrintable(rec.lastText()));
        QCOMPARE(permissions(QStringLiteral("n1")), QStringList{});
        QCOMPARE(permissions(QStringLiteral("n2")), before);
    }

    void impossibleBirthdayIsRefused()
    {
        common::DialogRecorder rec;
        common::DataSet list;
        TForm_ren editor;
        openEdit(editor, list, QStringLiteral("n2"));
        // 30 February is not a real date, so the save is refused and tel is not written either.
        editor.field<QLineEdit>("birth_Edit")->setText(QStringLiteral("2024-02-30"));
        editor.field<QLineEdit>("tel_Edit")->setText(QStringLiteral("999"));
        QVERIFY(!common::Guarded([&] { editor.save(); }));
        QCOMPARE(rec.lastText(), QStringLiteral("无效日期"));
        QVERIFY(column(QStringLiteral("select tel from s_czy where bh='n2'")) != QStringList{QStringLiteral("999")});
        editor.field<QLineEdit>("birth_Edit")->setText(QStringLiteral("1990-02-28"));
        QVERIFY2(common::Guarded([&] { editor.save(); }), qPrintable(rec.lastText()));
        // Only the first ten characters of the stored value, the date part, are compared.
        QCOMPARE(column(QStringLiteral("select birth from s_czy where bh='n2'")).value(0).left(10),
                 QStringLiteral("1990-02-28"));
    }

    void lunarBirthdayNames()
    {
        common::DialogRecorder rec;
        common::DataSet list;
        TForm_ren editor;
        openEdit(editor, list, QStringLiteral("n2"));
        editor.field<QLineEdit>("birth_Edit")->setText(QStringLiteral("2024-09-17"));
        // A lunar birthday stores the month name, the day name, both joined, and flag 1.
        editor.field<QCheckBox>("birthflag_CheckBox")->setChecked(true);
        QVERIFY2(common::Guarded([&] { editor.save(); }), qPrintable(rec.lastText()));
        QCOMPARE(column(QStringLiteral(
                     "select birthm || '|' || birthd || '|' || birthyl || '|' || birthflag from s_czy where bh='n2'")),
                 QStringList{QStringLiteral("八月|十五|八月十五|1")});
    }

    void listNeverOffersAdmin_data()
    {
        QTest::addColumn<QString>("search");
        QTest::newRow("by code") << "admin";
        QTest::newRow("by name") << "系统";
        QTest::newRow("everything") << "";
    }
    // admin must not appear after the branch filter, nor after any search, including an empty one.
    void listNeverOffersAdmin()
    {
        QFETCH(QString, search);
        common::DialogRecorder rec;
        StaffGroup group;
        QVERIFY(common::Guarded([&] { group.load(); }));
        QVERIFY(common::Guarded([&] { group.filterBranch(QStringLiteral("001-总公司")); }));
        QVERIFY(!group.rows().locate(QStringLiteral("bh"), QStringLiteral("admin")));
        QVERIFY(common::Guarded([&] { group.search(search); }));
        QVERIFY(!group.rows().locate(QStringLiteral("bh"), QStringLiteral("admin")));
    }

    void deletingAnOperatorDeletesItsPermissions()
    {
        common::DialogRecorder rec;
        // Answering yes to every question confirms the deletion prompt.
        rec.setDefaultAnswer(true);
        StaffGroup group;
        QVERIFY(common::Guarded([&] { group.load(); }));
        QVERIFY(group.rows().locate(QStringLiteral("bh"), QStringLiteral("n2")));
        QVERIFY(!permissions(QStringLiteral("n2")).isEmpty());
        // deleteStaff acts on the row just located, n2, and also removes its permission rows.
        QVERIFY(common::Guarded([&] { QVERIFY(group.deleteStaff()); }));
        QCOMPARE(rec.lastText(), QStringLiteral("确定删除人员机构编号：n2吗?"));
        QCOMPARE(column(QStringLiteral("select bh from s_czy where bh='n2'")), QStringList{});
        QCOMPARE(permissions(QStringLiteral("n2")), QStringList{});
    }

    void ownPasswordChange_data()
    {
        // "-" stores an empty mm, meaning no password.
        QTest::addColumn<QString>("stored");  // typed password whose digest is stored; "-" for none
        QTest::addColumn<QString>("old");
        QTest::addColumn<QString>("typedNew");
        QTest::addColumn<QString>("message");  // empty: accepted
        QTest::newRow("none stored, no old needed") << "-"
                                                    << ""
                                                    << "n"
                                                    << "";
        QTest::newRow("none stored, any old") << "-"
                                              << "x"
                                              << "n"
                                              << "";
        QTest::newRow("wrong old") << "abc"
                                   << "abd"
                                   << "n"
                                   << "密码不对!";
        QTest::newRow("old trimmed") << "abc"
                                     << "  abc "
                                     << " n "
                                     << "";
        QTest::newRow("empty new stored as the empty digest") << "abc"
                                                              << "abc"
                                                              << ""
                                                              << "";
    }
    void ownPasswordChange()
    {
        QFETCH(QString, stored);
        QFETCH(QString, old);
        QFETCH(QString, typedNew);
        QFETCH(QString, message);
        // p1 is deleted and inserted again, so each data row starts from its own stored password.
        exec(QStringLiteral("delete from s_czy where bh='p1'"));
        exec(QStringLiteral("insert into s_czy (bh, mch, flag, mm) values ('p1', '改密', 1, '%1')")
                 .arg(stored == QLatin1String("-") ? QString() : common::PasswordDigest(stored)));
        common::DialogRecorder rec;
        // The window changes the password of the operator logged in, who holds no right at all.
        QVERIFY(m_client.logIn(QStringLiteral("p1"), stored == QLatin1String("-") ? QString() : stored));
        TForm_xgmm w;
        w.oldField()->setText(old);
        w.newField()->setText(typedNew);
        const bool saved = common::Guarded([&] { w.save(); });
        // The fixture logs back in as admin before any check, because a failed check returns early
        // and would otherwise leave p1 logged in for the later rows.
        QVERIFY(m_client.logIn(QStringLiteral("admin")));
        QCOMPARE(saved, message.isEmpty());
        if (saved) {
            // The stored password is the trimmed new text; an empty new text makes the empty
            // string the password.
            QVERIFY(isPassword(QStringLiteral("p1"), typedNew.trimmed()));
            QCOMPARE(w.result(), int(QDialog::Accepted));
        } else {
            QCOMPARE(rec.lastText(), message);
            // After a refusal the old password still works.
            QVERIFY(isPassword(QStringLiteral("p1"), stored));
        }
    }

private:
    testsupport::ClientFixture m_client;
    // Not owned: points into m_client for as long as the fixture lives.
    common::RemoteConnection* m_conn = nullptr;  // the test's own statements
};

QTEST_MAIN(TestStaff)
#include "test_staff.moc"
