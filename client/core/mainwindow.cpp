#include "client/core/mainwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>

#include "client/core/datamodule.h"
#include "client/core/sysinfo.h"
#include "common/dialogs.h"
#include "common/quoting.h"
#include "common/remoteconnection.h"

namespace client {

Tfrm_main::Tfrm_main(int* closingFlag, QWidget* parent) : QMainWindow(parent), m_closingFlag(closingFlag)
{
    setObjectName(QStringLiteral("Tfrm_main"));
    setWindowTitle(QStringLiteral("沃莫会员管理系统"));
    resize(1024, 700);

    auto* system = menuBar()->addMenu(QStringLiteral("系统"));
    QAction* quit = system->addAction(QStringLiteral("退出系统"));
    quit->setObjectName(QStringLiteral("tcxt_Action"));
    connect(quit, &QAction::triggered, this, &QWidget::close);

    m_operatorLabel = new QLabel(QStringLiteral("操作员：") + Sysinfo().czymch, this);
    m_operatorLabel->setObjectName(QStringLiteral("czy_Label"));
    statusBar()->addWidget(m_operatorLabel);
}

Tfrm_main::~Tfrm_main()
{
    endSession();
}

void Tfrm_main::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void Tfrm_main::closeEvent(QCloseEvent* event)
{
    if (!m_closing && !common::Dialogs::askOkCancel(QStringLiteral("确定要退出吗？"), QStringLiteral("提示"))) {
        event->ignore();
        return;
    }
    m_closing = true;
    if (m_closingFlag) *m_closingFlag = 1;
    event->accept();
    endSession();
}

void Tfrm_main::endSession()
{
    if (m_sessionEnded) return;
    m_sessionEnded = true;
    m_closing = true;
    if (m_closingFlag) *m_closingFlag = 1;
    if (Tfrom_DM::instance() && Tfrom_DM::instance()->SocketCon()) {
        common::RemoteConnection& con = SocketCon();
        if (con.isConnected()) {
            con.execute(QStringLiteral("my@sql@% delete  from FuWQDLMX where YongHBM=%1").arg(common::QuoteSql(Sysinfo().czy)));
            con.disconnectFromServer();
        }
    }
    QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

}  // namespace client
