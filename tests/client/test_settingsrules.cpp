// The settings and staff decisions that need no server: page visibility, page checks, the
// statements of the saves, the permission vocabulary and tree, passwords, receipt lines.
#include <QtTest>

#include <QTreeWidget>

#include "client/masterdata/permissions.h"
#include "client/masterdata/receiptlayout.h"
#include "client/masterdata/settingsfields.h"
#include "client/masterdata/settingsrules.h"
#include "client/masterdata/staffrules.h"
#include "client/sms/smsnotices.h"
#include "common/password.h"
#include "common/quoting.h"
#include "common/scrambler.h"

using namespace client;

namespace {

// Turns the page indexes from VisibleSettingsPages into their captions through
// SettingsPageCaptions, so the rows compare readable captions; an index outside the caption list
// would fail inside at().
QStringList pageCaptions(const QList<int>& pages)
{
    QStringList out;
    for (int p : pages) out << SettingsPageCaptions().at(p);
    return out;
}

// Builds a card page where every checked switch is on and every number is positive, so a
// cardChecks row changes only the fields it names and any refusal comes from that change. icOn is
// left as constructed, and the "valid" row expects this page to pass as built.
CardPage validCardPage()
{
    CardPage p;
    p.singleOn = true;
    p.singleAmount = QStringLiteral("100");
    p.singleReferrerPoints = QStringLiteral("5");
    p.referOn = true;
    p.referPoints = QStringLiteral("10");
    p.walkInOn = true;
    p.walkInPoints = QStringLiteral("2");
    return p;
}

}  // namespace

// Data-driven QtTest cases: each *_data slot fills a table, and its partner slot runs once per
// row, reading the columns through QFETCH.
class TestSettingsRules : public QObject {
    Q_OBJECT
private slots:
    // For a non-admin, only granted names that match a page caption count, after trimming. They
    // come back in caption order, so " 其它设置 " granted first still shows after 会员卡设置. 会员档案 matches
    // no page and is dropped. With no match, the no-permission caption is shown alone.
    void pageVisibility_data()
    {
        QTest::addColumn<bool>("admin");
        QTest::addColumn<QStringList>("granted");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("admin sees all but the empty page")
            << true << QStringList{} << QStringList{"商品项目设置",       "会员卡设置", "用户设置",   "小票打印设置",
                                                    "会员档案自定义信息", "其它设置",   "供应商设置", "短息服务设置"};
        QTest::newRow("no page permission") << false << QStringList{"消费结帐"} << QStringList{"你没有可以操作"};
        QTest::newRow("nothing granted") << false << QStringList{} << QStringList{"你没有可以操作"};
        QTest::newRow("two pages, names trimmed")
            << false << QStringList{" 其它设置 ", "会员卡设置", "会员档案"} << QStringList{"会员卡设置", "其它设置"};
        // Granting the no-permission caption itself must not count as a page, or it would be
        // listed as its own real page.
        QTest::newRow("the empty page is no permission")
            << false << QStringList{"你没有可以操作"} << QStringList{"你没有可以操作"};
    }
    void pageVisibility()
    {
        QFETCH(bool, admin);
        QFETCH(QStringList, granted);
        QFETCH(QStringList, shown);
        QCOMPARE(pageCaptions(VisibleSettingsPages(admin, granted)), shown);
    }

    // The change column is a small edit script: parts split on '|', each key=value applied to
    // validCardPage() in cardChecks. An empty message and field mean no refusal is expected.
    void cardChecks_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("field");
        QTest::newRow("valid") << ""
                               << ""
                               << "";
        QTest::newRow("ic on, no password") << "ic="
                                            << "卡密码不能为空！" << fields::kCardPassword;
        // The password is trimmed before the emptiness test, so two blanks are refused like an
        // empty one.
        QTest::newRow("ic on, blank password") << "ic=  "
                                               << "卡密码不能为空！" << fields::kCardPassword;
        QTest::newRow("other password than stored") << "ic=b|stored=a"
                                                    << "请重输入密码" << fields::kCardPassword;
        // " a " trimmed equals the stored "a", so no re-entry is asked for.
        QTest::newRow("stored password, trimmed") << "ic= a |stored=a"
                                                  << ""
                                                  << "";
        QTest::newRow("amount empty") << "amount="
                                      << "一次消费额不能为空！" << fields::kSingleAmount;
        // 0, 0.0, -1 and the unparsed "2-1" all get the same below-zero message. Any amount that
        // does not parse as a positive number is refused alike, and "2-1" is not evaluated.
        QTest::newRow("amount 0") << "amount=0"
                                  << "一次消费额不能小于零！" << fields::kSingleAmount;
        QTest::newRow("amount 0.0") << "amount=0.0"
                                    << "一次消费额不能小于零！" << fields::kSingleAmount;
        QTest::newRow("amount -1") << "amount=-1"
                                   << "一次消费额不能小于零！" << fields::kSingleAmount;
        QTest::newRow("amount not a number") << "amount=2-1"
                                             << "一次消费额不能小于零！" << fields::kSingleAmount;
        QTest::newRow("referrer empty") << "referrer="
                                        << "介绍人积分不能为空！" << fields::kSingleReferrer;
        QTest::newRow("referrer 0") << "referrer=0"
                                    << "介绍人积分不能小于零！" << fields::kSingleReferrer;
        QTest::newRow("refer points empty") << "refer="
                                            << "奖励分不能为空！" << fields::kReferPoints;
        QTest::newRow("walk-in points -2") << "walkin=-2"
                                           << "奖励分不能小于零！" << fields::kWalkInPoints;
    }
    void cardChecks()
    {
        QFETCH(QString, change);
        QFETCH(QString, message);
        QFETCH(QString, field);
        CardPage p = validCardPage();
        // SkipEmptyParts lets the empty "valid" change leave the page untouched.
        for (const QString& part : change.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
            const QString key = part.section(QLatin1Char('='), 0, 0);
            // section(...,1) keeps everything after the first '=', so "ic=" gives an empty value
            // and a value may itself hold '='.
            const QString value = part.section(QLatin1Char('='), 1);
            // The comma operator makes a single "ic" part both switch IC on and set the typed
            // password.
            if (key == QLatin1String("ic")) p.icOn = true, p.password = value;
            if (key == QLatin1String("stored")) p.storedPassword = value;
            if (key == QLatin1String("amount")) p.singleAmount = value;
            if (key == QLatin1String("referrer")) p.singleReferrerPoints = value;
            if (key == QLatin1String("refer")) p.referPoints = value;
            if (key == QLatin1String("walkin")) p.walkInPoints = value;
        }
        const auto refusal = CheckCardPage(p);
        // No refusal maps to empty strings, matching the rows that expect none.
        QCOMPARE(refusal ? refusal->message : QString(), message);
        QCOMPARE(refusal ? refusal->field : QString(), field);
    }

    // The ratio must parse to a positive number only while its switch is on. When it is off, even
    // an empty ratio passes.
    void otherChecks_data()
    {
        QTest::addColumn<bool>("ratioOn");
        QTest::addColumn<QString>("ratio");
        QTest::addColumn<QString>("message");
        QTest::newRow("1.2") << true << "1.2"
                             << "";
        QTest::newRow("empty") << true << ""
                               << "折对比例不能为空！";
        QTest::newRow("0") << true << "0"
                           << "折对比例不能为零！";
        QTest::newRow("0.0") << true << "0.0"
                             << "折对比例不能为零！";
        QTest::newRow("-1") << true << "-1"
                            << "折对比例不能为零！";
        QTest::newRow("not a number") << true << "1-2"
                                      << "折对比例不能为零！";
        QTest::newRow("off: not checked") << false << ""
                                          << "";
    }
    void otherChecks()
    {
        QFETCH(bool, ratioOn);
        QFETCH(QString, ratio);
        QFETCH(QString, message);
        OtherPage p;
        // flags is keyed by number, and entry 16 is the switch that makes CheckOtherPage look at
        // ratio.
        p.flags.insert(16, ratioOn);
        p.ratio = ratio;
        const auto refusal = CheckOtherPage(p);
        QCOMPARE(refusal ? refusal->message : QString(), message);
    }

    // CheckOtherPage reports its refusals in a fixed order. Each step clears the current refusal
    // to expose the next. Flags 12 and 13 together conflict first. With 12 off, 13 still needs a
    // rounding position. Once that is set, turning displayOn on reaches the port check.
    void otherChecksOrder()
    {
        OtherPage p;
        p.flags.insert(12, true);
        p.flags.insert(13, true);
        QCOMPARE(CheckOtherPage(p)->message, QStringLiteral("应收金额取整和应收金额四舍五入只能取一个"));
        p.flags.insert(12, false);
        QCOMPARE(CheckOtherPage(p)->message, QStringLiteral("四舍五入位数不能为空！"));
        p.roundingPosition = QStringLiteral("个位");
        p.displayOn = true;
        QCOMPARE(CheckOtherPage(p)->message, QStringLiteral("客显的使用端口不能为空！"));
    }

    // When on, copies must be at least 2. An empty value has its own message, "-" counts as below
    // 2, and turning printing off skips the check.
    void receiptChecks_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("copies");
        QTest::addColumn<QString>("message");
        QTest::newRow("2") << true << "2"
                           << "";
        QTest::newRow("1") << true << "1"
                           << "打印份数至少为2";
        QTest::newRow("empty") << true << ""
                               << "打印份数不能为空";
        QTest::newRow("not a number") << true << "-"
                                      << "打印份数至少为2";
        QTest::newRow("off, 1") << false << "1"
                                << "";
    }
    void receiptChecks()
    {
        QFETCH(bool, on);
        QFETCH(QString, copies);
        QFETCH(QString, message);
        // The braces fill the receipt page in field order: switch first, then copies.
        const auto refusal = CheckReceiptPage({on, copies});
        QCOMPARE(refusal ? refusal->message : QString(), message);
    }

    // The IC switch is one SQL text: a delete of sn 1 and 2 followed by inserts. The typed
    // password never appears raw, only scrambled with kCardPasswordKey and then SQL-quoted.
    // Switched off with no password, the sn 2 row ends with an empty value.
    void cardSwitchIsOneText()
    {
        const QString on = CardSwitchSql(true, QStringLiteral("12'34"));
        QVERIFY(
            on.startsWith(QStringLiteral("delete from s_system_param where sn=1 or sn=2;insert into s_system_param")));
        QVERIFY(!on.contains(QStringLiteral("12'34")));
        QVERIFY(
            on.contains(common::QuoteSql(common::ScrambleString(QStringLiteral("12'34"), common::kCardPasswordKey))));
        QVERIFY(CardSwitchSql(false, QString()).endsWith(QStringLiteral("values (2,'','启用IC卡管理')")));
    }

    void paramCallQuotesValues()
    {
        // The value's quote is doubled, and the id is followed by its caption, here 37 with 单位名称.
        QCOMPARE(ParamCallSql(QStringLiteral("a'b"), 37), QStringLiteral("exec p_system_param 'a''b',37,'单位名称'"));
        // Amounts go in canonical form.
        CardPage p = validCardPage();
        // " 100.50 " is trimmed and normalised to "100.5" before being stored under id 5.
        p.singleAmount = QStringLiteral(" 100.50 ");
        QVERIFY(CardPageStatements(p).contains(ParamCallSql(QStringLiteral("100.5"), 5)));
    }

    // The vocabulary has 82 unique names from 消费结帐 to 取消指纹验证, and it leaves out group captions
    // such as "会  员  卡". Every page caption before kNoPermissionPage must also be a permission
    // name, which is what lets page grants match pages.
    void permissionVocabulary()
    {
        const QStringList names = PermissionNames();
        QCOMPARE(names.size(), 82);
        QCOMPARE(names.first(), QStringLiteral("消费结帐"));
        QCOMPARE(names.last(), QStringLiteral("取消指纹验证"));
        QVERIFY(!names.contains(QStringLiteral("会  员  卡")));
        QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), names.size());
        for (const QString& page : SettingsPageCaptions().mid(0, kNoPermissionPage))
            QVERIFY2(names.contains(page), qPrintable(page));
    }

    // Each group must yield only its leaves. The 23 for 会员管理 includes the leaves of its nested
    // group, and the 8 settings pages match the eight admin captions above.
    void groupTickStoresLeaves_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<int>("leaves");
        QTest::addColumn<QString>("first");
        QTest::newRow("card group") << "会  员  卡" << 17 << "增加";
        QTest::newRow("member group with a nested group") << "会员管理" << 23 << "会员档案";
        QTest::newRow("settings pages") << "系统参数设置" << 8 << "商品项目设置";
    }
    void groupTickStoresLeaves()
    {
        QFETCH(QString, group);
        QFETCH(int, leaves);
        QFETCH(QString, first);
        QTreeWidget tree;
        FillPermissionTree(&tree);
        // MatchRecursive reaches nested groups. Exactly one hit is expected, so group captions
        // must not repeat in the tree.
        const auto items = tree.findItems(group, Qt::MatchExactly | Qt::MatchRecursive);
        QCOMPARE(items.size(), 1);
        // The test relies on a tick set on the group item reaching all its leaves.
        items.first()->setCheckState(0, Qt::Checked);
        const QStringList ticked = TickedPermissions(&tree);
        QCOMPARE(ticked.size(), leaves);
        QCOMPARE(ticked.first(), first);
        QVERIFY(!ticked.contains(group));
        // The rewrite deletes the operator's rows and then inserts the ticked names, with the
        // operator code quote-doubled, and never writes the group caption as a value.
        const QString sql = PermissionRewriteSql(QStringLiteral("o'1"), ticked);
        QVERIFY(sql.startsWith(
            QStringLiteral("delete from s_czy_qx where bh='o''1';insert into s_czy_qx (bh,mch) values ('o''1',")));
        QVERIFY(!sql.contains(QLatin1String("'") + group + QLatin1String("'")));
    }

    // The rows use mode 1 for adding and 2 for editing. Adding with nothing or only blanks falls
    // back to the default digest. A typed password is trimmed before hashing. Editing with nothing
    // typed returns no digest, shown as "keep".
    void staffPassword_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("digest");  // "keep" for none
        const QString def = common::PasswordDigest(QStringLiteral("730264"));
        QTest::newRow("add, nothing typed: the default") << 1 << "" << def;
        QTest::newRow("add, blanks: the default") << 1 << "  " << def;
        QTest::newRow("add, typed") << 1 << " 12 " << common::PasswordDigest(QStringLiteral("12"));
        QTest::newRow("edit, nothing typed: keep") << 2 << ""
                                                   << "keep";
        QTest::newRow("edit, typed") << 2 << "99" << common::PasswordDigest(QStringLiteral("99"));
    }
    void staffPassword()
    {
        QFETCH(int, mode);
        QFETCH(QString, typed);
        QFETCH(QString, digest);
        // An empty stored setting is passed, and the add rows expect exactly def back from it.
        const auto got = StaffPasswordDigest(mode, typed, DefaultPasswordDigest(QString()));
        QCOMPARE(got.value_or(QStringLiteral("keep")), digest);
    }

    // A stored digest is passed through unchanged, while the plain default text is turned into its
    // digest.
    void defaultPasswordSetting()
    {
        const QString other = common::PasswordDigest(QStringLiteral("111111"));
        QCOMPARE(DefaultPasswordDigest(other), other);
        QCOMPARE(DefaultPasswordDigest(QStringLiteral("730264")), common::PasswordDigest(QStringLiteral("730264")));
    }

    void searchNeverListsAdmin()
    {
        // The search term is quote-doubled inside a LIKE pattern with % on both sides.
        QVERIFY(StaffSearchSql(QStringLiteral("a'")).contains(QStringLiteral("'%a''%'")));
        // Every search ends by excluding the admin account.
        QVERIFY(StaffSearchSql(QStringLiteral("x")).endsWith(QStringLiteral("and bh<>'admin'")));
    }

    // State -1 reports a socket error with the error text. State 1 with error 0 is the only
    // logged-in case. State 1 with any other error is a login failure, 2 is offline, and unknown
    // states give no text.
    void smsLoginStates_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("inUse");
        QTest::newRow("socket error") << -1 << 5 << "socket错误: 连接被拒绝" << false;
        QTest::newRow("logged in") << 1 << 0 << "登录成功!" << true;
        QTest::newRow("refused") << 1 << 3 << "登录失败: 连接被拒绝" << false;
        QTest::newRow("offline") << 2 << 0 << "已离线" << false;
        QTest::newRow("unknown state") << 7 << 0 << "" << false;
    }
    void smsLoginStates()
    {
        QFETCH(int, state);
        QFETCH(int, error);
        QFETCH(QString, text);
        QFETCH(bool, inUse);
        QCOMPARE(SmsLoginStateText(state, error, QStringLiteral("连接被拒绝")), text);
        QCOMPARE(SmsLoggedIn(state, error), inUse);
    }

    // Status 0 gives two lines, the serial and the message id (9000000000 needs the 64-bit
    // argument). Any other status gives one failure line with the reason. A reply with a blank
    // extension code gives one line; a non-blank one adds an extension line.
    void smsSubmitAndReply()
    {
        QCOMPARE(SmsSubmitTexts(0, QStringLiteral("ok"), 12, 9000000000ULL),
                 (QStringList{QStringLiteral("序号为：12 的短信已提交至神州快信服务器: ok"),
                              QStringLiteral("生成的MSGID：9000000000")}));
        QCOMPARE(SmsSubmitTexts(4, QStringLiteral("超时"), 12, 0),
                 QStringList{QStringLiteral("短信未能提交给神州快信服务器: 超时")});
        QCOMPARE(SmsReplyTexts(QStringLiteral("1380"), QStringLiteral("好"), QStringLiteral(" ")),
                 QStringList{QStringLiteral("收到 1380 的回复:好")});
        QCOMPARE(SmsReplyTexts(QStringLiteral("1380"), QStringLiteral("好"), QStringLiteral("01")).last(),
                 QStringLiteral("目的特服扩展码为：01"));
    }

    void wholeTreeTickedAndUnticked()
    {
        QTreeWidget tree;
        FillPermissionTree(&tree);
        SetAllPermissions(&tree, true);
        // Ticking everything returns the leaves in vocabulary order, so the list equals
        // PermissionNames() exactly.
        QCOMPARE(TickedPermissions(&tree), PermissionNames());
        SetAllPermissions(&tree, false);
        QVERIFY(TickedPermissions(&tree).isEmpty());
        // Unknown names are ignored, so only 增加 ends up ticked.
        TickPermissions(&tree, {QStringLiteral("增加"), QStringLiteral("不存在")});
        QCOMPARE(TickedPermissions(&tree), QStringList{QStringLiteral("增加")});
    }

    void footerLinesKeyedByBranch()
    {
        const PrintLine old{QStringLiteral("谢谢"), QStringLiteral("001")};
        // With an old line, the statement is an update keyed by the old text, flag 0 and the old
        // branch, with the new text quote-doubled.
        const auto sql = PrintLineSql(true, {QStringLiteral("it's"), QStringLiteral("002")}, old);
        QCOMPARE(*sql,
                 QStringLiteral(
                     "update s_print_title set mch='it''s',gsbh='002' where mch='谢谢' and flag=0 and gsbh='001'"));
        // Without an old line, passing false inserts with flag 1 and an empty branch, even though
        // "x" was given.
        QCOMPARE(*PrintLineSql(false, {QStringLiteral("欢迎"), QStringLiteral("x")}, std::nullopt),
                 QStringLiteral("insert into s_print_title (mch,flag,gsbh) values ('欢迎',1,'')"));
        // Blank text yields no statement, and so does a non-numeric column value such as "2-1".
        QVERIFY(!PrintLineSql(false, {QStringLiteral(" "), QString()}, std::nullopt));
        QVERIFY(!PrintColumnSql(QStringLiteral("sl"), QStringLiteral("2-1"), true));
        // "03" is written as the number 3, false gives flag=0, and the key is quote-doubled.
        QCOMPARE(*PrintTailSql(QStringLiteral("d'h"), QStringLiteral("03"), false),
                 QStringLiteral("update s_print_eof set xh=3,flag=0 where zd='d''h'"));
    }
};

// QTEST_MAIN builds main to run every private slot. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp.
QTEST_MAIN(TestSettingsRules)
#include "test_settingsrules.moc"
