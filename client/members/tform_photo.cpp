/*
 * Provides a modal dialog that previews an image picked from a file and saves it as a BMP in the
 * application's folder. setPicture loads the image into m_picture and shows a scaled copy. take
 * writes m_picture under the name given at construction and records the path, which Capture
 * returns after the dialog is accepted. The take button and F2 share one path: choose a file when
 * nothing is loaded yet, then accept only if the save succeeded.
 */
#include "client/members/tform_photo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/dialogs.h"

namespace client {

TForm_photo::TForm_photo(const QString& fileName, QWidget* parent) : QDialog(parent), m_fileName(fileName)
{
    setObjectName(QStringLiteral("Form_photo"));
    setWindowTitle(QStringLiteral("图象采集"));
    m_preview = new QLabel(this);
    m_preview->setObjectName(QStringLiteral("Panel1"));
    m_preview->setFixedSize(320, 240);
    m_preview->setFrameShape(QFrame::Box);
    m_preview->setAlignment(Qt::AlignCenter);
    auto* open = new QPushButton(QStringLiteral("选择图片"), this);
    open->setObjectName(QStringLiteral("xz_Button"));
    auto* takeButton = new QPushButton(QStringLiteral("拍照(F2)"), this);
    takeButton->setObjectName(QStringLiteral("pz_Button"));
    auto* cancel = new QPushButton(QStringLiteral("取消(Esc)"), this);
    cancel->setObjectName(QStringLiteral("cl_Button"));
    // None of the three is auto-default, so Enter neither saves nor cancels.
    for (QPushButton* b : {open, takeButton, cancel}) b->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(open);
    buttons->addStretch();
    buttons->addWidget(takeButton);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_preview);
    layout->addLayout(buttons);
    connect(open, &QPushButton::clicked, this, [this] { choose(); });
    connect(takeButton, &QPushButton::clicked, this, [this] {
        // If the file choice is cancelled, take returns empty and the dialog stays open.
        if (m_picture.isNull()) choose();
        if (!take().isEmpty()) accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString TForm_photo::TargetPath(const QString& fileName)
{
    // A bare name such as tmp.bmp lands in the executable's folder; QDir::filePath returns an
    // absolute name unchanged.
    return QDir(QCoreApplication::applicationDirPath()).filePath(fileName);
}

QString TForm_photo::Capture(QWidget* parent, const QString& fileName)
{
    TForm_photo window(fileName, parent);
    // Anything but Accepted, including Esc or closing the window, yields an empty string.
    if (window.exec() != QDialog::Accepted) return {};
    return window.savedPath();
}

bool TForm_photo::setPicture(const QString& path)
{
    QImage image(path);
    // A file that does not decode leaves the previous picture and preview in place and returns
    // false.
    if (image.isNull()) return false;
    m_picture = image;
    // The preview is scaled to the label's fixed 320×240 keeping the aspect ratio, while m_picture
    // keeps the full image, which is what take saves.
    m_preview->setPixmap(
        QPixmap::fromImage(image).scaled(m_preview->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return true;
}

void TForm_photo::choose()
{
    const QString path = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                      QStringLiteral("图片 (*.bmp *.jpg *.jpeg *.png);;所有文件 (*)"));
    // Cancelling the file dialog gives an empty path and changes nothing.
    if (!path.isEmpty()) setPicture(path);
}

QString TForm_photo::take()
{
    if (m_picture.isNull()) return {};
    const QString path = TargetPath(m_fileName);
    // The format is forced to BMP whatever the extension. A failed write leaves m_savedPath as it
    // was and returns empty, so the dialog does not accept.
    if (!m_picture.save(path, "BMP")) return {};
    m_savedPath = path;
    return path;
}

void TForm_photo::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F2) {
        if (m_picture.isNull()) choose();
        if (!take().isEmpty()) accept();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace client
