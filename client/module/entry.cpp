// The operations module's entry: takes over the launcher's connection and operator and shows
// the main window.
#include <QApplication>
#include <QIcon>

#include "client/core/datamodule.h"
#include "client/core/mainwindow.h"
#include "client/core/sysinfo.h"
#include "common/remoteconnection.h"

extern "C" Q_DECL_EXPORT int creatmainfrm(const char* code, const char* name, const char* branch,
                                          common::RemoteConnection* connection, QApplication* application,
                                          int* expectedClose)
{
    try {
        // A null argument or a disconnected connection returns 1 before any global state is set.
        if (!code || !name || !branch || !connection || !application || !connection->isConnected()) return 1;
        client::Tsysinfo& info = client::Sysinfo();
        info.czy = QString::fromUtf8(code);
        info.czymch = QString::fromUtf8(name);
        info.gsbh = QString::fromUtf8(branch);
        // The data module is created on the launcher's connection and application; this function
        // keeps no pointer to it.
        new client::Tfrom_DM(connection, application);
        QApplication::setWindowIcon(QIcon(QApplication::applicationDirPath() + QStringLiteral("/img/img_ico.ico")));
        // expectedClose starts at 0 and is handed to the main window.
        if (expectedClose) *expectedClose = 0;
        auto* window = new client::Tfrm_main(expectedClose);
        // WA_DeleteOnClose frees the window when it closes; 0 reports success, and any exception
        // returns 1.
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        return 0;
    } catch (...) {
        return 1;
    }
}
