// The main window against a real server: which entries each operator gets, the shortcut strip
// and picture buttons following them, the hot keys, the titles, the window registry and the end
// of the session.
#include <QtTest>

#include <QAction>
#include <QApplication>
#include <QCborArray>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "client/core/datamodule.h"
#include "client/core/localkeys.h"
#include "client/core/localsettings.h"
#include "client/core/mainhooks.h"
#include "client/core/mainicons.h"
#include "client/core/mainmenu.h"
#include "client/core/mainwindow.h"
#include "client/core/sysinfo.h"
#include "client/core/windowregistry.h"
#include "common/dialogs.h"
#include "common/remoteconnection.h"
#include "common/version.h"
#include "tests/support/serverfixture.h"

using common::DialogRecorder;
using common::RemoteConnection;

namespace {

// The member cards caption, spaced exactly as the menu caption. A rights row must match it
// character for character.
const QString kCard = QStringLiteral("会  员  卡");

// Entries every operator other than admin has (without "增加").
QStringList fixedSet()
{
    return {QStringLiteral("修改密码"),       QStringLiteral("退出系统"),     QStringLiteral("系统设置"),
            QStringLiteral("员工重要节日表"), QStringLiteral("进销存汇总表"), QStringLiteral("进销存明细表"),
            QStringLiteral("下载文件"),       QStringLiteral("提成表")};
}

// Captions of every menu entry, in table order. Admin is expected to get all of them.
QStringList allEntries()
{
    QStringList all;
    for (const client::MenuEntry& e : client::MainMenuEntries()) all << e.caption;
    return all;
}

// EnabledEntries and enabledEntries() return sets, so expected lists are turned into sets for
// order-free comparison.
QSet<QString> toSet(const QStringList& list)
{
    return QSet<QString>(list.begin(), list.end());
}

// The windows opened so far, by registry name.
QStringList g_opened;

// A stand-in window for `name` that records its opening and closes at once.
void registerStandIn(const QString& name)
{
    // Each opening appends the name to g_opened. The dialog rejects itself from a zero-delay
    // timer, so it is rejected as soon as events are processed, whether it is run modally or
    // shown. No test waits on it.
    client::RegisterWindow(name, [name](QWidget* parent) {
        g_opened << name;
        auto* dialog = new QDialog(parent);
        QTimer::singleShot(0, dialog, &QDialog::reject);
        return dialog;
    });
}

}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    // The settings variable points at a temporary directory before the server starts or any window
    // is opened. The directory is removed with m_settings.
    void initTestCase()
    {
        QVERIFY(m_settings.isValid());
        qputenv("VMHYGL_SETTINGS_DIR", m_settings.path().toUtf8());
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
        m_admin = m_server.connect();
        QVERIFY(m_admin);
        // Operators c0 to c4, all non-admin at branch 001. Their rights rows below make c0 have
        // none, c1 have 增加 and 短信服务, c2 have only rows matching no caption exactly, c3 a cashier's
        // set, and c4 only 上传文件.
        QVERIFY(
            sql("insert into s_czy (bh, mch, gsbh, flag, mm) values "
                "('c0', '无权限', '001', 1, ''), ('c1', '可发卡', '001', 1, ''), ('c2', '怪权限', '001', 1, ''),"
                " ('c3', '收银员', '001', 1, ''), ('c4', '上传员', '001', 1, '')"));
        QVERIFY(
            sql("insert into s_czy_qx (bh, mch) values ('c1', '增加'), ('c1', '短信服务'), ('c2', '不存在的功能'), "
                "('c2', ' 消费结帐'),"
                " ('c3', '消费结帐'), ('c3', '充值明细表'), ('c3', '售卡提成表'), ('c3', '会  员  卡'),"
                " ('c3', '增加'), ('c3', '快速通道'), ('c4', '上传文件')"));
        // Every menu entry and the three windows opened outside the menu get recording windows.
        // This lets each test read what opened from g_opened.
        for (const QString& name : allEntries()) registerStandIn(name);
        registerStandIn(QString::fromUtf8(client::windownames::kBackup));
        registerStandIn(QString::fromUtf8(client::windownames::kSmsSettings));
        registerStandIn(QString::fromUtf8(client::windownames::kStartupReminder));
    }

    // Each test starts with no windows recorded and an empty sn=37 value, which titles depends on
    // for its default title.
    void init()
    {
        g_opened.clear();
        QVERIFY(sql("update s_system_param set paramvalue='' where sn=37"));
    }

    // --- The permission rules alone

    void enabledEntries_data()
    {
        QTest::addColumn<bool>("admin");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("admin, no rows") << true << QStringList{} << allEntries();
        QTest::newRow("no rows: the fixed set without the member cards") << false << QStringList{} << fixedSet();
        QTest::newRow("增加 gives the member cards")
            << false << QStringList{QStringLiteral("增加")} << fixedSet() + QStringList{kCard};
        QTest::newRow("a row matching no caption changes nothing")
            << false << QStringList{QStringLiteral("任意打折"), QStringLiteral("不存在的功能")} << fixedSet();
        QTest::newRow("the caption is trimmed, the row is not")
            << false << QStringList{QStringLiteral(" 消费结帐"), QStringLiteral("消费结帐 ")} << fixedSet();
        QTest::newRow("the member cards' own caption without 增加") << false << QStringList{kCard} << fixedSet();
        QTest::newRow("menu captions, sub-menu entries included")
            << false
            << QStringList{QStringLiteral("充值明细表"), QStringLiteral("售卡提成表"), QStringLiteral("采购收货明细表"),
                           QStringLiteral("消费结帐")}
            << fixedSet() + QStringList{QStringLiteral("充值明细表"), QStringLiteral("售卡提成表"),
                                        QStringLiteral("采购收货明细表"), QStringLiteral("消费结帐")};
    }
    // Checks the permission rule alone, with no window or server.
    void enabledEntries()
    {
        QFETCH(bool, admin);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, expected);
        QCOMPARE(client::EnabledEntries(admin, rows), toSet(expected));
    }

    void tablesAreConsistent()
    {
        // Captions are unique, so an entry is found by its caption.
        QCOMPARE(toSet(allEntries()).size(), allEntries().size());
        // Every strip caption and fixed caption must name a real menu entry. Otherwise the strip
        // lookup and the fixed set would refer to nothing.
        for (const QString& caption : client::ShortcutStripCaptions())
            QVERIFY2(client::FindMenuEntry(caption), qPrintable(caption));
        for (const QString& caption : client::FixedEntries())
            QVERIFY2(client::FindMenuEntry(caption), qPrintable(caption));
        QCOMPARE(client::MainMenus(),
                 (QStringList{QStringLiteral("前台管理"), QStringLiteral("会员管理"), QStringLiteral("报表管理"),
                              QStringLiteral("进销存管理"), QStringLiteral("系统管理")}));
    }

    // Each picture is drawn white on a 48-pixel black tile. Pixels with gray above 200 count as
    // drawing, and must number more than 20 and fewer than half of 48 × 48 = 2304, so under 1152.
    void picturesDrawSomething()
    {
        for (const QString& name : client::PictureNames()) {
            const QImage image = client::TilePicture(name, QColor(Qt::black), 48).toImage();
            // The white drawing covers part of the black tile, not all of it.
            int white = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) white += qGray(image.pixel(x, y)) > 200 ? 1 : 0;
            QVERIFY2(white > 20 && white < image.width() * image.height() / 2, qPrintable(name));
        }
    }

    // --- The window

    void windowFollowsPermissions_data()
    {
        // c3's expected set includes the member cards because of its 增加 row. Its own 会  员  卡 row
        // alone would not give them.
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("admin") << "admin" << allEntries();
        QTest::newRow("no rows") << "c0" << fixedSet();
        QTest::newRow("增加") << "c1" << fixedSet() + QStringList{kCard};
        QTest::newRow("rows matching no caption") << "c2" << fixedSet();
        QTest::newRow("a cashier") << "c3"
                                   << fixedSet() +
                                          QStringList{kCard, QStringLiteral("消费结帐"), QStringLiteral("充值明细表"),
                                                      QStringLiteral("售卡提成表"), QStringLiteral("快速通道")};
    }
    // Checks the window against each operator's rights: the enabled entries, the shortcut strip,
    // the picture buttons, the operator label and the starting section.
    void windowFollowsPermissions()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, expected);
        DialogRecorder dialogs;
        auto window = openWindow(code);
        QCOMPARE(window->enabledEntries(), toSet(expected));
        // The strip mirrors the menu.
        for (const QString& caption : client::ShortcutStripCaptions()) {
            // Strip labels are found by the entry's name plus "_Label". Each must be enabled
            // exactly when its caption is in the expected set.
            auto* label = window->findChild<QLabel*>(client::FindMenuEntry(caption)->name + QStringLiteral("_Label"));
            QVERIFY2(label, qPrintable(caption));
            QCOMPARE(label->text(), caption);
            QCOMPARE(label->isEnabled(), expected.contains(caption));
        }
        // The picture buttons follow their entries; data backup is there for everybody.
        const QList<QPair<QString, QString>> pictures{{QStringLiteral("xfjzh_Image"), QStringLiteral("消费结帐")},
                                                      {QStringLiteral("xfjzh_td_Image"), QStringLiteral("快速通道")},
                                                      {QStringLiteral("card_gl_Image"), kCard},
                                                      {QStringLiteral("xgmm_Image"), QStringLiteral("修改密码")},
                                                      {QStringLiteral("cgsh_Image"), QStringLiteral("采购收货")}};
        // 采购收货 is in no expected set here except admin's, so cgsh_Image must be disabled for every
        // other operator.
        for (const auto& [name, caption] : pictures) {
            auto* button = window->findChild<QToolButton*>(name);
            QVERIFY2(button, qPrintable(name));
            QCOMPARE(button->isEnabled(), expected.contains(caption));
        }
        QVERIFY(window->findChild<QToolButton*>(QStringLiteral("back_Image"))->isEnabled());
        // The name shown is the one openWindow read from s_czy into Sysinfo().
        QCOMPARE(window->findChild<QLabel*>(QStringLiteral("czy_Label"))->text(),
                 QStringLiteral("操作员：") + client::Sysinfo().czymch);
        QCOMPARE(window->currentSection(), QStringLiteral("qtgl"));
        QVERIFY(dialogs.requests().isEmpty());
    }

    // Each hot key opens its entry only when the operator has that entry enabled. For example,
    // Delete needs 增加, so c0 gets nothing and c1 gets the member cards.
    void hotKeys_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("opens");  // empty: nothing
        QTest::newRow("admin Insert") << "admin" << int(Qt::Key_Insert) << "会员档案";
        QTest::newRow("admin Delete") << "admin" << int(Qt::Key_Delete) << kCard;
        QTest::newRow("admin PageDown") << "admin" << int(Qt::Key_PageDown) << "消费结帐";
        QTest::newRow("admin PageUp") << "admin" << int(Qt::Key_PageUp) << "快速通道";
        QTest::newRow("admin Home") << "admin" << int(Qt::Key_Home) << "兑换礼品";
        QTest::newRow("admin End") << "admin" << int(Qt::Key_End) << "交班管理";
        QTest::newRow("Delete without 增加") << "c0" << int(Qt::Key_Delete) << "";
        QTest::newRow("Delete with 增加") << "c1" << int(Qt::Key_Delete) << kCard;
        QTest::newRow("PageDown, no right") << "c0" << int(Qt::Key_PageDown) << "";
        QTest::newRow("PageDown, right") << "c3" << int(Qt::Key_PageDown) << "消费结帐";
        QTest::newRow("Home, no right") << "c3" << int(Qt::Key_Home) << "";
        QTest::newRow("End, no right") << "c3" << int(Qt::Key_End) << "";
        QTest::newRow("Insert, no right") << "c3" << int(Qt::Key_Insert) << "";
        QTest::newRow("other keys do nothing") << "admin" << int(Qt::Key_F5) << "";
    }
    void hotKeys()
    {
        QFETCH(QString, code);
        QFETCH(int, key);
        QFETCH(QString, opens);
        DialogRecorder dialogs;
        auto window = openWindow(code);
        // A control that would use the key itself gets it only after the window.
        auto* edit = new QLineEdit(QStringLiteral("abc"), window->centralWidget());
        edit->show();
        edit->setCursorPosition(1);
        QTest::keyClick(edit, Qt::Key(key));
        QCOMPARE(g_opened, opens.isEmpty() ? QStringList{} : QStringList{opens});
        // For every hot key, even when the operator lacks the right and nothing opens, the edit
        // keeps its text and cursor. So the window takes the key before the focused control. F5 is
        // not a hot key and is left unchecked.
        if (key != Qt::Key_F5) {
            QCOMPARE(edit->text(), QStringLiteral("abc"));
            QCOMPARE(edit->cursorPosition(), 1);
        }
        QVERIFY(dialogs.requests().isEmpty());
    }

    // Escape must ask the exit question with an OK/Cancel choice. Answering Cancel must leave the
    // window shown and not closing.
    void escapeAsksBeforeLeaving()
    {
        DialogRecorder dialogs;
        auto window = openWindow(QStringLiteral("c0"));
        // Queues a Cancel answer for the next question.
        dialogs.queueAnswer(false);
        QTest::keyClick(window->findChild<QToolButton*>(QStringLiteral("xgmm_Image")), Qt::Key_Escape);
        QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("确定要退出吗？")});
        QCOMPARE(dialogs.requests().at(0).caption, QStringLiteral("提示"));
        QCOMPARE(int(dialogs.requests().at(0).buttons), int(common::DialogButtons::OkCancel));
        QVERIFY(window->isVisible());
        QVERIFY(!window->closing());
    }

    // Empty or missing sn=37 values give the default title and product name. A shop name is used
    // in both.
    void titles_data()
    {
        QTest::addColumn<QString>("row37");  // "-": no row
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("product");
        QTest::newRow("empty") << ""
                               << "沃莫会员管理系统"
                               << "沃莫会员管理软件";
        QTest::newRow("no row") << "-"
                                << "沃莫会员管理系统"
                                << "沃莫会员管理软件";
        QTest::newRow("shop name") << "星光会所"
                                   << "沃莫-星光会所"
                                   << "沃莫-星光会所";
    }
    void titles()
    {
        QFETCH(QString, row37);
        QFETCH(QString, title);
        QFETCH(QString, product);
        DialogRecorder dialogs;
        // "-" deletes the sn=37 row so the missing-row case is tested. Any other value is written
        // into it.
        if (row37 == QLatin1String("-"))
            QVERIFY(sql("delete from s_system_param where sn=37"));
        else
            QVERIFY(sql(QStringLiteral("update s_system_param set paramvalue='%1' where sn=37").arg(row37)));
        auto window = openWindow(QStringLiteral("admin"));
        QCOMPARE(window->windowTitle(), title);
        QCOMPARE(window->findChild<QLabel*>(QStringLiteral("title_Label"))->text(), title);
        // The product label ends with the version text.
        QCOMPARE(window->findChild<QLabel*>(QStringLiteral("cp_Label"))->text(),
                 product + QString::fromLatin1(common::kVersionText));
        // Puts the deleted row back so init's update of sn=37 has a row to act on in later tests.
        if (row37 == QLatin1String("-"))
            QVERIFY(sql("insert into s_system_param (sn, paramvalue, remark) values (37, '', '单位名称')"));
        QVERIFY(dialogs.requests().isEmpty());
    }

    // c3 lacks the entries behind thsp_Image and b_spkc_Label, so clicking them must open nothing.
    // back_Image works for c0, who has no rights rows.
    void entriesOpenTheirWindows_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("widget");  // objectName of a picture button or strip label
        QTest::addColumn<QString>("opens");
        QTest::newRow("picture button") << "c3"
                                        << "xfjzh_Image"
                                        << "消费结帐";
        QTest::newRow("disabled picture button") << "c3"
                                                 << "thsp_Image"
                                                 << "";
        QTest::newRow("strip label") << "c3"
                                     << "b_chzh_Label"
                                     << "充值明细表";
        QTest::newRow("disabled strip label") << "c3"
                                              << "b_spkc_Label"
                                              << "";
        QTest::newRow("backup for everybody") << "c0"
                                              << "back_Image"
                                              << "数据备份";
    }
    void entriesOpenTheirWindows()
    {
        QFETCH(QString, code);
        QFETCH(QString, widget);
        QFETCH(QString, opens);
        DialogRecorder dialogs;
        auto window = openWindow(code);
        QWidget* target = window->findChild<QWidget*>(widget);
        QVERIFY(target);
        // Tool buttons are clicked directly. Labels take a mouse click, which the window must turn
        // into opening the entry.
        if (auto* button = qobject_cast<QToolButton*>(target))
            button->click();
        else
            QTest::mouseClick(target, Qt::LeftButton);
        QCOMPARE(g_opened, opens.isEmpty() ? QStringList{} : QStringList{opens});
        QVERIFY(dialogs.requests().isEmpty());
    }

    void menuItemOpensItsWindow()
    {
        DialogRecorder dialogs;
        auto window = openWindow(QStringLiteral("admin"));
        // entryAction gives the menu action for a caption. Triggering two in turn must open both,
        // in order.
        window->entryAction(QStringLiteral("商品提成表"))->trigger();
        window->entryAction(QStringLiteral("仓库盘点汇总表"))->trigger();
        QCOMPARE(g_opened, (QStringList{QStringLiteral("商品提成表"), QStringLiteral("仓库盘点汇总表")}));
    }

    void windowNotRegisteredSaysSo()
    {
        DialogRecorder dialogs;
        auto window = openWindow(QStringLiteral("admin"));
        // With its window unregistered, the entry stays enabled. Triggering it only shows the
        // message.
        client::UnregisterWindow(QStringLiteral("销售毛利表"));
        QVERIFY(window->entryAction(QStringLiteral("销售毛利表"))->isEnabled());
        window->entryAction(QStringLiteral("销售毛利表"))->trigger();
        QVERIFY(g_opened.isEmpty());
        QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("该功能尚未提供")});
        // Registering the window ends the message.
        registerStandIn(QStringLiteral("销售毛利表"));
        dialogs.clear();
        window->entryAction(QStringLiteral("销售毛利表"))->trigger();
        QCOMPARE(g_opened, QStringList{QStringLiteral("销售毛利表")});
        QVERIFY(dialogs.requests().isEmpty());
    }

    void uploadOnlyForAdmin_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("opened");
        QTest::newRow("admin") << "admin" << QStringList{} << QStringList{QStringLiteral("上传文件")};
        QTest::newRow("operator with the row") << "c4" << QStringList{QStringLiteral("你无权操作")} << QStringList{};
        QTest::newRow("operator without it") << "c0" << QStringList{} << QStringList{};
    }
    // Even with the 上传文件 row, c4 gets the refusal and nothing opens. c0, without the row, gets
    // neither a message nor a window.
    void uploadOnlyForAdmin()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, opened);
        DialogRecorder dialogs;
        auto window = openWindow(code);
        window->runEntry(QStringLiteral("上传文件"));
        QCOMPARE(dialogs.texts(), messages);
        QCOMPARE(g_opened, opened);
        // Downloading is for everybody.
        window->runEntry(QStringLiteral("下载文件"));
        QCOMPARE(g_opened, opened + QStringList{QStringLiteral("下载文件")});
    }

    void smsSettingsButton_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("loggedIn");  // dxfwqdl
        QTest::addColumn<QString>("server");    // dxfwqmch
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("opens");
        const QStringList notInUse{QStringLiteral("对不起，您的短信模块尚未开通，暂时无法使用！")};
        QTest::newRow("never logged in") << "admin"
                                         << ""
                                         << "sms.local" << notInUse << false;
        QTest::newRow("no server") << "admin"
                                   << "1"
                                   << "" << notInUse << false;
        QTest::newRow("admin") << "admin"
                               << "1"
                               << "sms.local" << QStringList{} << true;
        QTest::newRow("operator without 短信服务")
            << "c3"
            << "1"
            << "sms.local" << QStringList{QStringLiteral("你无权操作该模块")} << false;
        QTest::newRow("operator with 短信服务") << "c1"
                                                << "1"
                                                << "sms.local" << QStringList{} << true;
    }
    // Both local settings are written before the window opens. Rows with either one blank get the
    // not-in-use message, and operators without 短信服务 get the refusal. Only an opened SMS window
    // switches the section to xtgl.
    void smsSettingsButton()
    {
        QFETCH(QString, code);
        QFETCH(QString, loggedIn);
        QFETCH(QString, server);
        QFETCH(QStringList, messages);
        QFETCH(bool, opens);
        DialogRecorder dialogs;
        client::WriteLocal(QString::fromLatin1(client::localkeys::kDxfwqdl), loggedIn);
        client::WriteLocal(QString::fromLatin1(client::localkeys::kDxfwqmch), server);
        auto window = openWindow(code);
        window->findChild<QToolButton*>(QStringLiteral("dx_Button"))->click();
        QCOMPARE(dialogs.texts(), messages);
        QCOMPARE(g_opened, opens ? QStringList{QString::fromUtf8(client::windownames::kSmsSettings)} : QStringList{});
        QCOMPARE(window->currentSection(), opens ? QStringLiteral("xtgl") : QStringLiteral("qtgl"));
        // Both settings are cleared so later windows start without them.
        client::WriteLocal(QString::fromLatin1(client::localkeys::kDxfwqdl), QString());
        client::WriteLocal(QString::fromLatin1(client::localkeys::kDxfwqmch), QString());
    }

    void startupReminderOnFirstActivation_data()
    {
        QTest::addColumn<QString>("setting");  // rshtxbs
        QTest::addColumn<bool>("opens");
        QTest::newRow("True") << "True" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("other text") << "1" << false;
    }
    // Only the exact text "True" opens the reminder. The setting is written before the window is
    // built.
    void startupReminderOnFirstActivation()
    {
        QFETCH(QString, setting);
        QFETCH(bool, opens);
        DialogRecorder dialogs;
        client::WriteLocal(QString::fromLatin1(client::localkeys::kRshtxbs), setting);
        const QString reminder = QString::fromUtf8(client::windownames::kStartupReminder);
        auto window = openWindow(QStringLiteral("admin"));
        window->activateWindow();
        // Waits for the window to become active, then lets events run for 50 ms, so a reminder
        // opened after activation is already recorded.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTest::qWait(50);
        QCOMPARE(g_opened, opens ? QStringList{reminder} : QStringList{});
        // Once per run: activating the window again opens nothing more.
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTest::qWait(50);
        QCOMPARE(g_opened, opens ? QStringList{reminder} : QStringList{});
        client::WriteLocal(QString::fromLatin1(client::localkeys::kRshtxbs), QString());
    }

    // Checks that creation hooks run in order on the new window, that a hook that abandons shows
    // its message, and that the hooks after it still run.
    void creationHooksSeeTheWindow()
    {
        DialogRecorder dialogs;
        QStringList seen;
        client::AddCreationHook([&](client::Tfrm_main& window) { seen << window.objectName(); });
        client::AddCreationHook(
            [](client::Tfrm_main&) { common::AbandonWith(QStringLiteral("短信服务器登录失败: x")); });
        client::AddCreationHook([&](client::Tfrm_main&) { seen << QStringLiteral("after"); });
        auto window = openWindow(QStringLiteral("admin"));
        // The hooks capture seen by reference, so they are removed right after this window is
        // built, before seen goes out of scope and before any later window could run them.
        client::ClearCreationHooks();
        // The first hook sees objectName Tfrm_main. "after" shows the hooks after the abandoning
        // one still ran.
        QCOMPARE(seen, (QStringList{QStringLiteral("Tfrm_main"), QStringLiteral("after")}));
        QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("短信服务器登录失败: x")});
        QVERIFY(window->isVisible());
    }

    // A right click on the title picture asks the same exit question as Escape. Cancel keeps the
    // window.
    void rightClickOnTheTitleAsksToLeave()
    {
        DialogRecorder dialogs;
        auto window = openWindow(QStringLiteral("c0"));
        dialogs.queueAnswer(false);
        QTest::mouseClick(window->findChild<QWidget*>(QStringLiteral("title_Image")), Qt::RightButton);
        QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("确定要退出吗？")});
        QVERIFY(window->isVisible());
    }

    // The window is frameless, so maximize and restore go through its own methods.
    void titleBarButtons()
    {
        DialogRecorder dialogs;
        auto window = openWindow(QStringLiteral("admin"));
        QCOMPARE(window->size(), QSize(1060, 716));
        window->maximizeWindow();
        const QScreen* screen = window->screen();
        // Task bar height is the screen height minus the available height. For example, 1080 −
        // 1040 = 40, which leaves a 1040-pixel-high area.
        const int taskBar = screen->geometry().height() - screen->availableGeometry().height();
        // The whole screen but the task bar, or the least the window's layout needs when the
        // test screen is smaller than that.
        const QSize area(screen->geometry().width(), screen->geometry().height() - taskBar);
        QCOMPARE(window->geometry().topLeft(), screen->geometry().topLeft());
        QCOMPARE(window->geometry().size(), area.expandedTo(window->minimumSizeHint()));
        window->restoreWindow();
        QCOMPARE(window->size(), QSize(1060, 716));
        QVERIFY(window->windowFlags() & Qt::FramelessWindowHint);
    }

    // --- The end of the session

    void exitEndsTheSession_data()
    {
        // A value is first looked up as a tool button's objectName. Otherwise it is used as a menu
        // caption.
        QTest::addColumn<QString>("how");
        QTest::newRow("close button") << "gb_Button";
        QTest::newRow("exit button") << "tc_Button";
        QTest::newRow("menu entry") << "退出系统";
    }
    // Checks the full exit: Cancel keeps everything, then OK hides the window, raises closingFlag,
    // disconnects the data module's connection and deletes only c0's session row.
    void exitEndsTheSession()
    {
        QFETCH(QString, how);
        DialogRecorder dialogs;
        // Sessions of two operators are present, so the test can show that exit removes only the
        // current operator's row.
        QVERIFY(sql("delete from FuWQDLMX"));
        QVERIFY(sql(
            "insert into FuWQDLMX (YongHBM, YongHM, bzh) values ('c0', '无权限', 'HERE'), ('c1', '可发卡', 'THERE')"));
        int closingFlag = 0;
        auto window = openWindow(QStringLiteral("c0"), &closingFlag);
        // The connection is taken before exit so its state can still be checked after the session
        // ends.
        RemoteConnection* connection = client::Tfrom_DM::instance()->SocketCon();
        auto exit = [&] {
            if (auto* button = window->findChild<QToolButton*>(how))
                button->click();
            else
                window->entryAction(how)->trigger();
        };
        dialogs.queueAnswer(false);  // Cancel keeps the session
        exit();
        QVERIFY(window->isVisible());
        QCOMPARE(closingFlag, 0);
        QCOMPARE(count(QStringLiteral("FuWQDLMX where YongHBM='c0'")), 1);
        exit();  // OK
        QCOMPARE(dialogs.texts(), (QStringList{QStringLiteral("确定要退出吗？"), QStringLiteral("确定要退出吗？")}));
        QVERIFY(!window->isVisible());
        QCOMPARE(closingFlag, 1);
        QVERIFY(window->closing());
        QVERIFY(!connection->isConnected());
        // Only this operator's session row is gone.
        QCOMPARE(count(QStringLiteral("FuWQDLMX where YongHBM='c0'")), 0);
        QCOMPARE(count(QStringLiteral("FuWQDLMX where YongHBM='c1'")), 1);
        // Destroying the closed window must not ask anything more, so exactly the two exit
        // questions are recorded.
        window.reset();
        QCOMPARE(dialogs.requests().size(), 2);
    }

    // Drops the connection and data module that openWindow made for this test. Each window is
    // already gone with its test's unique_ptr.
    void cleanup()
    {
        m_connection.reset();
        m_dm.reset();
    }

private:
    // The main window of operator `code`, shown, on a connection of its own (ending the session
    // closes that connection).
    std::unique_ptr<client::Tfrm_main> openWindow(const QString& code, int* closingFlag = nullptr)
    {
        // Each window gets its own connection because ending a session closes it.
        m_connection = m_server.connect();
        m_dm = std::make_unique<client::Tfrom_DM>(m_connection.get());
        // Reads the operator's name through the admin connection. If the query fails, rows returns
        // a single "ERROR " line, which would become the name.
        QStringList name = rows(QStringLiteral("select mch from s_czy where bh='%1'").arg(code));
        // Sysinfo is set before the window is built, since the window shows the operator's name
        // (checked through czy_Label).
        client::Sysinfo() = {code, name.value(0), QStringLiteral("001")};
        // closingFlag may be null. exitEndsTheSession passes one to see it go from 0 to 1.
        auto window = std::make_unique<client::Tfrm_main>(closingFlag);
        window->show();
        return window;
    }

    // Runs a statement on the admin connection, never on a window's own connection.
    bool sql(const QString& text) { return m_admin->execute(QStringLiteral("my@sql@% ") + text); }
    // Decodes UTF-8 so the non-Latin literals reach the server intact.
    bool sql(const char* text) { return sql(QString::fromUtf8(text)); }

    // Returns the first column of each result row. Integers are written in decimal and other
    // values are taken as text. A failed query gives a single "ERROR " line with the connection's
    // last error.
    QStringList rows(const QString& text)
    {
        QCborMap r;
        if (!m_admin->open(QStringLiteral("my@sql@% ") + text, &r))
            return {QStringLiteral("ERROR ") + m_admin->lastError()};
        QStringList out;
        for (const QCborValue& row : r.value(QLatin1String("rows")).toArray()) {
            const QCborValue v = row.toArray().at(0);
            out << (v.isInteger() ? QString::number(v.toInteger()) : v.toString());
        }
        return out;
    }

    // For example, "FuWQDLMX where YongHBM='c0'" runs "select count(*) from FuWQDLMX where
    // YongHBM='c0'". An error line converts to 0.
    int count(const QString& tableAndCondition)
    {
        return rows(QStringLiteral("select count(*) from ") + tableAndCondition).value(0).toInt();
    }

    // Directory the settings variable points at. It is removed when the test object is destroyed.
    QTemporaryDir m_settings;
    testsupport::ServerFixture m_server;
    std::unique_ptr<RemoteConnection> m_admin;
    // The current window's connection, replaced by each openWindow call.
    std::unique_ptr<RemoteConnection> m_connection;
    // The data module over m_connection. Tfrom_DM::instance() gives the window's connection back
    // in exitEndsTheSession.
    std::unique_ptr<client::Tfrom_DM> m_dm;
};

// Windows are created, so a full application object is needed.
QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
