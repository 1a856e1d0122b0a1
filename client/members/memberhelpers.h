#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QWidget;

namespace client {

class DataGrid;

// Routines the member windows share.

// True for "admin", otherwise when the operator holds the named right in S_czy_qx. A failing
// query reports and abandons.
bool OperatorHasRight(const QString& right);

// A column or table name as an SQL identifier: between double quotes, inner quotes doubled.
// Custom member fields and follow-up items carry names the administrator typed.
QString QuoteIdentifier(const QString& name);

// An SQL blob literal X'..' of the bytes; null for none.
QString BlobLiteral(const QByteArray& bytes);

// What a photo file's extension says about its bytes: the last four characters of the stored
// name, ".bmp" for a bitmap, anything else a JPEG. Used as a hint; the picture is decoded from its
// content when the hint does not fit it.
const char* PhotoFormatHint(const QString& storedName);

// Print preview and spreadsheet export of a grid, provided by the print and export work; the
// buttons do nothing while these are unset. `title` is the window caption.
using GridAction = std::function<void(QWidget* window, DataGrid* grid, const QString& title)>;
void SetGridPrintAction(GridAction action);
void SetGridExportAction(GridAction action);
void RunGridPrint(QWidget* window, DataGrid* grid, const QString& title);
void RunGridExport(QWidget* window, DataGrid* grid, const QString& title);

}  // namespace client
