// No enabled control is silent: with the module's real window registrations, every main-menu
// entry, hot key, picture button and strip label, and every card-register button, either opens a
// window or says why it cannot ("该功能尚未提供" while its window is not registered). Also the
// list windows' grid print to a PDF file.
#include <QtTest>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

#include <map>
#include <memory>

#include "client/cards/cardwindows.h"
#include "client/cards/tform_card_gl.h"
#include "client/core/datagrid.h"
#include "client/core/gridactions.h"
#include "client/core/inputhelpers.h"
#include "client/core/mainmenu.h"
#include "client/core/mainwindow.h"
#include "client/core/printmodule.h"
#include "client/core/windowregistry.h"
#include "common/dataset.h"
#include "common/datasetmodel.h"
#include "common/dialogs.h"
#include "common/localsettings.h"
#include "tests/support/clientfixture.h"

namespace {

const QString kNotProvided = QString::fromUtf8(client::kNotProvided);

// Closes every modal window and popup menu that comes up while it lives, remembering what it
// saw, as an operator would close a window just to see that it opened.
class WindowCloser : public QObject {
public:
    WindowCloser()
    {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] { closeTopmost(); });
        m_timer.start();
    }
    QStringList seen() const { return m_seen; }
    void clear() { m_seen.clear(); }

private:
    void closeTopmost()
    {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            m_seen << QString::fromLatin1(popup->metaObject()->className());
            popup->close();
            return;
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        m_seen << (modal->objectName().isEmpty() ? QString::fromLatin1(modal->metaObject()->className())
                                                 : modal->objectName());
        // Past any question the window asks on closing.
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->QDialog::done(QDialog::Rejected);
        else
            modal->hide();
    }

    QTimer m_timer;
    QStringList m_seen;
};

}  // namespace

class TestControls : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_client.start(&error), qPrintable(error));
        const QString binary = qEnvironmentVariable("VMHYGL_TEST_BINARY_DIR");
        QVERIFY2(!binary.isEmpty(), "run through ctest");
        client::SetPrintModuleDir(QDir(binary).filePath("dll"));
        // The card register's services open their real dialogs.
        client::RegisterCardServiceWindows();
        QVERIFY(m_client.sql("insert into s_card_type (mch, zhl) values ('金卡', 0.9)"));
        QVERIFY(m_client.sql("insert into s_hy_ren (bh, mch, sjtel) values ('M1', '张三', '13800000001')"));
        QVERIFY(
            m_client.sql("insert into s_card (bh, xxbh, mch, type, state, qjflag, ye) values "
                         "('C1', 'M1', '张三', '金卡', '启用', 0, 0), ('C2', 'M1', '张三', '金卡', '启用', 0, 0)"));
        QVERIFY(m_client.sql("insert into s_czy (bh, mch, gsbh, flag, mm) values ('k1', '前台', '001', 1, '')"));
        QVERIFY(m_client.sql("insert into s_czy_qx (bh, mch) values ('k1', '会  员  卡'), ('k1', '增加')"));
    }

    void init() { QVERIFY(m_client.logIn(QStringLiteral("admin"))); }

    // Every enabled entry of the main window, reached by its menu item, its picture button, its
    // strip label or its hot key, opens its window or says it is not provided yet.
    void mainWindowHasNoSilentControl_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("admin") << "admin";
        QTest::newRow("front desk") << "k1";
    }
    void mainWindowHasNoSilentControl()
    {
        QFETCH(QString, code);
        QVERIFY(m_client.logIn(code));
        common::DialogRecorder dialogs;
        dialogs.setDefaultAnswer(false);  // stay in the program when asked
        client::Tfrm_main& window = mainWindow(code);
        WindowCloser closer;
        QStringList silent;
        QStringList walked;
        // Runs one control and checks what came of it: a window when one is registered for
        // `entry`, the not-provided message when none is, or some message of the entry's own.
        auto check = [&](const QString& what, const QString& entry, const std::function<void()>& press) {
            dialogs.clear();
            closer.clear();
            press();
            QTest::qWait(30);
            walked << what;
            const bool opened = !closer.seen().isEmpty();
            const bool said = !dialogs.texts().isEmpty();
            if (!opened && !said) silent << what;
            if (!entry.isEmpty() && client::HasWindow(entry) && !opened)
                silent << what + QStringLiteral(" (registered)");
            if (!entry.isEmpty() && !client::HasWindow(entry) && said && dialogs.lastText() != kNotProvided &&
                entry != QStringLiteral("退出系统") && entry != QStringLiteral("上传文件"))
                silent << what + QStringLiteral(": ") + dialogs.lastText();
        };
        for (const client::MenuEntry& entry : client::MainMenuEntries()) {
            QAction* action = window.entryAction(entry.caption);
            if (entry.heading || !action->isEnabled()) continue;
            check(QStringLiteral("menu ") + entry.caption, entry.caption, [&] { action->trigger(); });
        }
        for (QToolButton* button : window.findChildren<QToolButton*>()) {
            if (button->property("role").toString() != QLatin1String("picture") || !button->isEnabled()) continue;
            check(QStringLiteral("picture ") + button->objectName(), QString(), [&] { button->click(); });
        }
        for (const QString& caption : client::ShortcutStripCaptions()) {
            auto* label = window.findChild<QLabel*>(client::FindMenuEntry(caption)->name + QStringLiteral("_Label"));
            if (!label->isEnabled()) continue;
            check(QStringLiteral("strip ") + caption, caption, [&] { QTest::mouseClick(label, Qt::LeftButton); });
        }
        const QList<QPair<int, QString>> keys{
            {Qt::Key_PageUp, QStringLiteral("快速通道")}, {Qt::Key_PageDown, QStringLiteral("消费结帐")},
            {Qt::Key_Home, QStringLiteral("兑换礼品")},   {Qt::Key_End, QStringLiteral("交班管理")},
            {Qt::Key_Insert, QStringLiteral("会员档案")}, {Qt::Key_Delete, QStringLiteral("会  员  卡")}};
        for (const auto& [key, entry] : keys) {
            if (!window.entryAction(entry)->isEnabled()) continue;
            check(QStringLiteral("key ") + entry, entry, [&, key = key] {
                QTest::keyClick(window.findChild<QWidget*>(QStringLiteral("section_Stack")), Qt::Key(key));
            });
        }
        check(QStringLiteral("SMS settings"), QString(),
              [&] { window.findChild<QToolButton*>(QStringLiteral("dx_Button"))->click(); });
        QVERIFY2(silent.isEmpty(), qPrintable(silent.join(QLatin1Char('\n'))));
        QVERIFY(walked.size() > 10);
        // The report menu is grouped: it stays shorter than the screen.
        QVERIFY(window.findChild<QMenu*>(QStringLiteral("bbgl_Menu"))->actions().size() <= 16);
    }

    // A read-only field looks read-only, whenever it becomes so (the main window installs the
    // look for the whole program).
    void readOnlyFieldsLookReadOnly()
    {
        client::InstallReadOnlyLook();
        QWidget form;
        auto* field = new QLineEdit(&form);
        form.show();
        const QColor editable = field->palette().color(QPalette::Base);
        field->setReadOnly(true);
        QCOMPARE(field->palette().color(QPalette::Base), form.palette().color(QPalette::Window));
        QVERIFY(field->palette().color(QPalette::Base) != editable);
        field->setReadOnly(false);
        QCOMPARE(field->palette().color(QPalette::Base), editable);
    }

    // Every enabled button and menu item of the card register does something an operator sees.
    void cardRegisterHasNoSilentControl_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("admin") << "admin";
        QTest::newRow("front desk") << "k1";
    }
    void cardRegisterHasNoSilentControl()
    {
        QFETCH(QString, code);
        QVERIFY(m_client.logIn(code));
        common::DialogRecorder dialogs;
        dialogs.setDefaultAnswer(false);  // change no card
        client::TForm_card_gl reg;
        reg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&reg));
        auto* grid = reg.findChild<client::DataGrid*>(QStringLiteral("DBGridEh1"));
        QVERIFY(grid->dataSet()->recordCount() >= 1);
        WindowCloser closer;
        QStringList silent;
        const QStringList skip{QStringLiteral("tc_Button"), QStringLiteral("sz_Button"), QStringLiteral("sx_Button")};
        for (QPushButton* button : reg.findChildren<QPushButton*>()) {
            if (!button->isEnabled() || skip.contains(button->objectName())) continue;
            QList<QAction*> items;
            if (button->menu()) items = button->menu()->actions();
            if (items.isEmpty()) items << nullptr;
            for (QAction* item : items) {
                if (item && !item->isEnabled()) continue;
                grid->view()->setCurrentIndex(grid->model()->index(0, 0));
                dialogs.clear();
                closer.clear();
                if (item)
                    item->trigger();
                else
                    button->click();
                QTest::qWait(30);
                if (closer.seen().isEmpty() && dialogs.texts().isEmpty())
                    silent << button->text() + (item ? QStringLiteral(" / ") + item->text() : QString());
            }
        }
        QVERIFY2(silent.isEmpty(), qPrintable(silent.join(QLatin1Char('\n'))));
    }

    // "打印" (Ctrl+P) previews the list through the grid print module; the same rows print to a
    // file; "导出" (Ctrl+C) exports or says it cannot yet.
    void listWindowsPrintTheirGrid()
    {
        common::DialogRecorder dialogs;
        client::TForm_card_gl reg;
        reg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&reg));
        auto* grid = reg.findChild<client::DataGrid*>(QStringLiteral("DBGridEh1"));
        {
            WindowCloser closer;
            QTest::keyClick(grid->view(), Qt::Key_P, Qt::ControlModifier);
            QTest::qWait(30);
            QCOMPARE(closer.seen(), QStringList{QStringLiteral("Tyechxdyylform")});
            closer.clear();
            QTest::keyClick(grid->view(), Qt::Key_C, Qt::ControlModifier);
            QTest::qWait(30);
            QVERIFY(!closer.seen().isEmpty() || dialogs.lastText() == kNotProvided);
        }
        QTemporaryDir out;
        const QString pdf = out.filePath(QStringLiteral("cards.pdf"));
        common::OpenSettingsKey(QString::fromLatin1(common::kKeyTarnwell))->setValue(QStringLiteral("dyprinter"), pdf);
        dialogs.clear();
        client::PrintGridRows(&reg, grid, reg.windowTitle(), client::GridOutput::Print);
        QVERIFY2(dialogs.texts().isEmpty(), qPrintable(dialogs.texts().join('\n')));
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(60000));
        const QString printed = QString::fromUtf8(text.readAllStandardOutput());
        // The title, the column captions and both cards' rows (a wide list is fitted to the page).
        QVERIFY2(printed.contains(QStringLiteral("会员卡号")) && printed.count(QStringLiteral("张三")) == 2, qPrintable(printed));
        common::OpenSettingsKey(QString::fromLatin1(common::kKeyTarnwell))->remove(QStringLiteral("dyprinter"));
    }

private:
    // The main window of an operator, shown once and kept: closing it ends the session and the
    // program, as it does for the operator.
    client::Tfrm_main& mainWindow(const QString& code)
    {
        std::unique_ptr<client::Tfrm_main>& window = m_main[code];
        if (!window) {
            window = std::make_unique<client::Tfrm_main>(nullptr);
            window->show();
        }
        return *window;
    }

    testsupport::ClientFixture m_client;
    std::map<QString, std::unique_ptr<client::Tfrm_main>> m_main;  // goes before the connections
};

QTEST_MAIN(TestControls)
#include "test_controls.moc"
