// vmhygl_server: attaches the database, checks its version, empties the session table and
// serves the clients' command channel.
#include <QApplication>
#include <QIcon>
#include <QLockFile>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTextStream>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include "common/dialogs.h"
#include "common/localsettings.h"
#include "common/version.h"
#include "server/attach.h"
#include "server/channel.h"
#include "server/connectionregistry.h"
#include "server/connectwindow.h"
#include "server/database.h"
#include "server/loginthrottle.h"
#include "server/serverconfig.h"
#include "server/serverlog.h"
#include "server/servertls.h"
#include "server/serverstate.h"
#include "server/servicecontroller.h"
#include "server/servicewindow.h"

namespace {

const QString kTitle = QStringLiteral("沃莫会员管理服务器");

int g_signalPipe[2] = {-1, -1};

void onTerminate(int)
{
    const char c = 1;
    [[maybe_unused]] auto n = ::write(g_signalPipe[1], &c, 1);
}

// SIGTERM and SIGINT end the event loop, so connections and the database close cleanly.
void quitOnSignals(QObject* parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, &QCoreApplication::quit);
    std::signal(SIGTERM, onTerminate);
    std::signal(SIGINT, onTerminate);
}

void log(const QString& text)
{
    server::ServerLog(text);
}

}  // namespace

int main(int argc, char** argv)
{
    // Without a display the server still runs (as a background service).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vmhygl_server"));
    QApplication::setApplicationDisplayName(kTitle);
    QApplication::setQuitOnLastWindowClosed(false);
    common::Dialogs::useConsoleWhenHeadless();
    using common::DialogIcon;
    using common::Dialogs;

    // 1. One server per machine (per settings folder).
    QLockFile lock(common::SettingsDir() + QLatin1Char('/') + kTitle + QStringLiteral(".lock"));
    if (!lock.tryLock(0)) {
        Dialogs::message(QStringLiteral("程序已经运行！"), QStringLiteral("警告"), DialogIcon::Warning);
        return 0;
    }

    const QString folder = QCoreApplication::applicationDirPath();
    // 2. The icon; a missing or bad file is ignored.
    QApplication::setWindowIcon(QIcon(folder + QStringLiteral("/img/服务器16.ico")));

    // 5. The configuration.
    bool hostNameFailed = false;
    server::ServerConfig config = server::ReadServerConfig(folder, &hostNameFailed);
    if (hostNameFailed) Dialogs::message(QStringLiteral("获取计算机名称失败。"), QStringLiteral("错误"), DialogIcon::Error);
    if (config.port.isEmpty()) Dialogs::message(QStringLiteral("请配置通讯端口号！"));

    // 6. Attach the database; when that fails, the administrator says where it is.
    QString error;
    switch (server::AttachDatabase(config, &error)) {
    case server::AttachResult::Ok: break;
    case server::AttachResult::CopyFailed:
        Dialogs::message(QStringLiteral("请重新安装服务器端程序"));
        return 1;
    case server::AttachResult::OpenFailed:
        log(error);
        if (!Dialogs::headless()) {
            server::TForm_connet_set window(folder);
            window.exec();
        }
        break;
    }

    // 7. Again: the connection window may have changed the file.
    config = server::ReadServerConfig(folder);

    // 10. Version check and the session table.
    bool endRequested = false;
    try {
        if (server::CheckVersionAndClearSessions(config) == server::VersionCheck::Mismatch) {
            Dialogs::message(QStringLiteral("服务器版本号和数据库版本号不一致，请更新保持一致"));
            endRequested = true;
        }
    } catch (const server::DbError& e) {
        log(e.message());
        Dialogs::message(QStringLiteral("请检查SQLServer运行情况"));
    }
    if (endRequested) return 1;

    // 12. Nothing to serve without a port and a database name.
    bool portOk = false;
    const quint16 port = config.port.toUShort(&portOk);
    if (!portOk || config.databaseName.isEmpty()) return 1;

    // 13. The listener.
    server::ServerState state;
    server::ConnectionRegistry registry;
    server::LoginThrottle throttle(config.loginThrottle);
    // TLS when the configuration names a certificate; never plain instead of a broken TLS.
    std::optional<QSslConfiguration> tls;
    if (config.tls()) {
        QString why;
        tls = server::ServerTlsConfiguration(config, &why);
        if (!tls) {
            Dialogs::message(QStringLiteral("加密连接（TLS）无法启用：%1").arg(why));
            return 1;
        }
    }
    server::ServerContext context{config, server::ReadChannelSettings(), &state, &registry, &throttle,
                                  tls ? &*tls : nullptr};
    server::ChannelServer channel(&context);
    if (!channel.listen(QHostAddress::Any, port)) {
        Dialogs::message(QStringLiteral("Error opening port %1 with error: %2").arg(port).arg(channel.errorString()));
        return 1;
    }
    // The service window starts hidden; the tray icon brings it up.
    server::ServiceController controller(config, &state);
    controller.setChannel(&channel);
    server::Tmainfrm window(&controller, &registry);
    // Without a tray icon to bring it up, a desktop session shows the window right away.
    if (!Dialogs::headless() && !QSystemTrayIcon::isSystemTrayAvailable()) window.show();
    log(QStringLiteral("%1 V%2 listening on port %3%5, database %4")
            .arg(kTitle, QString::fromLatin1(common::kVersionText))
            .arg(port)
            .arg(config.databaseLabel(), tls ? QStringLiteral(" (TLS)") : QString()));
    if (config.reportsOnStandby())
        log(QStringLiteral("reports on the standby %1:%2")
                .arg(config.reportPgSettings().host, config.reportPgSettings().port));

    quitOnSignals(&app);
    const int rc = app.exec();
    channel.closeAll();
    log(QStringLiteral("stopped"));
    return rc;
}
