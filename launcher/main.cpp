// hyclient: logs an operator in against the data server and starts the operations module.
#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QLockFile>
#include <QTimer>

#include "common/dialogs.h"
#include "common/localsettings.h"
#include "launcher/loginwindow.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("hyclient"));
    QApplication::setApplicationDisplayName(QStringLiteral("沃莫会员管理系统"));
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(QIcon(QApplication::applicationDirPath() + QStringLiteral("/img/img_ico.ico")));
    common::Dialogs::useConsoleWhenHeadless();

    // One launcher per computer (per settings folder), named after the program file.
    QLockFile lock(common::SettingsDir() + QLatin1Char('/') + QFileInfo(QApplication::applicationFilePath()).baseName() +
                   QStringLiteral(".lock"));
    if (!lock.tryLock(0)) {
        common::Dialogs::message(QStringLiteral("客户端正在运行!"), QStringLiteral("提示"), common::DialogIcon::Error);
        return 0;
    }

    launcher::Tfrm_denglu login;
    login.show();
    if (!login.connectToServer()) return 0;
    return app.exec();
}
