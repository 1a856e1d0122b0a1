#include "client/core/inputhelpers.h"

#include "common/computer.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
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
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
                if (EnterToNext(m_window, key->key())) return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_window;
};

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
    switch (kind) {
        case 1:
            return isDigit(key) || key == QLatin1Char('-') || key == kBackspace;
        case 2:
            if (key == QLatin1Char('.')) return !currentText.contains(QLatin1Char('.'));
            return isDigit(key) || key == QLatin1Char('-') || key == kBackspace;
        case kUnsignedDecimalKeys:
            return key != QLatin1Char('-') && FilterNumberKey(key, 2, currentText);
        default:
            return true;
    }
}

NumberKeyFilter::NumberKeyFilter(int kind, QObject* parent) : QObject(parent), m_kind(kind) {}

NumberKeyFilter* NumberKeyFilter::install(QLineEdit* edit, int kind)
{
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
            if (!FilterNumberKey(text.at(0), m_kind, edit ? edit->text() : QString())) return true;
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
    for (QWidget* next = from->nextInFocusChain(); next && next != from; next = next->nextInFocusChain()) {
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
    auto* filter = new EnterToNextFilter(window);
    for (QWidget* w : window->findChildren<QWidget*>())
        if (takesEnterToNext(w)) w->installEventFilter(filter);
}

GridEnterStep GridEnterStepFor(int column, int lastColumn, int recNo, int recordCount)
{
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
    if (current.isValid() && current.row() != rows.currentRow()) rows.moveTo(current.row());
    const int column = current.isValid() ? header->visualIndex(current.column()) : firstColumn;

    int targetColumn = firstColumn;
    switch (GridEnterStepFor(column, lastColumn, rows.recNo(), rows.recordCount())) {
        case GridEnterStep::None:
            return false;
        case GridEnterStep::NextColumn:
            targetColumn = column + 1;
            break;
        case GridEnterStep::NextRow:
            rows.next();
            break;
        case GridEnterStep::AppendRow:
            if (!rows.append()) return false;
            break;
    }
    grid->setCurrentIndex(model->index(rows.currentRow(), header->logicalIndex(targetColumn)));
    return true;
}

QString CodeBeforeDash(const QString& text)
{
    const qsizetype dash = text.indexOf(QLatin1Char('-'));
    return dash < 0 ? QString() : text.left(dash);
}

void FillCodeNameList(const common::DataSet& rows, QComboBox* combo)
{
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
    rest.remove(QLatin1Char(' ')).remove(QLatin1Char('_')).remove(QLatin1Char('-'));
    if (rest.isEmpty()) return true;
    static const QRegularExpression shape(QStringLiteral(R"(^[0-9]{4}-[0-9]{2}-[0-9]{2}$)"));
    return shape.match(text).hasMatch() && common::ParseDateText(text).has_value();
}

bool CheckDateField(QLineEdit* field, const QString& message)
{
    if (DateFieldAcceptable(field->text())) return true;
    InfoBox(message);
    field->setFocus();
    return false;
}

}  // namespace client
