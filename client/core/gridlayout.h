#pragma once

#include <QString>

class QTableView;

namespace client {

// Grid column layouts of one computer, in the settings key "Tarnwell", one group per grid key
// (chosen by each window). Column i counts the grid's columns in their shown order from 0; its
// values are "columns"+i (width), "columns_name"+i (field name) and "columns_caption"+i (title).
// Field names are those of the data set behind the grid's common::DataSetModel.

// Writes the widths of every column, then shows "设置成功！" (caption "提示").
void SaveGridWidths(const QString& gridKey, QTableView* grid);
// Writes width, field name and title of every column, then shows "设置成功！".
void SaveGridLayout(const QString& gridKey, QTableView* grid);

// Nothing when the grid key was never saved. Otherwise every column, in order, takes its stored
// width; a column whose stored width is missing or empty (a layout saved with fewer columns)
// keeps its width, field and title. A width of 0 hides the column.
void LoadGridWidths(const QString& gridKey, QTableView* grid);
// As LoadGridWidths, and column i also shows the stored field (moved there from where it was)
// under the stored title. A stored field that the grid does not have leaves column i's field
// and title as they are.
void LoadGridLayout(const QString& gridKey, QTableView* grid);

}  // namespace client
