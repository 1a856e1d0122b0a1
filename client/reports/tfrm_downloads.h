#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace client {

// "上传文件" / "下载文件": one file shared through the database (s_newrj). Upload (admin only,
// the server refuses anybody else) replaces the stored file in one transaction; download writes
// the stored bytes under a folder the operator chooses, with the stored name reduced to a plain
// file name, asking before it replaces a file. Nothing is ever run.
class Tfrm_downloads : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Upload, Download };
    Tfrm_downloads(Mode mode, QWidget* parent = nullptr);

    void upload();
    void download();
    // The browse button: a file to upload, or a folder to download into.
    void browse();

    QLineEdit* pathEdit() const { return m_path; }
    QString storedName() const { return m_storedName; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The stored file's name, read when the download window opens.
    void readStoredName();

    Mode m_mode;
    QLineEdit* m_path;
    QLabel* m_label;
    QLabel* m_status;
    QPushButton* m_browse;
    QPushButton* m_go;
    QPushButton* m_cancel;
    QString m_storedName;
    bool m_read = false;
};

}  // namespace client
