/*
 * Builds the service window: two status boxes, the session grid with its context menu, the system
 * menu, a status bar showing the port, and a tray icon. Commands go to ServiceController. The
 * window redraws from its sessionsChanged and stateChanged signals, and also calls showState
 * directly after its own start and stop. Closing only hides the window; quit() ends the
 * application through a queued exit. The tray menu and Ctrl+Alt+V open a SocketServerWindow, which
 * is created once and then kept.
 */
#include "server/servicewindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "common/dialogs.h"
#include "common/version.h"
#include "server/backupwindow.h"
#include "server/servicecontroller.h"
#include "server/socketserverwindow.h"

namespace server {
namespace {

QIcon iconFile(const QString& folder, const QString& name)
{
    // Icons are loaded from img/ in the program folder; a missing file gives a null icon, which
    // updateTray replaces.
    return QIcon(folder + QStringLiteral("/img/") + name);
}

}  // namespace

Tmainfrm::Tmainfrm(ServiceController* controller, ConnectionRegistry* registry, QWidget* parent)
    : QMainWindow(parent), m_controller(controller), m_registry(registry)
{
    setObjectName(QStringLiteral("Tmainfrm"));
    setWindowTitle(QStringLiteral("沃莫会员管理服务器V") + QString::fromLatin1(common::kVersionText));

    auto* stateBox = new QGroupBox(QStringLiteral("服务状态"), this);
    m_state = new QLabel(stateBox);
    m_state->setObjectName(QStringLiteral("zht_Label"));
    auto* stateRow = new QHBoxLayout(stateBox);
    stateRow->addWidget(new QLabel(QStringLiteral("当前状态:"), stateBox));
    stateRow->addWidget(m_state, 1);
    auto* countBox = new QGroupBox(QStringLiteral("客户端连接数"), this);
    m_count = new QLabel(QStringLiteral("0"), countBox);
    m_count->setObjectName(QStringLiteral("ljs_Label"));
    auto* countRow = new QHBoxLayout(countBox);
    countRow->addWidget(new QLabel(QStringLiteral("己连接用户数："), countBox));
    countRow->addWidget(m_count, 1);

    m_grid = new QTableWidget(0, 4, this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    // The columns follow SessionRow's order; column 2 holds the operator code that
    // deleteSelectedSession reads.
    m_grid->setHorizontalHeaderLabels({QStringLiteral("登录时间"), QStringLiteral("IP地址"), QStringLiteral("用户编号"), QStringLiteral("用户名")});
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->verticalHeader()->hide();
    m_grid->setColumnWidth(0, 140);
    m_grid->setColumnWidth(1, 110);
    // With ActionsContextMenu, a right-click shows the grid's own actions, Refresh and Delete.
    m_grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* refresh = new QAction(QStringLiteral("刷新"), m_grid);
    auto* remove = new QAction(QStringLiteral("删除"), m_grid);
    m_grid->addAction(refresh);
    m_grid->addAction(remove);
    connect(refresh, &QAction::triggered, this, &Tmainfrm::refreshSessions);
    connect(remove, &QAction::triggered, this, &Tmainfrm::deleteSelectedSession);

    auto* central = new QWidget(this);
    auto* top = new QHBoxLayout;
    top->addWidget(stateBox);
    top->addWidget(countBox);
    auto* layout = new QVBoxLayout(central);
    layout->addLayout(top);
    layout->addWidget(m_grid);
    setCentralWidget(central);

    auto* menu = menuBar()->addMenu(QStringLiteral("系统"));
    // Caption and slot pairs; the list order is the menu order.
    const QList<std::pair<QString, void (Tmainfrm::*)()>> entries{
        {QStringLiteral("启动服务"), &Tmainfrm::startService}, {QStringLiteral("停止服务"), &Tmainfrm::stopService},
        {QStringLiteral("数据备份"), &Tmainfrm::backupDialog},  {QStringLiteral("数据恢复"), &Tmainfrm::restoreDialog},
        {QStringLiteral("分离数据"), &Tmainfrm::detachData},    {QStringLiteral("软件帮助"), &Tmainfrm::showHelp},
    };
    for (const auto& [caption, slot] : entries) connect(menu->addAction(caption), &QAction::triggered, this, slot);
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("退出")), &QAction::triggered, this, &Tmainfrm::quit);

    statusBar()->addWidget(new QLabel(QStringLiteral("IP:"), this));
    // The label after "IP:" is kept in no member, so it stays blank.
    statusBar()->addWidget(new QLabel(this), 1);
    statusBar()->addWidget(new QLabel(QStringLiteral("端口:"), this));
    m_portPanel = new QLabel(m_controller->config().port, this);
    statusBar()->addWidget(m_portPanel);

    // The window gets a fixed size and is then centred on the primary screen's available area;
    // centring is skipped when there is no screen.
    setFixedSize(560, 380);
    if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());

    connect(m_controller, &ServiceController::sessionsChanged, this, &Tmainfrm::showSessions);
    connect(m_controller, &ServiceController::stateChanged, this, &Tmainfrm::showState);
    // The initial state is drawn from the controller, since stateChanged fires only on a change.
    // m_tray is still null here, so updateTray returns early, and setupTray draws the tray itself.
    showState(m_controller->stopped());
    setupTray();
    // Loading comes last: the grid fills through the sessionsChanged connection above, and a
    // failure leaves it empty without a message.
    m_controller->refresh();
}

Tmainfrm::~Tmainfrm()
{
    // Hides the tray icon so it does not linger after the window is destroyed.
    if (m_tray) m_tray->hide();
}

void Tmainfrm::setupTray()
{
    // Without a system tray, m_tray stays null and every tray update is skipped.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
    m_tray = new QSystemTrayIcon(this);
    auto* menu = new QMenu(this);
    connect(menu->addAction(QStringLiteral("退出")), &QAction::triggered, this, &Tmainfrm::quit);
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("显示服务器窗口")), &QAction::triggered, this, [this] {
        show();
        raise();
        activateWindow();
    });
    connect(menu->addAction(QStringLiteral("显示连接端口号")), &QAction::triggered, this, &Tmainfrm::showSocketServer);
    m_tray->setContextMenu(menu);
    // A double-click only raises the socket window when it is already visible; otherwise it does
    // nothing.
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick && m_socketWindow && m_socketWindow->isVisible()) m_socketWindow->raise();
    });
    updateTray();
    m_tray->show();
}

void Tmainfrm::updateTray()
{
    if (!m_tray) return;
    const QString folder = m_controller->config().folder;
    // One of two icon files is chosen by the stopped flag.
    QIcon icon = iconFile(folder, m_controller->stopped() ? QStringLiteral("img_ico.ico") : QStringLiteral("服务器16.ico"));
    if (icon.isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
    m_tray->setIcon(icon);
    // The tooltip is the window title, which includes the version.
    m_tray->setToolTip(windowTitle());
}

void Tmainfrm::showSessions()
{
    const auto& rows = m_controller->sessions();
    // setRowCount drops surplus rows. Every cell is replaced with a new item, which the table
    // owns.
    m_grid->setRowCount(static_cast<int>(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        const SessionRow& r = rows[i];
        const QStringList cells{r.loginTime, r.ip, r.code, r.userName};
        for (int c = 0; c < cells.size(); ++c) m_grid->setItem(i, c, new QTableWidgetItem(cells[c]));
    }
    // Shows the number of session rows, not ServerState's connection count.
    m_count->setText(QString::number(rows.size()));
}

void Tmainfrm::showState(bool stopped)
{
    m_state->setText(stopped ? QStringLiteral("停止状态") : QStringLiteral("启用状态"));
    QPalette p = m_state->palette();
    p.setColor(QPalette::WindowText, stopped ? QColor(255, 0, 0) : QColor(0, 128, 0));
    m_state->setPalette(p);
    updateTray();
}

QString Tmainfrm::stateText() const
{
    return m_state->text();
}

QString Tmainfrm::countText() const
{
    return m_count->text();
}

void Tmainfrm::refreshSessions()
{
    QString error;
    // Only this path shows a refresh error; on success the grid redraws through sessionsChanged.
    if (!m_controller->refresh(&error)) common::Dialogs::message(error);
}

void Tmainfrm::deleteSelectedSession()
{
    const int row = m_grid->currentRow();
    // Nothing happens without a selected row or when its code cell is empty.
    if (row < 0 || !m_grid->item(row, 2)) return;
    QString error;
    if (!m_controller->deleteSession(m_grid->item(row, 2)->text(), &error)) common::Dialogs::message(error);
}

void Tmainfrm::stopService()
{
    if (m_controller->stopService() == ServiceController::StopResult::ClientsConnected) {
        common::Dialogs::message(QStringLiteral("客户端正连接，不能终止服务"));
        return;
    }
    // Drawn directly as well as through the queued stateChanged; both draw the same state.
    showState(true);
}

void Tmainfrm::startService()
{
    m_controller->startService();
    showState(false);
}

void Tmainfrm::backupDialog()
{
    // The dialog is modal and lives on the stack; exec returns when it closes.
    Tsjbfhffrm window(m_controller, Tsjbfhffrm::Page::Backup, this);
    window.exec();
}

void Tmainfrm::restoreDialog()
{
    Tsjbfhffrm window(m_controller, Tsjbfhffrm::Page::Restore, this);
    window.exec();
}

void Tmainfrm::detachData()
{
    // Cancel leaves the service and the database untouched.
    if (!common::Dialogs::askOkCancel(QStringLiteral("数据分离后系统将自动退出,确定要分离数据吗?"), QStringLiteral("提示"))) return;
    QString error;
    if (!m_controller->detach(&error)) common::Dialogs::message(error);
    // The program quits even when detach failed, after the error has been shown.
    quit();
}

void Tmainfrm::showHelp()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(m_controller->config().folder + QStringLiteral("/vmhygl_server.html")));
}

void Tmainfrm::showSocketServer()
{
    if (!m_socketWindow) m_socketWindow = new SocketServerWindow(m_controller->config().port, m_registry, this);
    m_socketWindow->show();
    m_socketWindow->raise();
}

void Tmainfrm::quit()
{
    m_quitting = true;
    if (m_tray) m_tray->hide();
    // m_quitting is set first so that closeEvent accepts during shutdown. The exit is queued so
    // the current slot returns before the event loop ends.
    QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void Tmainfrm::closeEvent(QCloseEvent* event)
{
    // Returns the void result of accept(): the window really closes only while quitting.
    if (m_quitting) return event->accept();
    event->ignore();  // closing only hides the window
    hide();
}

void Tmainfrm::keyPressEvent(QKeyEvent* event)
{
    // Needs exactly Ctrl+Alt with V; any extra modifier passes the key on.
    if (event->key() == Qt::Key_V && event->modifiers() == (Qt::ControlModifier | Qt::AltModifier)) {
        showSocketServer();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

}  // namespace server
