#pragma once

#include <QDialog>

class QLineEdit;
class QProgressBar;
class QTabWidget;

namespace server {

class ServiceController;

// The backup and restore window; opened with only the page of its menu entry.
class Tsjbfhffrm : public QDialog {
    Q_OBJECT
public:
    enum class Page { Backup, Restore };
    Tsjbfhffrm(ServiceController* controller, Page page, QWidget* parent = nullptr);

    QLineEdit* folderField() const { return m_folder; }
    QLineEdit* fileField() const { return m_file; }
    QLineEdit* restoreField() const { return m_restoreFile; }

    void backup();   // "&O确定" on the backup page
    void restore();  // "&O确定" on the restore page

private:
    void finishProgress();

    ServiceController* m_controller;
    QProgressBar* m_progress;
    QLineEdit* m_folder;
    QLineEdit* m_file;
    QLineEdit* m_restoreFile;
};

}  // namespace server
