#pragma once

#include "client/core/okcanceldialog.h"
#include "client/reports/gridexport.h"

class QComboBox;
class QLineEdit;
class QProgressBar;

namespace client {

// The export window "导出": writes a grid with its title and captions to a workbook (.xlsx), an
// HTML document or a blank-separated text file in a chosen folder.
class Tfrm_Excel : public OkCancelDialog {
    Q_OBJECT
public:
    // `sheet` is what the grid shows; `fileName` the proposed name (without extension).
    Tfrm_Excel(ExportSheet sheet, const QString& fileName, QWidget* parent = nullptr);

    void save() override;

    QLineEdit* dirEdit() const { return m_dir; }
    QLineEdit* filenameEdit() const { return m_name; }
    QComboBox* typeBox() const { return m_type; }
    // The file the last confirmation wrote.
    QString writtenPath() const { return m_written; }

private:
    void browse();

    ExportSheet m_sheet;
    QLineEdit* m_dir;
    QLineEdit* m_name;
    QComboBox* m_type;
    QProgressBar* m_progress;
    QString m_written;
};

// The "导出" of every list and report window: the export window for what `grid` shows, with the
// window's caption as title and proposed file name. An empty grid exports its captions only.
void ExportGrid(QWidget* window, const DataGrid& grid, const QString& title);
// The folder the export window proposes at first (the home folder unless set; tests set it).
void SetExportFolder(const QString& folder);

}  // namespace client
