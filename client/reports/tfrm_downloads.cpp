/*
 * Uploads one shared file to the server table s_newrj, or downloads the file stored there; the
 * Mode given to the constructor fixes the direction. An upload reads the chosen file, deletes
 * every s_newrj row, appends one row holding the name and the bytes, and sends these changes in a
 * single apply. A download reads the stored name once, the first time the window shows, then
 * fetches the bytes for that name and writes them to the chosen path. Both directions report
 * success or failure and close the dialog either way.
 */
#include "client/reports/tfrm_downloads.h"

#include <QCborArray>
#include <QCborMap>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/core/datamodule.h"
#include "client/core/remotecommands.h"
#include "client/reports/datatools.h"
#include "common/dataset.h"
#include "common/dialogs.h"
#include "common/quoting.h"
#include "common/remoteconnection.h"

namespace client {

Tfrm_downloads::Tfrm_downloads(Mode mode, QWidget* parent) : QDialog(parent), m_mode(mode)
{
    const bool up = mode == Mode::Upload;
    setObjectName(QStringLiteral("frm_downloads"));
    setWindowTitle(up ? QStringLiteral("上传文件") : QStringLiteral("下载文件"));
    m_label = new QLabel(up ? QStringLiteral("选择文件：") : QStringLiteral("选择路径："), this);
    m_label->setObjectName(QStringLiteral("Label1"));
    m_path = new QLineEdit(this);
    m_path->setObjectName(QStringLiteral("Edit_path"));
    m_browse = new QPushButton(QStringLiteral("…"), this);
    m_browse->setObjectName(QStringLiteral("browse_Button"));
    m_go = new QPushButton(up ? QStringLiteral("上  传") : QStringLiteral("下  载"), this);
    m_go->setObjectName(up ? QStringLiteral("sc_Button") : QStringLiteral("xz_Button"));
    m_cancel = new QPushButton(QStringLiteral("取  消"), this);
    m_cancel->setObjectName(QStringLiteral("cl_Button"));
    // Without this, Enter would press whichever of these buttons has focus.
    for (QPushButton* b : {m_browse, m_go, m_cancel}) b->setAutoDefault(false);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("zt_Label"));

    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(m_label);
    pathRow->addWidget(m_path, 1);
    pathRow->addWidget(m_browse);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_status, 1);
    buttons->addWidget(m_go);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(pathRow);
    layout->addLayout(buttons);
    resize(480, 110);

    connect(m_browse, &QPushButton::clicked, this, common::Guard([this] { browse(); }));
    // One button serves both directions; the mode chooses the action when it is clicked.
    connect(m_go, &QPushButton::clicked, this, common::Guard([this] {
                if (m_mode == Mode::Upload)
                    upload();
                else
                    download();
            }));
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void Tfrm_downloads::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The stored name is read only in download mode, and only on the first show.
    if (m_mode == Mode::Download && !m_read) {
        m_read = true;
        common::Guarded([this] { readStoredName(); });
    }
}

void Tfrm_downloads::readStoredName()
{
    common::DataSet stored;
    OpenQuery(QStringLiteral("select mch from s_newrj"), stored);
    // An empty name means there is nothing to download, and download() refuses to run.
    m_storedName = stored.recordCount() > 0 ? stored.text(u"mch") : QString();
}

void Tfrm_downloads::browse()
{
    if (m_mode == Mode::Upload) {
        const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("选择文件"), m_path->text());
        if (!file.isEmpty()) m_path->setText(QDir::toNativeSeparators(file));
        return;
    }
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("选择文件夹："));
    if (folder.isEmpty()) return;
    // If the stored name is not usable, value_or leaves an empty name, so the edit holds just the
    // folder. download() then rejects that name.
    m_path->setText(QDir(folder).filePath(SafeFileName(m_storedName).value_or(QString())));
}

void Tfrm_downloads::upload()
{
    const QString path = m_path->text().trimmed();
    if (path.isEmpty()) {
        common::Dialogs::message(QStringLiteral("文件不能为空"), QStringLiteral("提示"));
        m_path->setFocus();
        return;
    }
    // SafeFileName supplies the name that will be stored. When it fails, the operator gets the
    // same message as for a missing or unreadable file.
    const auto name = SafeFileName(path);
    QFile file(path);
    if (!name || !QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        common::Dialogs::message(QStringLiteral("文件不存在或不能读取：") + path, QStringLiteral("提示"));
        m_path->setFocus();
        return;
    }
    // The size is checked before anything is read. The limit is shown in whole MB, using integer
    // division.
    if (file.size() > kMaxSharedFile) {
        common::Dialogs::message(QStringLiteral("文件太大，不能超过 %1 MB").arg(kMaxSharedFile / (1024 * 1024)),
                                 QStringLiteral("提示"));
        return;
    }
    const QByteArray bytes = file.readAll();
    m_status->setText(QStringLiteral("请等待正在上传……"));
    // Lets the status text paint before the blocking query and upload.
    QCoreApplication::processEvents();
    // The old file goes and the new one comes in one apply: one transaction on the server.
    common::DataSet stored;
    bool ok = TryOpenQuery(QStringLiteral("select * from s_newrj"), stored);
    if (ok) {
        // Removes every stored row first, so the table ends up holding only the new file.
        stored.first();
        while (stored.recordCount() > 0) stored.deleteCurrent();
        // The && chain stops at the first step that fails, and ok records that failure.
        ok = stored.append() && stored.setValue(u"mch", *name) && stored.setValue(u"bh", bytes) && stored.post();
        // The deletions and the new row are sent as CBOR fields and changes in a single apply.
        const QCborMap request = stored.changesAsCbor();
        ok = ok && SocketCon().apply(request.value(QLatin1String("fields")).toArray(),
                                     request.value(QLatin1String("changes")).toArray());
    }
    m_status->clear();
    // The connection's error text is appended only when it is not empty.
    common::Dialogs::message(
        ok ? QStringLiteral("上传成功！")
           : QStringLiteral("上传失败，请重新上传") +
                 (SocketCon().lastError().isEmpty() ? QString() : QStringLiteral("\n") + SocketCon().lastError()),
        QStringLiteral("提示"));
    // The dialog closes after success or failure alike.
    accept();
}

void Tfrm_downloads::download()
{
    const QString path = m_path->text().trimmed();
    if (path.isEmpty()) {
        common::Dialogs::message(QStringLiteral("文件路径不能为空"), QStringLiteral("提示"));
        m_path->setFocus();
        return;
    }
    if (m_storedName.isEmpty()) {
        common::Dialogs::message(QStringLiteral("服务器上没有可下载的文件"), QStringLiteral("提示"));
        return;
    }
    // A path naming a folder takes the stored file's name inside it.
    QString target = path;
    // A path naming a folder takes the stored file's name inside that folder, but only when that
    // name is usable.
    if (QFileInfo(path).isDir()) {
        const auto name = SafeFileName(m_storedName);
        if (!name) {
            common::Dialogs::message(QStringLiteral("服务器上的文件名不能使用：") + m_storedName,
                                     QStringLiteral("提示"));
            return;
        }
        target = QDir(path).filePath(*name);
    }
    // The final target is checked as well, whether it was typed or built from the folder.
    if (!SafeFileName(target)) {
        common::Dialogs::message(QStringLiteral("文件名不能使用：") + target, QStringLiteral("提示"));
        m_path->setFocus();
        return;
    }
    // An existing file is overwritten only after a yes; a no returns focus to the path edit.
    if (QFileInfo::exists(target) &&
        !common::Dialogs::askYesNo(QStringLiteral("\"") + target + QStringLiteral("\" 文件已经存在，是否覆盖？"),
                                   QStringLiteral("提示"))) {
        m_path->setFocus();
        return;
    }
    m_status->setText(QStringLiteral("请等待正在下载……"));
    QCoreApplication::processEvents();
    common::DataSet stored;
    // The download succeeds only when exactly one row matches the stored name.
    bool ok =
        TryOpenQuery(QStringLiteral("select bh from s_newrj where mch = ") + common::QuoteSql(m_storedName), stored) &&
        stored.recordCount() == 1;
    // Nothing is written unless the query succeeded.
    if (ok) ok = WriteFileAtomically(target, stored.value(u"bh").toByteArray());
    m_status->clear();
    common::Dialogs::message(ok ? QStringLiteral("下载成功！") : QStringLiteral("下载失败，请重新下载"),
                             QStringLiteral("提示"));
    accept();
}

void Tfrm_downloads::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Escape goes through the cancel button, which rejects the dialog.
        m_cancel->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace client
