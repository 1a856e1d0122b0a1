#pragma once

#include <QObject>
#include <QString>

class QComboBox;
class QLineEdit;
class QTableView;
class QWidget;

namespace common {
class DataSet;
}

namespace client {

// The input routines every window uses on its fields. The decisions are plain functions; the
// widget forms apply them.

// --- Single quote: fields that feed statements refuse it.

// Shows "禁止输入单引号" and abandons when `key` is a single quote; does nothing otherwise.
// The installable form is common::QuoteRefusal.
void RefuseQuote(QChar key);

// --- Number-only fields

// Whether a typed character passes a number field of `kind`: kind 1 lets the digits, "-" and
// backspace through; kind 2 also "." unless `currentText` already holds one; kind 4
// (kUnsignedDecimalKeys, amounts that cannot be negative) is kind 2 without "-"; other kinds let
// everything through. This only guards typing: a text such as "2-1" can still come about, so a
// value is always canonicalised before it reaches a command text (sqlvalues.h).
inline constexpr int kUnsignedDecimalKeys = 4;
bool FilterNumberKey(QChar key, int kind, const QString& currentText);

// What a minus sign typed into an amount that cannot be negative says.
inline constexpr char kNoNegativeAmount[] = "金额不能为负数！";

// Event filter applying FilterNumberKey to the key presses of a QLineEdit: a key whose text is
// refused is dropped (a minus sign in a kUnsignedDecimalKeys field with kNoNegativeAmount);
// keys without text (backspace, arrows, Delete) pass.
class NumberKeyFilter : public QObject {
    Q_OBJECT
public:
    NumberKeyFilter(int kind, QObject* parent);
    // Installs a filter of `kind` on `edit`, owned by it.
    static NumberKeyFilter* install(QLineEdit* edit, int kind);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int m_kind;
};

// --- Enter moves on

// True for the Enter and Return keys.
bool IsEnterKey(int key);
// Enter moves the focus from the window's focused field to the next field that takes Tab
// focus, as Tab does. True when `key` was Enter and the focus moved.
bool EnterToNext(QWidget* window, int key);
// Installs on every field of `window` (line edits, combo boxes, spin boxes, date edits,
// check boxes) a filter that applies EnterToNext to their key presses.
void InstallEnterToNext(QWidget* window);

// --- Enter in a grid

enum class GridEnterStep { None, NextColumn, NextRow, AppendRow };
// What Enter does in a grid at column position `column` (visual order) with the data set's
// 1-based current record `recNo` (0 for none) of `recordCount`: the next column while below
// `lastColumn`; otherwise the next row, or a new row on the last row or without a current record
// (and then the first column).
GridEnterStep GridEnterStepFor(int column, int lastColumn, int recNo, int recordCount);
// Applies it to a grid over a common::DataSetModel: the data set follows the grid's current row,
// then moves or appends, and the grid selects the new cell. Only Enter does anything; true when
// it did. Column numbers are the grid's visual positions.
bool GridEnterKey(QTableView* grid, int key, int lastColumn, int firstColumn);

// --- Rows added on screen

// The keys of a grid edited in place (over a common::DataSetModel), so that rows are added by
// keyboard and mouse: Enter and Tab move to the next cell and append a row after the last cell;
// Down on the last row (or in an empty grid) and Insert append a row; a double click below the
// rows or in an empty grid appends one. Enter and Tab typed in a cell's editor first commit the
// cell. A new row starts in the first column.
void InstallGridRowKeys(QTableView* grid);
// One such key on the grid (not while a cell is edited); true when it acted.
bool GridRowKey(QTableView* grid, int key);
// Appends a row and puts the cursor on its first column; false when the data set refused
// (the pending row was not posted).
bool GridAppendRow(QTableView* grid);

// --- Code and name lists

// The code of a "code-name" text: the part before the first "-"; empty when there is no "-".
QString CodeBeforeDash(const QString& text);
// Appends one item per row of `rows`, first to last: bh trimmed + "-" + mch trimmed. The data
// set's current row does not move.
void FillCodeNameList(const common::DataSet& rows, QComboBox* combo);

// --- Look

// From now on every read-only text field of the program looks read-only (the window's colour
// behind its text), whenever it becomes so. Installed once, for the whole application.
void InstallReadOnlyLook();
// The same for one field now (the filter applies it on every change).
void ApplyReadOnlyLook(QWidget* field);

// --- Boxes, the computer, dates

// Information box: caption "提示信息", information icon, one OK button.
void InfoBox(const QString& text);
// This computer's network name; empty when it cannot be read.
QString ComputerName();

// True when a masked date field ("yyyy-MM-dd") is empty (only blanks and separators) or holds
// a valid date.
bool DateFieldAcceptable(const QString& text);
// When `field` holds neither the empty mask nor a valid date: InfoBox(message) and the focus
// back to the field; false then.
bool CheckDateField(QLineEdit* field, const QString& message);

}  // namespace client
