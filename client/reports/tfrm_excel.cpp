/*
 * Shows the export window for one sheet and writes it to a file. The window collects a folder, a
 * file name and a format, and save() checks them, adds the extension and asks before replacing a
 * file. It then writes the sheet through WriteExport while driving the progress bar, records the
 * path and accepts. Every window starts in the folder held by exportFolder(), which
 * SetExportFolder changes for all later windows. ExportGrid builds the sheet from a grid and runs
 * the window modally.
 */
#include "client/reports/tfrm_excel.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/core/datagrid.h"
#include "common/dialogs.h"

namespace client {

namespace {

QString& exportFolder()
{
    // Function-local static, so it starts empty, is shared by every window and lasts for the whole
    // process.
    static QString folder;
    return folder;
}

}  // namespace

void SetExportFolder(const QString& folder)
{
    exportFolder() = folder;
}

Tfrm_Excel::Tfrm_Excel(ExportSheet sheet, const QString& fileName, QWidget* parent)
    : OkCancelDialog(parent), m_sheet(std::move(sheet))
{
    setObjectName(QStringLiteral("frm_Excel"));
    setWindowTitle(QStringLiteral("导出"));
    auto* grid = new QGridLayout;
    // An empty export folder falls back to the home folder.
    m_dir = new QLineEdit(exportFolder().isEmpty() ? QDir::homePath() : exportFolder(), this);
    m_dir->setObjectName(QStringLiteral("dirEdit"));
    auto* browseButton = new QPushButton(QStringLiteral("…"), this);
    browseButton->setObjectName(QStringLiteral("dir_Button"));
    browseButton->setAutoDefault(false);
    connect(browseButton, &QPushButton::clicked, this, [this] { browse(); });
    m_name = new QLineEdit(fileName, this);
    m_name->setObjectName(QStringLiteral("filenameEdit"));
    m_type = new QComboBox(this);
    m_type->setObjectName(QStringLiteral("type_ComboBox"));
    // Workbooks are written as .xlsx, which every current spreadsheet program opens.
    m_type->addItem(QStringLiteral("Microsoft Excel (*.xlsx)"), int(ExportFormat::Xlsx));
    m_type->addItem(QStringLiteral("HTML 文档 (*.htm)"), int(ExportFormat::Html));
    m_type->addItem(QStringLiteral("文本文件(空格分隔) (*.txt)"), int(ExportFormat::Text));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    // A QProgressBar whose range is 0..0 shows a busy indicator, so an empty sheet still gets the
    // range 0..1.
    m_progress->setRange(0, std::max(1, int(m_sheet.rowCount())));
    m_progress->setValue(0);
    grid->addWidget(new QLabel(QStringLiteral("保存在："), this), 0, 0);
    grid->addWidget(m_dir, 0, 1);
    grid->addWidget(browseButton, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("文件名："), this), 1, 0);
    grid->addWidget(m_name, 1, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("保存类型："), this), 2, 0);
    grid->addWidget(m_type, 2, 1, 1, 2);
    grid->addWidget(m_progress, 3, 0, 1, 3);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttonRow());
    resize(460, 200);
}

void Tfrm_Excel::browse()
{
    const QString dir = QFileDialog::getExistingDirectory(this, QStringLiteral("保存在："), m_dir->text());
    if (!dir.isEmpty()) m_dir->setText(dir);
}

void Tfrm_Excel::save()
{
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        m_name->setFocus();
        common::Dialogs::message(QStringLiteral("保存文件名不能为空！"), QStringLiteral("提示"),
                                 common::DialogIcon::Warning);
        // An empty name gives the name field focus and abandons the save before any path is built.
        common::Abandon();
    }
    const auto format = ExportFormat(m_type->currentData().toInt());
    QString folder = m_dir->text().trimmed();
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
    QString fileName = name;
    // The extension test ignores case, so a typed name that already ends in the format's extension
    // in any case keeps it, and any other name gets it appended.
    if (!fileName.endsWith(ExportExtension(format), Qt::CaseInsensitive)) fileName += ExportExtension(format);
    const QString path = QDir(folder).filePath(fileName);
    if (QFileInfo::exists(path) &&
        !common::Dialogs::askYesNo(QLatin1Char('"') + path + QStringLiteral("\" 文件已经存在，是否覆盖？"),
                                   QStringLiteral("提示"))) {
        m_name->setFocus();
        common::Abandon();
    }
    QString error;
    m_progress->setValue(0);
    // Short-circuit: when the folder does not exist, WriteExport is not called and `written` stays
    // false. The callback moves the bar every 256 rows and on the last row, so large sheets do not
    // repaint on every row.
    const bool written = QDir(folder).exists() && WriteExport(format, m_sheet, path, &error, [this](int row) {
                             if (row % 256 == 0 || row == m_sheet.rowCount()) m_progress->setValue(row);
                         });
    if (!written) common::AbandonWith(QStringLiteral("文件保存错误！"));
    // Set only after a successful write, so writtenPath() keeps the previous value when a save is
    // abandoned.
    m_written = path;
    accept();
}

void ExportGrid(QWidget* window, const DataGrid& grid, const QString& title)
{
    Tfrm_Excel dialog(SheetFromGrid(grid, title), title, window);
    dialog.exec();
}

}  // namespace client
