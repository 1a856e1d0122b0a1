/*
 * Routes a list window's print and export commands. Each Run function calls the action installed
 * through its setter, which is held in a function-local static, and otherwise falls back to a
 * preview of the grid or a not-provided message. Both print entry points go through one helper
 * that turns the grid's data set and visible columns into a VmGridCall block and hands it to the
 * print module. The two entry points differ only in the mode text and the layout they pass. The
 * UTF-8 buffers that the block points into are that helper's locals, so the block is valid only
 * during the module call.
 */
#include "client/core/gridactions.h"

#include <QSet>
#include <QWidget>

#include "client/core/datagrid.h"
#include "client/core/printmodule.h"
#include "client/core/windowregistry.h"
#include "common/dataset.h"
#include "common/dialogs.h"

namespace client {

namespace {

// Function-local statics exist on first use, whatever the order of static initialisation. An empty
// std::function means no action has been set.
GridAction& printAction()
{
    static GridAction action;
    return action;
}

GridAction& exportAction()
{
    static GridAction action;
    return action;
}

// The window's name as the print settings know it: its class name without the "T".
QString SettingsKeyOf(const QWidget* window)
{
    // With no window the settings key is the fixed "grid". An object name, when set, wins over the
    // class name.
    if (!window) return QStringLiteral("grid");
    if (!window->objectName().isEmpty()) return window->objectName();
    QString name = QString::fromLatin1(window->metaObject()->className());
    // Strips any namespace qualifier. For "client::ItemList", lastIndexOf(':') is 7, so mid(8)
    // gives "ItemList". With no colon, lastIndexOf is -1 and the whole name is kept.
    return name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
}

}  // namespace

namespace {

bool PrintGrid(QWidget* window, DataGrid* grid, const GridPrintLayout& layout, const char* mode, GridOutput output)
{
    // With no grid, or no data set behind it, nothing is printed and false is returned without any
    // message.
    if (!grid || !grid->dataSet()) return false;
    const common::DataSet& rows = *grid->dataSet();
    const PrintTable table = PrintTable::fromDataSet(rows);
    const QStringList sums = grid->sumFields();
    // The sum fields become a set so the column builder can mark which columns carry footer
    // totals.
    const PrintColumns columns(*grid->view(), rows, QSet<QString>(sums.cbegin(), sums.cend()));
    // These byte arrays must outlive the module call below, because the call block keeps only
    // their constData pointers.
    const QByteArray titleText = layout.title.toUtf8();
    const QByteArray right = layout.bottomRight.toUtf8();
    const QByteArray left = layout.bottomLeft.toUtf8();
    const QByteArray cells = layout.headerCells.toUtf8();
    const QByteArray key = SettingsKeyOf(window).toUtf8();

    VmGridCall call{};
    call.data = table.table();
    call.columnCount = columns.count();
    call.columns = columns.columns();
    call.title = titleText.constData();
    call.bottomRight = right.constData();
    call.bottomLeft = left.constData();
    call.sumList = "";
    call.settingsKey = key.constData();
    call.mode = mode;
    call.headerCells = cells.constData();
    call.footerCells = "";
    call.headerColumns = layout.headerColumns;
    call.headerRows = layout.headerRows;
    // Preview goes to the module's "Showdyyl" entry; direct printing goes to "Showdy".
    const char* entry = output == GridOutput::Preview ? "Showdyyl" : "Showdy";
    const PrintCallResult result = CallPrintModule(QStringLiteral("printmod"), entry, &call, window);
    // A missing module is said too: the operator pressed "打印" and must learn why nothing came.
    if (result == PrintCallResult::Missing)
        common::Dialogs::message(QStringLiteral("运行该模块缺少必要的文件，请重新安装"));
    // Any result other than Done, including Missing, makes PrintGridDocument return false.
    return result == PrintCallResult::Done;
}

}  // namespace

void PrintGridRows(QWidget* window, DataGrid* grid, const QString& title, GridOutput output)
{
    GridPrintLayout layout;
    layout.title = title;
    // Only the title is set, so the corner texts and header cells stay empty and the header
    // columns and rows stay 0. The result is dropped.
    PrintGrid(window, grid, layout, "1", output);
}

bool PrintGridDocument(QWidget* window, DataGrid* grid, const GridPrintLayout& layout, GridOutput output)
{
    return PrintGrid(window, grid, layout, "0", output);
}

void SetGridPrintAction(GridAction action)
{
    printAction() = std::move(action);
}

void SetGridExportAction(GridAction action)
{
    exportAction() = std::move(action);
}

void RunGridPrint(QWidget* window, DataGrid* grid, const QString& title)
{
    // An installed action replaces the default entirely; without one the rows go to the preview.
    if (printAction())
        printAction()(window, grid, title);
    else
        PrintGridRows(window, grid, title, GridOutput::Preview);
}

void RunGridExport(QWidget* window, DataGrid* grid, const QString& title)
{
    if (exportAction())
        exportAction()(window, grid, title);
    else
        SayNotProvided();
}

}  // namespace client
