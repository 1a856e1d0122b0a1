/*
 * Binds a form's widgets to a table's columns by object name, the column being the part before the
 * first underscore. BoundControls picks the widgets a profile binds; ValidateForm checks them
 * against the server's column catalogue, the statement builders turn their values into insert or
 * update text, FillFormFromRow and PostFormToRow copy between them and a DataSet's current row,
 * and ClearForm empties them. The three profiles differ in which widgets bind and in how
 * "code-name" texts are split into a code and a name. Failures show a message and leave through
 * common::Abandon or AbandonWith instead of returning.
 */
#include "client/core/formbinding.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "client/core/bindwidgets.h"
#include "client/core/inputhelpers.h"
#include "client/core/sqlvalues.h"
#include "common/dataset.h"
#include "common/datetext.h"
#include "common/dialogs.h"
#include "common/gbk.h"
#include "common/quoting.h"

namespace client {
namespace {

using common::QuoteSql;

// Shared message for a column catalogue that cannot be read, used by ValidateForm, FormInsertSql
// and UpdateFromForm.
const QString kCatalogueFailed = QStringLiteral("网络异常不能保存！");

bool nameHas(const BoundControl& c, const char* part, Qt::CaseSensitivity cs = Qt::CaseSensitive)
{
    return c.name.contains(QLatin1String(part), cs);
}

// A lookup edit holds a "code-name" text, of which only the code is stored.
bool isLookup(const BoundControl& c)
{
    return nameHas(c, "_ButtonEdit");
}

std::optional<ControlKind> kindOf(QWidget* w)
{
    // Masked date edits are line edits too, so they are told apart first. A QDateEdit, though a
    // spin box, is classed as a date picker.
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return IsMaskedDateEdit(edit) ? ControlKind::MaskedDate : ControlKind::Edit;
    if (qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w)) return ControlKind::Memo;
    if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->isEditable() ? ControlKind::EditableCombo : ControlKind::StandardCombo;
    if (qobject_cast<DatePicker*>(w) || qobject_cast<QDateEdit*>(w)) return ControlKind::DatePicker;
    if (qobject_cast<QCheckBox*>(w)) return ControlKind::CheckBox;
    // Every other widget, spin boxes included, is never bound.
    return std::nullopt;
}

// Compound controls and grids are leaves: their inner widgets are never fields.
bool isLeaf(QWidget* w)
{
    return kindOf(w).has_value() || qobject_cast<QAbstractItemView*>(w) || qobject_cast<QAbstractSpinBox*>(w);
}

void collect(QWidget* parent, bool deep, QList<QWidget*>* out)
{
    for (QObject* child : parent->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        // Child windows, such as dialogs parented to the form, are skipped with all their
        // contents.
        if (!w || w->isWindow()) continue;
        out->append(w);
        // Shallow collection takes only the form's direct children.
        if (deep && !isLeaf(w)) collect(w, true, out);
    }
}

QString textOf(QWidget* w)
{
    if (auto* e = qobject_cast<QLineEdit*>(w)) return IsMaskedDateEdit(e) ? MaskedDateText(e) : e->text();
    if (auto* m = qobject_cast<QPlainTextEdit*>(w)) return m->toPlainText();
    if (auto* t = qobject_cast<QTextEdit*>(w)) return t->toPlainText();
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
    return {};
}

void setTextOf(QWidget* w, const QString& text)
{
    // A combo gets both its edit text and its current text; widgets other than these four are left
    // untouched.
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(text);
    else if (auto* m = qobject_cast<QPlainTextEdit*>(w)) m->setPlainText(text);
    else if (auto* t = qobject_cast<QTextEdit*>(w)) t->setPlainText(text);
    else if (auto* c = qobject_cast<QComboBox*>(w)) c->setEditText(text), c->setCurrentText(text);
}

// A date picker's date and whether it holds one (an unchecked picker holds none).
QDate pickerDate(QWidget* w, bool* checked)
{
    if (auto* p = qobject_cast<DatePicker*>(w)) {
        *checked = p->isChecked();
        return p->date();
    }
    *checked = true;
    // Reached only for date-picker controls, which kindOf gives only to DatePicker and QDateEdit;
    // a QDateEdit always counts as holding a date.
    return static_cast<QDateEdit*>(w)->date();
}

void setPicker(QWidget* w, const QDate& date, std::optional<bool> checked)
{
    if (auto* p = qobject_cast<DatePicker*>(w)) {
        p->setDate(date);
        // The tick changes only when one is given and the picker is checkable.
        if (checked && p->isCheckable()) p->setChecked(*checked);
    } else if (auto* d = qobject_cast<QDateEdit*>(w)) {
        d->setDate(date);
    }
}

bool isChecked(QWidget* w)
{
    // Called only for check-box controls.
    return static_cast<QCheckBox*>(w)->isChecked();
}

// Code before the first "-" of a trimmed code-and-name text, or the trimmed text.
QString codeOf(const QString& text)
{
    const QString t = text.trimmed();
    // Example: " 012 - Office " gives "012"; "012" stays "012".
    return t.contains(QLatin1Char('-')) ? CodeBeforeDash(t).trimmed() : t;
}

const CatalogueColumn* findColumn(const QList<CatalogueColumn>& columns, const QString& name)
{
    for (const CatalogueColumn& c : columns)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

bool numericXtype(int xtype)
{
    // Columns of these xtypes skip the length check in ValidateForm.
    return xtype == 56 || xtype == 61 || xtype == 106;
}

[[noreturn]] void failField(QWidget* field, const QString& message)
{
    common::Dialogs::message(message, QStringLiteral("提示"), common::DialogIcon::Error);
    field->setFocus();
    // Focus goes back to the field before leaving, so the user can correct it at once; the
    // function never returns.
    common::Abandon();
}

// A typed number as it goes into a statement: canonical and unquoted, null when empty;
// nothing when the text is not one number of the column's kind.
bool decimalXtype(int xtype)
{
    // Together with kXtypeInteger this decides which edits go through numberValue.
    return xtype == kXtypeDecimal || xtype == 60 || xtype == 122 || xtype == 62;  // decimal, money, smallmoney, float
}

std::optional<QString> numberValue(const QString& text, int xtype)
{
    const QString typed = text.trimmed();
    if (typed.isEmpty()) return QStringLiteral("null");
    // Integer columns use CanonicalInteger, every other number column CanonicalNumber; empty text
    // becomes an unquoted null, so a number column can be cleared.
    return xtype == kXtypeInteger ? CanonicalInteger(typed) : CanonicalNumber(typed);
}

[[noreturn]] void refuseNumber(const BoundControl& bad, QWidget* form)
{
    // The message uses the label's caption without its trailing colon.
    failField(bad.widget, LabelName(bad.column, form) + QStringLiteral("必须输入数字"));
}

// A field's value as text of the row (dates of a date field as "yyyy-MM-dd").
QString rowText(const common::DataSet& rows, const QString& field)
{
    return rows.text(field);
}

}  // namespace

QList<BoundControl> BoundControls(QWidget* form, BindProfile profile)
{
    QList<QWidget*> widgets;
    // Only the Nested profile looks inside containers.
    collect(form, profile == BindProfile::Nested, &widgets);
    QList<BoundControl> out;
    for (QWidget* w : widgets) {
        const auto kind = kindOf(w);
        const QString name = w->objectName();
        // Unnamed and Qt-internal widgets never bind.
        if (!kind || name.isEmpty() || name.startsWith(QLatin1String("qt_"))) continue;
        // Outside Plain a check box binds only with an underscore in its name: "col_CheckBox"
        // binds, "col" does not.
        if (*kind == ControlKind::CheckBox && profile != BindProfile::Plain && !name.contains(QLatin1Char('_'))) continue;
        if (*kind == ControlKind::StandardCombo && profile != BindProfile::Coded) continue;
        // The column is the name before the first underscore: "bh_Edit" maps to "bh"; a name
        // without one is its own column.
        out.append({w, name, name.section(QLatin1Char('_'), 0, 0), *kind});
    }
    return out;
}

QString LabelCaption(const QString& column, QWidget* form)
{
    // Only the form's direct children are searched, without case, and the first match is used.
    const QString wanted = column + QStringLiteral("_Label");
    for (QObject* child : form->children()) {
        auto* label = qobject_cast<QLabel*>(child);
        if (!label || label->objectName().compare(wanted, Qt::CaseInsensitive) != 0) continue;
        return label->text().trimmed();
    }
    return {};
}

QString LabelName(const QString& column, QWidget* form)
{
    QString caption = LabelCaption(column, form);
    while (caption.endsWith(QChar(0xFF1A)) || caption.endsWith(QLatin1Char(':'))) caption.chop(1);
    return caption.trimmed();
}

void ValidateForm(const QString& table, QWidget* form, BindProfile profile)
{
    // Reads each column's type, name, length and nullability for the table; the table name is
    // quoted.
    const auto columns = TryReadCatalogue(QStringLiteral("select xtype,name,length,isnullable from syscolumns where id=(select id from sysobjects where name=") +
                                          QuoteSql(table) + QLatin1Char(')'));
    if (!columns) common::AbandonWith(kCatalogueFailed);
    const bool nested = profile == BindProfile::Nested;
    // Coded forms are validated as Plain, so their standard combos are not checked.
    for (const BoundControl& c : BoundControls(form, nested ? BindProfile::Nested : BindProfile::Plain)) {
        // Only widgets whose name holds "_EDIT" in any case are checked, and only when their
        // column exists in the table.
        if (!c.name.toUpper().contains(QLatin1String("_EDIT"))) continue;
        const CatalogueColumn* col = findColumn(*columns, c.column);
        if (!col) continue;
        QString text;
        bool lengthExempt = false;
        switch (c.kind) {
        case ControlKind::Edit:
        case ControlKind::MaskedDate:
            text = textOf(c.widget).trimmed();
            lengthExempt = numericXtype(col->xtype);
            break;
        case ControlKind::EditableCombo: {
            const QString raw = textOf(c.widget);
            // Outside Nested only the code before the first "-" is measured: "01-Main" gives "01".
            text = (!nested && raw.contains(QLatin1Char('-'))) ? raw.left(raw.indexOf(QLatin1Char('-'))).trimmed() : raw.trimmed();
            break;
        }
        case ControlKind::Memo: text = textOf(c.widget).trimmed(); break;
        // Date pickers, check boxes and standard combos are not checked.
        default: continue;
        }
        const QString caption = LabelCaption(c.column, form);
        // Length counts GBK bytes, so a Chinese character takes two: a column of length 10 holds
        // five.
        if (!lengthExempt && col->length > 0 && common::GbkLength(text) > col->length)
            failField(c.widget, caption + QStringLiteral("输入字符不能大于") + QString::number(col->length));
        // The first failing field stops validation through failField, which does not return.
        if (!col->nullable && text.isEmpty()) failField(c.widget, caption + QStringLiteral("不能为空"));
    }
}

std::optional<QString> InsertFormStatement(const QString& table, QWidget* form, BindProfile profile,
                                           const QList<CatalogueColumn>& columns, BoundControl* badField)
{
    // Names and values are appended together, so each stays at the same index.
    QStringList names, values;
    const bool plain = profile == BindProfile::Plain;
    for (const BoundControl& c : BoundControls(form, profile)) {
        // Controls whose name holds "Edit_T" are never inserted.
        if (nameHas(c, "Edit_T")) continue;
        QString value;
        switch (c.kind) {
        case ControlKind::Edit: {
            const CatalogueColumn* col = findColumn(columns, c.column);
            if (isLookup(c)) {
                value = QuoteSql(codeOf(textOf(c.widget)));
            } else if (col && (col->xtype == kXtypeInteger || decimalXtype(col->xtype))) {
                const auto number = numberValue(textOf(c.widget), col->xtype);
                if (!number) {
                    if (badField) *badField = c;
                    // The first bad number stops building, and its control is reported through
                    // badField.
                    return std::nullopt;
                }
                value = *number;
            } else {
                value = QuoteSql(textOf(c.widget).trimmed());
            }
            break;
        }
        case ControlKind::MaskedDate: value = QuoteSql(textOf(c.widget).trimmed()); break;
        case ControlKind::Memo:
            // Outside Plain, "js10" memos are left out of the insert.
            if (!plain && nameHas(c, "js10")) continue;
            value = QuoteSql(textOf(c.widget).trimmed());
            break;
        // Plain stores the combo's whole text; the other profiles store only its code.
        case ControlKind::EditableCombo: value = QuoteSql(plain ? textOf(c.widget).trimmed() : codeOf(textOf(c.widget))); break;
        case ControlKind::StandardCombo: value = QuoteSql(textOf(c.widget).trimmed()); break;
        case ControlKind::DatePicker: {
            bool checked = true;
            const QDate d = pickerDate(c.widget, &checked);
            // An unticked Nested picker leaves its column out of the insert.
            if (profile == BindProfile::Nested && !checked) continue;
            value = QuoteSql(common::DateText(d));
            break;
        }
        case ControlKind::CheckBox: value = isChecked(c.widget) ? QStringLiteral("1") : QStringLiteral("0"); break;
        }
        // Column names go into the insert in upper case.
        names << c.column.toUpper();
        values << value;
    }
    return QStringLiteral("insert into %1 (%2) values (%3)").arg(table, names.join(QLatin1Char(',')), values.join(QLatin1Char(',')));
}

std::optional<QString> UpdateFormStatement(const QString& table, QWidget* form, const QString& condition, BindProfile profile,
                                           const QList<CatalogueColumn>& columns, BoundControl* badField)
{
    QStringList sets;
    const bool plain = profile == BindProfile::Plain;
    for (const BoundControl& c : BoundControls(form, profile)) {
        QString value;
        switch (c.kind) {
        case ControlKind::Edit: {
            const CatalogueColumn* col = findColumn(columns, c.column);
            // Unlike the insert, an edit whose column is not in the catalogue is left out of the
            // update.
            if (!col) continue;
            if (isLookup(c)) {
                value = QuoteSql(codeOf(textOf(c.widget)));
            } else if (col->xtype == kXtypeInteger || decimalXtype(col->xtype)) {
                // Numbers go in canonical form in every profile: never as typed, so a typed text
                // can neither become SQL nor be stored as text in a number column.
                const auto number = numberValue(textOf(c.widget), col->xtype);
                if (!number) {
                    if (badField) *badField = c;
                    return std::nullopt;
                }
                value = *number;
            } else {
                // Date-times are quoted too: an unquoted date would be read as a subtraction.
                value = QuoteSql(textOf(c.widget).trimmed());
            }
            break;
        }
        // Unlike the insert, these values are quoted untrimmed.
        case ControlKind::MaskedDate: value = QuoteSql(textOf(c.widget)); break;
        case ControlKind::Memo:
            // Here "js10" memos are skipped only in the Coded profile.
            if (profile == BindProfile::Coded && nameHas(c, "js10")) continue;
            value = QuoteSql(textOf(c.widget));
            break;
        case ControlKind::EditableCombo: {
            const QString t = textOf(c.widget);
            value = QuoteSql(!plain && t.contains(QLatin1Char('-')) ? CodeBeforeDash(t) : t);
            break;
        }
        case ControlKind::StandardCombo: value = QuoteSql(textOf(c.widget)); break;
        case ControlKind::DatePicker: {
            bool checked = true;
            const QDate d = pickerDate(c.widget, &checked);
            // An unticked Nested picker sets its column to null.
            value = (profile == BindProfile::Nested && !checked) ? QStringLiteral("null") : QuoteSql(common::DateText(d));
            break;
        }
        case ControlKind::CheckBox:
            // The Plain profile never updates check boxes.
            if (plain) continue;
            value = isChecked(c.widget) ? QStringLiteral("1") : QStringLiteral("0");
            break;
        }
        sets << c.column + QLatin1Char('=') + value;
    }
    // With nothing to set there is no statement; FormUpdateSql then reports a general failure.
    if (sets.isEmpty()) return std::nullopt;
    // The condition is placed into the statement exactly as given.
    return QStringLiteral("update %1 set %2 where %3").arg(table, sets.join(QLatin1Char(',')), condition);
}

QString FormInsertSql(const QString& table, QWidget* form, BindProfile profile)
{
    const auto columns = TryReadCatalogue(ColumnCatalogueSql(table));
    if (!columns) common::AbandonWith(kCatalogueFailed);
    BoundControl bad;
    const auto sql = InsertFormStatement(table, form, profile, *columns, &bad);
    // The insert builder fails only on a bad number, so `bad` names the field.
    if (!sql) refuseNumber(bad, form);
    return *sql;
}

QString FormUpdateSql(const QString& table, QWidget* form, const QString& condition, BindProfile profile,
                      const QList<CatalogueColumn>& columns)
{
    BoundControl bad;
    const auto sql = UpdateFormStatement(table, form, condition, profile, columns, &bad);
    if (!sql) {
        // A bad number names its field; with nothing to update only the general message shows.
        if (bad.widget) refuseNumber(bad, form);
        common::AbandonWith(QStringLiteral("更新数据失败"));
    }
    return *sql;
}

void InsertFromForm(const QString& table, QWidget* form, BindProfile profile)
{
    // Numbers are checked while the statement is built, before anything runs; a failed run gives
    // the save-failed message.
    if (!TryExecSql(FormInsertSql(table, form, profile))) common::AbandonWith(QStringLiteral("保存数据失败"));
}

void UpdateFromForm(const QString& table, QWidget* form, const QString& condition, BindProfile profile)
{
    // The catalogue is read again on every update.
    const auto columns = TryReadCatalogue(ColumnCatalogueSql(table));
    if (!columns) common::AbandonWith(kCatalogueFailed);
    if (!TryExecSql(FormUpdateSql(table, form, condition, profile, *columns)))
        common::AbandonWith(QStringLiteral("更新数据失败"));
}

void FillFormFromRow(const common::DataSet& rows, QWidget* form, BindProfile profile)
{
    // A Nested form with no rows keeps its current values.
    if (profile == BindProfile::Nested && rows.recordCount() == 0) return;
    const bool plain = profile == BindProfile::Plain;
    // "code-name" from the column and the column + "mch" field, or the code alone.
    auto codeAndName = [&](const BoundControl& c) {
        const QString code = rowText(rows, c.column);
        if (code.isEmpty()) return code;
        // Example: "bh" holds "01" and "bhmch" holds "Main", giving "01-Main"; an empty code gives
        // an empty text.
        return code + QLatin1Char('-') + rowText(rows, c.column + QStringLiteral("mch"));
    };
    for (const BoundControl& c : BoundControls(form, profile)) {
        // A widget whose column the rows lack keeps its value.
        if (rows.fieldIndex(c.column) < 0) continue;
        switch (c.kind) {
        case ControlKind::Edit:
            setTextOf(c.widget, !plain && profile == BindProfile::Nested && isLookup(c) ? codeAndName(c) : rowText(rows, c.column));
            break;
        case ControlKind::MaskedDate: {
            const QString t = rowText(rows, c.column);
            // Only the first 10 characters, the date part, are shown; an empty value leaves the
            // field as it is.
            if (!t.isEmpty()) setTextOf(c.widget, t.left(10));
            break;
        }
        case ControlKind::Memo:
            // Here only the exact name "js10_Memo" is skipped.
            if (profile == BindProfile::Coded && c.name == QLatin1String("js10_Memo")) continue;
            setTextOf(c.widget, rowText(rows, c.column));
            break;
        case ControlKind::EditableCombo:
        case ControlKind::StandardCombo: {
            // Code-and-name is shown in Nested for combos named with "bh" and for lookups, in
            // Coded only for "bh" combos, and never in Plain.
            const bool coded = profile == BindProfile::Nested ? (nameHas(c, "bh") || isLookup(c))
                               : profile == BindProfile::Coded ? nameHas(c, "bh")
                                                               : false;
            setTextOf(c.widget, coded ? codeAndName(c) : rowText(rows, c.column));
            break;
        }
        case ControlKind::DatePicker: {
            const auto date = common::ParseDateText(rowText(rows, c.column));
            if (profile != BindProfile::Nested) {
                // Outside Nested a missing or unreadable date leaves the picker unchanged, tick
                // included.
                if (date) setPicker(c.widget, *date, std::nullopt);
            } else if (date) {
                setPicker(c.widget, *date, true);
            } else {
                // No date: half a year ahead, unticked, so a date chosen later is deliberate.
                setPicker(c.widget, QDate::currentDate().addMonths(6), false);
            }
            break;
        }
        case ControlKind::CheckBox: {
            const QVariant v = rows.value(c.column);
            // Plain ticks only for a value of 1; the other profiles also tick for any true value.
            static_cast<QCheckBox*>(c.widget)->setChecked(plain ? v.toInt() == 1 : v.toBool() || v.toInt() == 1);
            break;
        }
        }
    }
}

void PostFormToRow(common::DataSet& rows, QWidget* form, int mode, BindProfile profile)
{
    // Mode 1 appends a new row; every other mode edits the current row.
    if (mode == 1) rows.append();
    else rows.edit();
    const bool nested = profile == BindProfile::Nested;
    auto set = [&](const QString& column, const QVariant& v) {
        // Columns the rows lack are skipped.
        if (rows.fieldIndex(column) >= 0) rows.setValue(column, v);
    };
    for (const BoundControl& c : BoundControls(form, profile)) {
        if (nested && nameHas(c, "Edit_T")) continue;
        switch (c.kind) {
        // A Nested lookup stores only the code before the dash.
        case ControlKind::Edit: set(c.column, nested && isLookup(c) ? CodeBeforeDash(textOf(c.widget)) : textOf(c.widget)); break;
        case ControlKind::MaskedDate: {
            const QString t = textOf(c.widget);
            // A typed date, or a cleared one over a stored date (a new row shows its date at once).
            if (!t.isEmpty() || !rows.text(c.column).isEmpty()) set(c.column, t);
            break;
        }
        case ControlKind::Memo:
            if (profile != BindProfile::Plain && nameHas(c, "js10")) continue;
            set(c.column, textOf(c.widget));
            break;
        case ControlKind::EditableCombo: {
            const QString t = textOf(c.widget);
            // Example: "01-Main" stores "01" in the column and "Main", the text after the first
            // dash, in the column plus "mch".
            if (profile != BindProfile::Plain && nameHas(c, "bh") && t.contains(QLatin1Char('-'))) {
                set(c.column, CodeBeforeDash(t));
                set(c.column + QStringLiteral("mch"), t.mid(t.indexOf(QLatin1Char('-')) + 1));
            } else {
                set(c.column, t);
            }
            break;
        }
        case ControlKind::StandardCombo: set(c.column, textOf(c.widget)); break;
        case ControlKind::DatePicker: {
            bool checked = true;
            const QDate d = pickerDate(c.widget, &checked);
            set(c.column, nested && !checked ? QString() : common::DateText(d));
            break;
        }
        case ControlKind::CheckBox: set(c.column, isChecked(c.widget)); break;
        }
    }
    // The row is posted once, after every field was set.
    rows.post();
}

void ClearForm(QWidget* form, BindProfile profile)
{
    const bool nested = profile == BindProfile::Nested;
    // Outside Nested the Coded set is used, so standard combos are cleared too; Nested keeps every
    // combo's text.
    for (const BoundControl& c : BoundControls(form, nested ? BindProfile::Nested : BindProfile::Coded)) {
        switch (c.kind) {
        case ControlKind::Edit:
        case ControlKind::MaskedDate: setTextOf(c.widget, QString()); break;
        case ControlKind::Memo:
            // "js10" memos keep their text in every profile.
            if (!nameHas(c, "js10")) setTextOf(c.widget, QString());
            break;
        case ControlKind::EditableCombo:
        case ControlKind::StandardCombo:
            if (!nested) setTextOf(c.widget, QString());
            break;
        // Pickers return to today; their tick is left as it was.
        case ControlKind::DatePicker: setPicker(c.widget, QDate::currentDate(), std::nullopt); break;
        // Check boxes keep their state.
        case ControlKind::CheckBox: break;
        }
    }
}

}  // namespace client
