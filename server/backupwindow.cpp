/*
 * Tsjbfhffrm is a dialog that backs up or restores the server's database through
 * ServiceController, showing either the backup page or the restore page. The constructor builds
 * both pages but adds only the requested one to the tab widget. It connects the browse buttons to
 * file dialogs and the OK buttons, wrapped in common::Guard, to backup() and restore(). backup()
 * checks or creates the target folder, asks before overwriting a file, and calls backupTo.
 * restore() refuses while clients are logged in and checks the chosen file before calling
 * restoreFrom. The progress bar only moves, straight to 100, after a success.
 */
#include "server/backupwindow.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "common/dialogs.h"
#include "server/backup.h"
#include "server/servicecontroller.h"

namespace server {
namespace {

using common::DialogIcon;
using common::Dialogs;

// Puts a text field and its browse button in a margin-free row, with the field taking the spare
// width.
QWidget* fieldWithBrowse(QLineEdit* field, QPushButton* browse, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(field, 1);
    layout->addWidget(browse);
    return row;
}

// Returns the button row. The OK button is handed back through the pointer for the caller to
// connect, and Cancel rejects the dialog.
QHBoxLayout* okCancel(QDialog* dialog, QPushButton** ok)
{
    *ok = new QPushButton(QStringLiteral("&O确定"), dialog);
    auto* cancel = new QPushButton(QStringLiteral("&C取消"), dialog);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(*ok);
    row->addWidget(cancel);
    return row;
}

}  // namespace

Tsjbfhffrm::Tsjbfhffrm(ServiceController* controller, Page page, QWidget* parent) : QDialog(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("Tsjbfhffrm"));
    setWindowTitle(page == Page::Backup ? QStringLiteral("数据备份") : QStringLiteral("数据恢复"));

    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    // Which database this is: backups of the two engines are different kinds of file.
    const ServerConfig& config = controller->config();
    auto* engine = new QLabel(config.engine == Engine::Postgres
                                  ? QStringLiteral("数据库：PostgreSQL（%1）").arg(config.databaseLabel().mid(11))
                                  : QStringLiteral("数据库：SQLite（%1）").arg(QDir::toNativeSeparators(config.databasePath())),
                              this);
    engine->setObjectName(QStringLiteral("engine_Label"));
    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(new QLabel(QStringLiteral("进度："), this));
    progressRow->addWidget(m_progress, 1);

    auto* tabs = new QTabWidget(this);
    // Backup page.
    auto* backupPage = new QWidget(tabs);
    m_folder = new QLineEdit(QDir::toNativeSeparators(controller->config().backDir()), backupPage);
    m_folder->setObjectName(QStringLiteral("path_Edit"));
    auto* browseFolder = new QPushButton(QStringLiteral("..."), backupPage);
    // Only the file-name part of today's daily backup path is proposed, so backups made on the
    // same day offer the same name.
    m_file = new QLineEdit(QFileInfo(DailyBackupPath(QString(), QDate::currentDate())).fileName(), backupPage);
    m_file->setObjectName(QStringLiteral("file_Edit"));
    auto* backupForm = new QFormLayout;
    backupForm->addRow(QStringLiteral("将数据备份到（&P）："), fieldWithBrowse(m_folder, browseFolder, backupPage));
    backupForm->addRow(QStringLiteral("备份文件名（&F）："), m_file);
    QPushButton* backupOk = nullptr;
    auto* backupLayout = new QVBoxLayout(backupPage);
    backupLayout->addLayout(backupForm);
    backupLayout->addLayout(okCancel(this, &backupOk));
    // Restore page.
    auto* restorePage = new QWidget(tabs);
    m_restoreFile = new QLineEdit(restorePage);
    m_restoreFile->setObjectName(QStringLiteral("restore_Edit"));
    auto* browseFile = new QPushButton(QStringLiteral("..."), restorePage);
    auto* restoreLayout = new QVBoxLayout(restorePage);
    restoreLayout->addWidget(new QLabel(QStringLiteral("备份文件名：（包括全路径）"), restorePage));
    restoreLayout->addWidget(fieldWithBrowse(m_restoreFile, browseFile, restorePage));
    QPushButton* restoreOk = nullptr;
    restoreLayout->addLayout(okCancel(this, &restoreOk));

    if (page == Page::Backup) tabs->addTab(backupPage, QStringLiteral("备份数据"));
    else tabs->addTab(restorePage, QStringLiteral("数据恢复"));
    (page == Page::Backup ? restorePage : backupPage)->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(engine);
    layout->addLayout(progressRow);
    layout->addWidget(tabs);
    setMinimumWidth(480);

    connect(browseFolder, &QPushButton::clicked, this, [this] {
        const QString dir = QFileDialog::getExistingDirectory(this, QStringLiteral("选择文件夹："), m_folder->text());
        if (!dir.isEmpty()) m_folder->setText(QDir::toNativeSeparators(dir));
    });
    connect(browseFile, &QPushButton::clicked, this, [this] {
        QFileDialog dialog(this, QStringLiteral("打开备份文件"), m_controller->config().backDir(),
                           QStringLiteral("数据库备份文件 (*.bak *.BAK);;所有文件 (*)"));
        dialog.setDefaultSuffix(QStringLiteral("bak"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) m_restoreFile->setText(dialog.selectedFiles().first());
    });
    connect(backupOk, &QPushButton::clicked, this, common::Guard([this] { backup(); }));
    connect(restoreOk, &QPushButton::clicked, this, common::Guard([this] { restore(); }));
}

void Tsjbfhffrm::finishProgress()
{
    m_progress->setValue(100);
    // Processes pending events so the full bar is painted before the modal message box opens.
    QApplication::processEvents();
}

void Tsjbfhffrm::backup()
{
    QString folder = m_folder->text().trimmed();
    // A missing folder is created only after the user agrees; if mkpath fails, the user is told
    // and the dialog stays open.
    if (!QFileInfo(folder).isDir()) {
        if (!Dialogs::askYesNo(QStringLiteral("该路径名不存在，新建路径吗？"), QStringLiteral("新建吗"))) return;
        QDir().mkpath(folder);
        if (!QFileInfo(folder).isDir()) {
            Dialogs::message(QStringLiteral("无法建立新路径，请检查路径是否正确！"), QStringLiteral("失败"), DialogIcon::Error);
            return;
        }
    }
    // A separator is added when absent; both slash kinds count, since the folder text uses native
    // separators.
    if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\'))) folder += QLatin1Char('/');
    const QString target = folder + m_file->text().trimmed();
    if (QFileInfo::exists(target) &&
        !Dialogs::askYesNo(QStringLiteral("该备份文件已经存在，覆盖吗？"), QStringLiteral("覆盖吗"), DialogIcon::Warning))
        return;
    // A folder on drive A: first asks for a blank disk; Cancel aborts the backup.
    if (folder.toUpper().startsWith(QLatin1String("A:")) &&
        !Dialogs::askOkCancel(QStringLiteral("请在软驱中插入一张空白磁盘，并单击“确定”按钮！"), QStringLiteral("提示"), DialogIcon::Information))
        return;
    // On failure the dialog stays open with its fields, so the user can change them and try again.
    if (!m_controller->backupTo(target)) {
        Dialogs::message(QStringLiteral("数据备份失败！"), QStringLiteral("提示"), DialogIcon::Information);
        return;
    }
    finishProgress();
    Dialogs::message(QStringLiteral("数据备份成功！"), QStringLiteral("提示"), DialogIcon::Information);
    accept();
}

void Tsjbfhffrm::restore()
{
    // The session list is refreshed first, so the logged-in count reflects clients connected right
    // now.
    m_controller->refresh();
    if (m_controller->loggedInCount() > 0) {
        Dialogs::message(QStringLiteral("数据恢复前，请先让所有客户端退出！"));
        return;
    }
    const QString file = m_restoreFile->text().trimmed();
    if (file.isEmpty()) {
        Dialogs::message(QStringLiteral("请输入备份文件名！"), QStringLiteral("提示"), DialogIcon::Information);
        m_restoreFile->setFocus();
        return;
    }
    if (!QFileInfo(file).isFile()) {
        Dialogs::message(QStringLiteral("文件名不存在！"), QStringLiteral("错误"), DialogIcon::Error);
        m_restoreFile->setFocus();
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto result = m_controller->restoreFrom(file);
    QApplication::restoreOverrideCursor();
    // restoreFrom can still report open sessions; the dialog then stays open, as in the earlier
    // check.
    if (result == ServiceController::RestoreResult::SessionsOpen) {
        Dialogs::message(QStringLiteral("数据恢复前，请先让所有客户端退出！"));
        return;
    }
    if (result == ServiceController::RestoreResult::Restored) {
        finishProgress();
        Dialogs::message(QStringLiteral("数据恢复成功！"), QStringLiteral("提示"), DialogIcon::Information);
    } else {
        Dialogs::message(QStringLiteral("数据恢复失败！"), QStringLiteral("失败"), DialogIcon::Error);
    }
    // The dialog closes after both success and failure; only the early returns keep it open.
    accept();
}

}  // namespace server
