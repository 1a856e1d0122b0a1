#pragma once

#include <QList>
#include <QString>

#include "client/core/remotecommands.h"

class QWidget;

namespace common {
class DataSet;
}

namespace client {

// Record-editing windows name each field after the column it edits ("bh_Edit" edits `bh`); the
// routines here validate, insert, update, fill and clear records from those fields without
// knowing the table. Profiles differ in which controls they visit and in a few rules:
//   plain  — the form's own (top-level) controls;
//   nested — every control of the form, also inside panels and pages;
//   coded  — the top-level controls, also binding plain (non-editable) combo boxes.
enum class BindProfile { Plain, Nested, Coded };

enum class ControlKind { Edit, MaskedDate, Memo, EditableCombo, StandardCombo, DatePicker, CheckBox };

struct BoundControl {
    QWidget* widget = nullptr;
    QString name;    // objectName
    QString column;  // the part of the name before its first "_"
    ControlKind kind = ControlKind::Edit;
};

// The bound controls of a form in creation order, for a profile (check boxes without "_"
// only in the plain profile, plain combo boxes only in the coded one).
QList<BoundControl> BoundControls(QWidget* form, BindProfile profile);

// The caption of a column's label ("<column>_Label" among the form's top-level controls,
// compared without regard to case), trimmed, as written ("编    号："); empty when there is none.
QString LabelCaption(const QString& column, QWidget* form);
// The same without its trailing colon ("编    号"), as the number message names the field.
QString LabelName(const QString& column, QWidget* form);

// Checks every "_EDIT" field against the table's catalogue: text longer than the column
// (GBK bytes; integer, date-time and decimal columns exempt) or empty where the column is
// not nullable. The first failing field gets the focus and its message; then abandons.
// Reading the catalogue failing: "网络异常不能保存！", abandon.
void ValidateForm(const QString& table, QWidget* form, BindProfile profile);

// The statements, computed without the server from the table's `columns`. A field of an integer
// or decimal column goes in canonical number form, unquoted (empty: null); nothing when its text
// is not one number (`badField` then names it), so a typed "1-2", "-" or "." is never stored.
std::optional<QString> InsertFormStatement(const QString& table, QWidget* form, BindProfile profile,
                                           const QList<CatalogueColumn>& columns, BoundControl* badField = nullptr);
std::optional<QString> UpdateFormStatement(const QString& table, QWidget* form, const QString& condition, BindProfile profile,
                                           const QList<CatalogueColumn>& columns, BoundControl* badField = nullptr);

// The same for a window's save, which sends the statement itself (perhaps with others): reads
// the catalogue ("网络异常不能保存！" when it fails) and refuses a field that is not a number
// with "<caption>必须输入数字", focusing it. Each abandons on a refusal.
QString FormInsertSql(const QString& table, QWidget* form, BindProfile profile);
QString FormUpdateSql(const QString& table, QWidget* form, const QString& condition, BindProfile profile,
                      const QList<CatalogueColumn>& columns);

// One INSERT from the fields. A non-number typed for a numeric column: "<caption>必须输入数字";
// failing to insert: "保存数据失败"; each abandons.
void InsertFromForm(const QString& table, QWidget* form, BindProfile profile);
// One UPDATE from the fields where `condition`. Failing to read the catalogue: "网络异常不能保存！";
// a non-number typed for a numeric column: "<caption>必须输入数字"; failing to update:
// "更新数据失败"; each abandons.
void UpdateFromForm(const QString& table, QWidget* form, const QString& condition, BindProfile profile);

// Fields ← the current row of `rows`.
void FillFormFromRow(const common::DataSet& rows, QWidget* form, BindProfile profile);
// The current row (mode 2 and above) or a new row (mode 1) ← fields, then posted.
void PostFormToRow(common::DataSet& rows, QWidget* form, int mode, BindProfile profile);
// Empties the fields (nested: combo boxes are left alone; memos named "js10" stay; date
// pickers go to today; check boxes stay as they are).
void ClearForm(QWidget* form, BindProfile profile);

// What a list window tells the editor it opens: new record (1) or editing (2), and the code
// of the edited record before editing.
struct EditContext {
    int mode = 1;
    QString previousCode;
};

}  // namespace client
