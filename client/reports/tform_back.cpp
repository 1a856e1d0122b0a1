/*
 * Backup dialog: save hides OK and Cancel, shows a waiting panel and pauses. It then asks the
 * server for its backup, restores the buttons, and says where the backup went or why it failed.
 */
#include "client/reports/tform_back.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "client/core/datamodule.h"
#include "common/dialogs.h"
#include "common/remoteconnection.h"

namespace client {

TForm_back::TForm_back(QWidget* parent) : OkCancelDialog(parent)
{
    setObjectName(QStringLiteral("Form_back"));
    setWindowTitle(QStringLiteral("数据备份"));
    m_panel = new QLabel(QStringLiteral("请等待正在备份数据…………"), this);
    m_panel->setObjectName(QStringLiteral("Panel1"));
    m_panel->setAlignment(Qt::AlignCenter);
    m_panel->setFrameShape(QFrame::Panel);
    m_panel->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_panel);
    layout->addLayout(buttonRow());
    resize(360, 120);
}

void TForm_back::save()
{
    m_panel->show();
    okButton()->hide();
    cancelButton()->hide();
    // Paints the panel before the blocking steps that follow.
    QCoreApplication::processEvents();
    if (m_pauseMs > 0) {
        QEventLoop wait;
        QTimer::singleShot(m_pauseMs, &wait, &QEventLoop::quit);
        // Excluding user input keeps clicks out during the pause.
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    }
    bool written = false;
    QString file, reason;
    const bool answered = SocketCon().backSj(&written, &file, &reason);
    m_panel->hide();
    okButton()->show();
    cancelButton()->show();
    if (answered && written) {
        common::Dialogs::message(QStringLiteral("数据备份成功\n备份文件：服务器 back 文件夹下的“%1”").arg(file),
                                 QStringLiteral("提示"));
    } else {
        // The server's reason when it answered, otherwise the connection's last error.
        const QString why = answered ? reason : SocketCon().lastError();
        common::Dialogs::message(
            QStringLiteral("数据备份失败") + (why.isEmpty() ? QString() : QStringLiteral("\n") + why),
            QStringLiteral("提示"));
    }
    // Closes the dialog after success and failure alike.
    accept();
}

}  // namespace client
