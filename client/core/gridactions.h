#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace client {

class DataGrid;

// Print, preview and spreadsheet export of a list window's grid ("打印" Ctrl+P, "导出" Ctrl+C),
// shared by every list window. `window` is the list window (its objectName keys the print
// settings), `title` its caption.

// How the rows go to paper: at once with the stored settings, or through the preview window.
enum class GridOutput { Print, Preview };

// Prints or previews the grid's rows, columns and footer sums through the grid print module
// ("printmod") in the list style (mode "1"). A module that is missing or fails says
// "运行该模块缺少必要的文件，请重新安装".
void PrintGridRows(QWidget* window, DataGrid* grid, const QString& title, GridOutput output);

// A document's print through the same module: mode "0" with header cells ("11单据：...#12..."),
// laid out in `headerColumns` × `headerRows`, and the texts at the bottom corners. True when the
// module's entry ran (a missing module says so, a failing one shows its message).
struct GridPrintLayout {
    QString title;
    QString bottomRight;
    QString bottomLeft;
    QString headerCells;
    int headerColumns = 0;
    int headerRows = 0;
};
bool PrintGridDocument(QWidget* window, DataGrid* grid, const GridPrintLayout& layout, GridOutput output);

// What the list windows' "打印" and "导出" run. Printing previews through PrintGridRows unless
// another action is set; export says "该功能尚未提供" until the export window sets its action.
using GridAction = std::function<void(QWidget* window, DataGrid* grid, const QString& title)>;
void SetGridPrintAction(GridAction action);
void SetGridExportAction(GridAction action);
void RunGridPrint(QWidget* window, DataGrid* grid, const QString& title);
void RunGridExport(QWidget* window, DataGrid* grid, const QString& title);

}  // namespace client
