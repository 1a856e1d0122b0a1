/*
 * A settings and connections window for the socket server. Its properties tab loads values from
 * the socket-server settings key and writes them back on Apply or on close. Its connections tab
 * lists the ConnectionRegistry entries and is rebuilt each time the registry reports a change. The
 * port comes from the caller, from Config.ini, and cannot be edited here.
 */
#include "server/socketserverwindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "common/localsettings.h"
#include "server/connectionregistry.h"

namespace server {

SocketServerWindow::SocketServerWindow(const QString& port, ConnectionRegistry* registry, QWidget* parent)
    : QWidget(parent, Qt::Window), m_port(port), m_registry(registry)
{
    setObjectName(QStringLiteral("SocketForm"));
    setWindowTitle(QStringLiteral("服务器"));
    // The key is read only for the initial values; applySettings opens its own.
    const auto key = common::OpenSettingsKey(QString::fromLatin1(common::kKeySocketServer));

    auto* ports = new QListWidget(this);
    ports->setObjectName(QStringLiteral("PortList"));
    // The list holds just the one configured port.
    ports->addItem(port);
    ports->setMaximumWidth(90);

    auto* tabs = new QTabWidget(this);
    auto* properties = new QWidget(tabs);
    auto* form = new QFormLayout(properties);
    auto* portField = new QLineEdit(port, properties);
    portField->setReadOnly(true);  // the port comes from Config.ini
    m_threadCache = new QSpinBox(properties);
    // The spin-box ranges clamp stored values: a stored 5000 shows as 1000 and is written back as
    // 1000 at the next Apply or close.
    m_threadCache->setRange(0, 1000);
    // Defaults when a value is absent: thread cache 10, empty intercept, timeout 0, ShowHost off,
    // RegisteredOnly on.
    m_threadCache->setValue(key->value(QStringLiteral("Settings/ThreadCacheSize"), 10).toInt());
    m_intercept = new QLineEdit(key->value(QStringLiteral("Settings/InterceptGUID")).toString(), properties);
    m_timeout = new QSpinBox(properties);
    // The timeout is in minutes, up to 24 × 60 = 1440, one day.
    m_timeout->setRange(0, 24 * 60);
    m_timeout->setSuffix(QStringLiteral(" 分钟"));
    m_timeout->setValue(key->value(QStringLiteral("Settings/Timeout"), 0).toInt());
    m_showHost = new QCheckBox(QStringLiteral("显示主机名"), properties);
    m_showHost->setChecked(key->value(QStringLiteral("Settings/ShowHost"), false).toBool());
    m_registeredOnly = new QCheckBox(QStringLiteral("只接受已注册的对象"), properties);
    m_registeredOnly->setChecked(key->value(QStringLiteral("Settings/RegisteredOnly"), true).toBool());
    auto* apply = new QPushButton(QStringLiteral("应用"), properties);
    form->addRow(QStringLiteral("端口："), portField);
    form->addRow(QStringLiteral("线程缓存数："), m_threadCache);
    form->addRow(QStringLiteral("拦截器标识："), m_intercept);
    form->addRow(QStringLiteral("无活动超时："), m_timeout);
    form->addRow(m_showHost);
    form->addRow(m_registeredOnly);
    form->addRow(QStringLiteral("（新设置在服务器下次启动时生效）"), apply);
    tabs->addTab(properties, QStringLiteral("属性"));

    auto* users = new QWidget(tabs);
    m_connections = new QTableWidget(0, 4, users);
    m_connections->setObjectName(QStringLiteral("ConnectionList"));
    m_connections->setHorizontalHeaderLabels({QStringLiteral("Port"), QStringLiteral("IP Address"), QStringLiteral("Host"), QStringLiteral("Last Activity")});
    m_connections->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_connections->horizontalHeader()->setStretchLastSection(true);
    m_connections->verticalHeader()->hide();
    m_connectionCount = new QLabel(users);
    auto* usersLayout = new QVBoxLayout(users);
    usersLayout->addWidget(m_connections);
    usersLayout->addWidget(m_connectionCount);
    tabs->addTab(users, QStringLiteral("连接用户"));

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(ports);
    layout->addWidget(tabs, 1);
    resize(620, 360);

    connect(apply, &QPushButton::clicked, this, &SocketServerWindow::applySettings);
    // Queued, so changes reported from connection threads rebuild the table on this window's
    // thread.
    connect(m_registry, &ConnectionRegistry::changed, this, &SocketServerWindow::refreshConnections, Qt::QueuedConnection);
    refreshConnections();
}

void SocketServerWindow::refreshConnections()
{
    // The table is rebuilt from one copy of the entries taken at once, so it stays consistent even
    // if the registry changes meanwhile.
    const auto entries = m_registry->entries();
    m_connections->setRowCount(static_cast<int>(entries.size()));
    for (int i = 0; i < entries.size(); ++i) {
        const ConnectionEntry& e = entries[i];
        // The port is shown as a number and the last activity to the second.
        const QStringList cells{QString::number(e.port), e.ip, e.host, e.lastActivity.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))};
        for (int c = 0; c < cells.size(); ++c) m_connections->setItem(i, c, new QTableWidgetItem(cells[c]));
    }
    m_connectionCount->setText(QStringLiteral("当前连接数：%1").arg(entries.size()));
}

void SocketServerWindow::applySettings()
{
    auto key = common::OpenSettingsKey(QString::fromLatin1(common::kKeySocketServer));
    // The port saved is the Config.ini value passed in, not anything typed in the window.
    key->setValue(QStringLiteral("Settings/Port"), m_port);
    key->setValue(QStringLiteral("Settings/ThreadCacheSize"), m_threadCache->value());
    // The intercept text is trimmed before it is saved.
    key->setValue(QStringLiteral("Settings/InterceptGUID"), m_intercept->text().trimmed());
    key->setValue(QStringLiteral("Settings/Timeout"), m_timeout->value());
    key->setValue(QStringLiteral("Settings/ShowHost"), m_showHost->isChecked());
    key->setValue(QStringLiteral("Settings/RegisteredOnly"), m_registeredOnly->isChecked());
    // sync writes the values to storage at once rather than later.
    key->sync();
}

void SocketServerWindow::closeEvent(QCloseEvent* event)
{
    // Closing always saves, so edits made without pressing Apply are kept as well.
    applySettings();
    event->accept();
}

}  // namespace server
