#pragma once

#include <QDialog>
#include <QImage>
#include <QString>

class QLabel;

namespace client {

// "图象采集": takes a member's picture and saves it as a bitmap beside the program under the
// name the caller gives. Without a camera interface the picture is chosen from a file and
// previewed; "拍照(F2)" saves it, "取消(Esc)" leaves without a file.
class TForm_photo : public QDialog {
    Q_OBJECT
public:
    explicit TForm_photo(const QString& fileName = QStringLiteral("tmp.bmp"), QWidget* parent = nullptr);

    // Opens the window; the path of the saved picture when it was taken, else empty.
    static QString Capture(QWidget* parent, const QString& fileName);

    // The picture shown in the preview (from a file when there is no camera).
    bool setPicture(const QString& path);
    // Saves the preview as a bitmap under the caller's name; the saved path, empty on failure.
    QString take();
    QString savedPath() const { return m_savedPath; }
    // Where a file name given by a caller is saved: the program's folder.
    static QString TargetPath(const QString& fileName);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void choose();

    QString m_fileName;
    QString m_savedPath;
    QImage m_picture;
    QLabel* m_preview;
};

}  // namespace client
