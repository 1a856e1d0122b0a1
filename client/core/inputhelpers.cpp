/*
 * Applies the program's input rules to its widgets. Plain decision functions (FilterNumberKey,
 * GridEnterStepFor, DateFieldAcceptable) are applied by event filters, and each filter is parented
 * to the widget it watches, so it is deleted with it. In a grid, GridRowKeys receives the key and
 * GridRowKey posts a pending row before the cursor leaves it. GridEnterKey or GridAppendRow then
 * move the data set's cursor and the grid's current index together. A separate filter on the whole
 * application repaints text fields when they are polished or their read-only state changes.
 */
#include "client/core/inputhelpers.h"

#include "common/computer.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTableView>

#include "common/dataset.h"
#include "common/datasetmodel.h"
#include "common/datetext.h"
#include "common/dialogs.h"
#include "common/quoting.h"

namespace client {
namespace {

// Backspace as a typed character; FilterNumberKey lets it through in every number kind.
constexpr QChar kBackspace(0x08);

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Moves Enter on to the next field of `window`; installed on the window's fields.
class EnterToNextFilter : public QObject {
public:
    explicit EnterToNextFilter(QWidget* window) : QObject(window), m_window(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            // Only a plain Enter or a keypad Enter moves on; Enter with Ctrl, Shift or Alt reaches
            // the field unchanged.
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
                // Returning true consumes the key, so the field does not also act on it.
                if (EnterToNext(m_window, key->key())) return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_window;
};

// Only these field types get the Enter filter; buttons, text editors and grids keep Enter for
// themselves.
bool takesEnterToNext(QWidget* w)
{
    return qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
           qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w);
}

}  // namespace

void RefuseQuote(QChar key)
{
    if (common::IsQuoteChar(key)) common::AbandonWith(QString::fromUtf8(common::kQuoteRefusedText));
}

bool FilterNumberKey(QChar key, int kind, const QString& currentText)
{
    // Example for kind 2: with "1.5" already typed, "." is refused and "7" passes.
    switch (kind) {
        case 1:
            return isDigit(key) || key == QLatin1Char('-') || key == kBackspace;
        case 2:
            if (key == QLatin1Char('.')) return !currentText.contains(QLatin1Char('.'));
            return isDigit(key) || key == QLatin1Char('-') || key == kBackspace;
        case kUnsignedDecimalKeys:
            // Kind 4 refuses "-" before the kind 2 rules, which would accept it.
            return key != QLatin1Char('-') && FilterNumberKey(key, 2, currentText);
        default:
            return true;
    }
}

NumberKeyFilter::NumberKeyFilter(int kind, QObject* parent) : QObject(parent), m_kind(kind) {}

NumberKeyFilter* NumberKeyFilter::install(QLineEdit* edit, int kind)
{
    // The edit owns the filter, so the filter is deleted together with the edit.
    auto* filter = new NumberKeyFilter(kind, edit);
    edit->installEventFilter(filter);
    return filter;
}

bool NumberKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Keys without a printable character (backspace, arrows, Delete, shortcuts) pass.
        if (text.size() == 1 && text.at(0).isPrint()) {
            const auto* edit = qobject_cast<QLineEdit*>(watched);
            // A watched object that is not a QLineEdit counts as empty text, so kind 2 then always
            // accepts ".".
            if (!FilterNumberKey(text.at(0), m_kind, edit ? edit->text() : QString())) {
                // A minus sign in an amount that cannot be negative is refused aloud: dropped
                // silently, "-50" would read as 50.
                if (m_kind == kUnsignedDecimalKeys && text.at(0) == QLatin1Char('-'))
                    common::Dialogs::message(QString::fromUtf8(kNoNegativeAmount), QStringLiteral("提示"),
                                             common::DialogIcon::Warning);
                // Returning true drops the key event, so the character never reaches the field.
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

bool IsEnterKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

bool EnterToNext(QWidget* window, int key)
{
    if (!window || !IsEnterKey(key)) return false;
    QWidget* from = window->focusWidget();
    if (!from) return false;
    // Walks the focus chain starting after the focused field and stops once it comes back round to
    // it, so the result is false when no other field qualifies.
    for (QWidget* next = from->nextInFocusChain(); next && next != from; next = next->nextInFocusChain()) {
        // Widgets outside the window, widgets that forward focus to a proxy, widgets without Tab
        // focus, and disabled or hidden widgets are passed over.
        if (!window->isAncestorOf(next) || next->focusProxy()) continue;
        if ((next->focusPolicy() & Qt::TabFocus) != Qt::TabFocus) continue;
        if (!next->isEnabled() || !next->isVisibleTo(window)) continue;
        next->setFocus(Qt::TabFocusReason);
        return true;
    }
    return false;
}

void InstallEnterToNext(QWidget* window)
{
    // One filter serves every field and is owned by the window; only fields that exist at this
    // call get it.
    auto* filter = new EnterToNextFilter(window);
    for (QWidget* w : window->findChildren<QWidget*>())
        if (takesEnterToNext(w)) w->installEventFilter(filter);
}

GridEnterStep GridEnterStepFor(int column, int lastColumn, int recNo, int recordCount)
{
    // Example: column 2 with lastColumn 4 gives NextColumn. Column 4 at record 2 of 3 gives
    // NextRow, and at record 3 of 3 (or record 0) it gives AppendRow.
    if (column < lastColumn) return GridEnterStep::NextColumn;
    if (recNo <= 0 || recNo >= recordCount) return GridEnterStep::AppendRow;
    return GridEnterStep::NextRow;
}

bool GridEnterKey(QTableView* grid, int key, int lastColumn, int firstColumn)
{
    if (!grid || !IsEnterKey(key)) return false;
    auto* model = qobject_cast<common::DataSetModel*>(grid->model());
    if (!model || !model->dataSet()) return false;
    common::DataSet& rows = *model->dataSet();
    QHeaderView* header = grid->horizontalHeader();

    const QModelIndex current = grid->currentIndex();
    // Puts the data set's cursor on the grid's row first, so that next() or append() acts from the
    // row the user sees.
    if (current.isValid() && current.row() != rows.currentRow()) rows.moveTo(current.row());
    // Works in on-screen positions, so columns the user has moved are followed; without a current
    // cell it starts from firstColumn.
    const int column = current.isValid() ? header->visualIndex(current.column()) : firstColumn;

    // For NextRow and AppendRow the target stays firstColumn, so the next or new row starts at its
    // first column.
    int targetColumn = firstColumn;
    switch (GridEnterStepFor(column, lastColumn, rows.recNo(), rows.recordCount())) {
        case GridEnterStep::None:
            // GridEnterStepFor, as shown, never yields None.
            return false;
        case GridEnterStep::NextColumn:
            targetColumn = column + 1;
            break;
        case GridEnterStep::NextRow:
            rows.next();
            break;
        case GridEnterStep::AppendRow:
            // When the data set refuses the append, the grid is left as it was.
            if (!rows.append()) return false;
            break;
    }
    // Turns the visual target position back into a logical column for the model index.
    grid->setCurrentIndex(model->index(rows.currentRow(), header->logicalIndex(targetColumn)));
    return true;
}

namespace {

// The rightmost on-screen position whose section is not hidden; 0 when every section is hidden.
int lastVisualColumn(const QTableView* grid)
{
    const QHeaderView* header = grid->horizontalHeader();
    for (int v = header->count() - 1; v >= 0; --v)
        if (!header->isSectionHidden(header->logicalIndex(v))) return v;
    return 0;
}

// The leftmost on-screen position whose section is not hidden; 0 when every section is hidden.
int firstVisualColumn(const QTableView* grid)
{
    const QHeaderView* header = grid->horizontalHeader();
    for (int v = 0; v < header->count(); ++v)
        if (!header->isSectionHidden(header->logicalIndex(v))) return v;
    return 0;
}

// Null when the grid's model is not a DataSetModel; callers then do nothing.
common::DataSet* dataSetOf(const QTableView* grid)
{
    auto* model = qobject_cast<common::DataSetModel*>(grid->model());
    return model ? model->dataSet() : nullptr;
}

// Watches a grid, its viewport and the editors it opens.
class GridRowKeys : public QObject {
public:
    explicit GridRowKeys(QTableView* grid) : QObject(grid), m_grid(grid) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
            case QEvent::KeyPress: {
                const int key = static_cast<QKeyEvent*>(event)->key();
                // The keypad flag is masked out so that keypad Enter counts as Enter; any other
                // modifier leaves the key to the grid.
                const auto mods = static_cast<QKeyEvent*>(event)->modifiers() & ~Qt::KeypadModifier;
                if (mods != Qt::NoModifier) break;
                // The grid itself has the key, so no editor is open.
                if (watched == m_grid) {
                    bool handled = true;  // an abandoned move still had its key
                    common::Guarded([&] { handled = GridRowKey(m_grid, key); });
                    return handled;
                }
                // In a cell's editor: Enter and Tab commit the cell, then move on.
                if (IsEnterKey(key) || key == Qt::Key_Tab) {
                    auto* editor = qobject_cast<QWidget*>(watched);
                    QAbstractItemDelegate* delegate = m_grid->itemDelegate();
                    // commitData must come before closeEditor: it writes the editor's text into
                    // the model, and closing first would lose what was typed.
                    emit delegate->commitData(editor);
                    emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
                    // The move waits for the next event-loop turn, after the editor has gone;
                    // QPointer skips it if the grid has been deleted in the meantime.
                    QPointer<QTableView> grid = m_grid;
                    QTimer::singleShot(0, m_grid, [grid, key] {
                        if (grid) common::Guarded([&] { GridRowKey(grid, key); });
                    });
                    return true;
                }
                break;
            }
            case QEvent::ChildAdded: {
                // A cell editor: watched after the delegate's own filter is in place, so that
                // this one sees its keys first.
                QPointer<QObject> child = static_cast<QChildEvent*>(event)->child();
                // Only widgets added to the viewport count; the QPointer drops a child destroyed
                // before the timer fires.
                if (watched == m_grid->viewport() && child && child->isWidgetType())
                    QTimer::singleShot(0, this, [this, child] {
                        if (child) child->installEventFilter(this);
                    });
                break;
            }
            case QEvent::MouseButtonDblClick:
                // A double click away from any cell appends a row; a double click on a cell is
                // left to the grid.
                if (watched == m_grid->viewport() &&
                    !m_grid->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint()).isValid()) {
                    common::Guarded([&] { GridAppendRow(m_grid); });
                    return true;
                }
                break;
            default:
                break;
        }
        // Every event not consumed above continues to its target.
        return false;
    }

private:
    QTableView* m_grid;
};

}  // namespace

namespace {

// True while the row being appended holds nothing typed yet.
bool blankNewRow(const common::DataSet& rows)
{
    // Only a row being inserted can be blank. A row being edited, or an inserted row with any
    // non-null field, returns false.
    if (rows.state() != common::DataSet::State::Insert) return false;
    for (const common::FieldDef& f : rows.fields())
        if (!rows.isNull(f.name)) return false;
    return true;
}

// Posts the row being edited or appended before the cursor leaves it; false when it stays
// (refused, or a new row with nothing typed in it).
bool postBeforeLeaving(common::DataSet& rows)
{
    // Browse state: nothing is pending, so the cursor may leave.
    if (rows.state() == common::DataSet::State::Browse) return true;
    // A new row with nothing typed is not posted, so no empty record is stored; the cursor stays
    // on it.
    if (blankNewRow(rows)) return false;
    rows.post();
    // A refused post leaves the data set in Insert or Edit state, and that reads as staying.
    return rows.state() == common::DataSet::State::Browse;
}

}  // namespace

bool GridAppendRow(QTableView* grid)
{
    common::DataSet* rows = dataSetOf(grid);
    // Without a column there is no cell to put the cursor on.
    if (!rows || grid->model()->columnCount() == 0) return false;
    if (!postBeforeLeaving(*rows)) return false;
    if (!rows->append()) return false;
    grid->setCurrentIndex(grid->model()->index(rows->currentRow(), grid->horizontalHeader()->logicalIndex(firstVisualColumn(grid))));
    grid->setFocus();
    return true;
}

bool GridRowKey(QTableView* grid, int key)
{
    common::DataSet* rows = dataSetOf(grid);
    if (!rows) return false;
    // In an empty grid these keys create the first row.
    if (rows->recordCount() == 0 && (IsEnterKey(key) || key == Qt::Key_Tab || key == Qt::Key_Down || key == Qt::Key_Insert))
        return GridAppendRow(grid);
    const QModelIndex current = grid->currentIndex();
    // Also true when the grid has no current cell.
    const bool onLastRow = !current.isValid() || current.row() >= rows->recordCount() - 1;
    switch (key) {
        case Qt::Key_Enter:
        case Qt::Key_Return:
        case Qt::Key_Tab: {
            const int last = lastVisualColumn(grid);
            // The row is left from the last visible column or when there is no current cell; a
            // refused post or a blank new row keeps the cursor and consumes the key.
            const bool leavesRow = !current.isValid() || grid->horizontalHeader()->visualIndex(current.column()) >= last;
            if (leavesRow && rows->recordCount() > 0 && !postBeforeLeaving(*rows)) return true;
            // Tab is passed on as Enter, so both keys step through cells the same way.
            return GridEnterKey(grid, Qt::Key_Enter, last, firstVisualColumn(grid));
        }
        case Qt::Key_Insert:
            // Insert is consumed even when the append is refused.
            GridAppendRow(grid);
            return true;
        case Qt::Key_Down:
            // Down on any other row is left to the grid's own movement.
            if (!onLastRow) return false;
            GridAppendRow(grid);
            return true;
        default:
            return false;
    }
}

void InstallGridRowKeys(QTableView* grid)
{
    auto* keys = new GridRowKeys(grid);
    grid->installEventFilter(keys);
    grid->viewport()->installEventFilter(keys);
    // Without this the view would move between cells on Tab itself, and the filter would not see
    // it.
    grid->setTabKeyNavigation(false);  // Tab is ours
    // Typing in a cell opens its editor, so a new row can be filled without a double click.
    grid->setEditTriggers(grid->editTriggers() | QAbstractItemView::AnyKeyPressed);
}

namespace {

class ReadOnlyLook : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Polish covers a field when it is first shown and ReadOnlyChange covers every later
        // switch; returning false lets every event continue.
        if ((event->type() == QEvent::ReadOnlyChange || event->type() == QEvent::Polish) && watched->isWidgetType())
            ApplyReadOnlyLook(static_cast<QWidget*>(watched));
        return false;
    }
};

}  // namespace

void ApplyReadOnlyLook(QWidget* field)
{
    bool readOnly = false;
    // Only line edits, plain text edits and rich text edits are handled; other widgets are left
    // untouched.
    if (auto* e = qobject_cast<QLineEdit*>(field))
        readOnly = e->isReadOnly();
    else if (auto* t = qobject_cast<QAbstractScrollArea*>(field); t && field->inherits("QPlainTextEdit"))
        readOnly = field->property("readOnly").toBool();
    else if (field->inherits("QTextEdit"))
        readOnly = field->property("readOnly").toBool();
    else
        return;
    QPalette palette = field->palette();
    // The colours come from the application palette for this widget, so a field that becomes
    // editable gets the normal Base colour back.
    const QColor base = QApplication::palette(field).color(QPalette::Base);
    const QColor look = readOnly ? QApplication::palette(field).color(QPalette::Window) : base;
    // Skips setPalette when the colour is already right.
    if (palette.color(QPalette::Base) == look) return;
    palette.setColor(QPalette::Base, look);
    field->setPalette(palette);
}

void InstallReadOnlyLook()
{
    static ReadOnlyLook* look = nullptr;
    // A second call does nothing; a call before the QApplication exists does nothing either, so a
    // later call can still install the filter.
    if (look || !qApp) return;
    look = new ReadOnlyLook(qApp);
    qApp->installEventFilter(look);
}

QString CodeBeforeDash(const QString& text)
{
    // Example: "01-Apple" gives "01"; "abc" and "-x" both give an empty code.
    const qsizetype dash = text.indexOf(QLatin1Char('-'));
    return dash < 0 ? QString() : text.left(dash);
}

void FillCodeNameList(const common::DataSet& rows, QComboBox* combo)
{
    // Rows are read by index, which is why the data set's current row stays where it is.
    const int bh = rows.fieldIndex(u"bh");
    const int mch = rows.fieldIndex(u"mch");
    for (int r = 0; r < rows.recordCount(); ++r)
        combo->addItem(rows.text(r, bh).trimmed() + QLatin1Char('-') + rows.text(r, mch).trimmed());
}

void InfoBox(const QString& text)
{
    common::Dialogs::info(text);
}

QString ComputerName()
{
    return common::ComputerName();
}

bool DateFieldAcceptable(const QString& text)
{
    QString rest = text;
    // Example: the empty mask "    -  -  " is left with nothing and is accepted; a partly typed
    // "20  -  -  " fails the shape test, which is run on the text with its blanks.
    rest.remove(QLatin1Char(' ')).remove(QLatin1Char('_')).remove(QLatin1Char('-'));
    if (rest.isEmpty()) return true;
    static const QRegularExpression shape(QStringLiteral(R"(^[0-9]{4}-[0-9]{2}-[0-9]{2}$)"));
    return shape.match(text).hasMatch() && common::ParseDateText(text).has_value();
}

bool CheckDateField(QLineEdit* field, const QString& message)
{
    if (DateFieldAcceptable(field->text())) return true;
    InfoBox(message);
    // Focus returns to the field so the user can correct it at once.
    field->setFocus();
    return false;
}

}  // namespace client
