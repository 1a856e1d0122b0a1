/*
 * Shows a DataSet in a QTableView through a DataSetModel, with a delegate for row and selection
 * colours and a footer widget that paints a text under each visible column. Added columns, hidden
 * fields and the data set itself all feed applyColumns, which hides every section and then shows
 * and orders only the added ones; it does nothing until setDataSet has run. Visible column numbers
 * count the added columns whose field exists, in the order added, and logicalOf turns them into
 * model sections; the footer, sorting and the column accessors all go through it. The view's
 * current cell and the data set's current row follow each other both ways, and footer totals are
 * fetched lazily after a paint.
 */
#include "client/core/datagrid.h"

#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "common/dataset.h"
#include "common/datasetmodel.h"

namespace client {

// Paints the row colours: odd record numbers pale yellow, the selected cell light green with
// green text.
class GridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The base options come first so only the background and highlight colours change; row index 0
    // is record number 1, so even indexes get the tint.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.row() % 2 == 0) option->backgroundBrush = QColor(255, 255, 223);
        if (option->state & QStyle::State_Selected) {
            option->palette.setColor(QPalette::Highlight, QColor(210, 255, 210));
            option->palette.setColor(QPalette::HighlightedText, QColor(0, 128, 0));
        }
    }
};

// The footer row: one cell under each visible column, following its position and width.
class GridFooter : public QWidget {
public:
    GridFooter(DataGrid* grid, QHeaderView* header) : QWidget(grid), m_grid(grid), m_header(header)
    {
        // One line of text plus 8 pixels of padding.
        setFixedHeight(fontMetrics().height() + 8);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(0, 0, width(), 0);
        // Section positions are relative to the viewport, which starts to the right of the
        // row-number header when that header is shown; adding its width lines each cell up with
        // its column.
        const int offset =
            m_grid->view()->verticalHeader()->isVisible() ? m_grid->view()->verticalHeader()->width() : 0;
        for (int c = 0; c < m_grid->columnCount(); ++c) {
            const QString text = m_grid->footerText(c);
            if (text.isEmpty()) continue;
            // Finds the visual position of the c-th section that is not hidden. Example: visual 0
            // hidden, visual 1 and 2 shown, so c=1 is drawn at visual 2.
            int visual = -1;
            for (int v = 0, seen = 0; v < m_header->count(); ++v) {
                if (m_header->isSectionHidden(m_header->logicalIndex(v))) continue;
                if (seen++ == c) {
                    visual = v;
                    break;
                }
            }
            // A column with no matching shown section draws nothing.
            if (visual < 0) continue;
            const int li = m_header->logicalIndex(visual);
            // sectionViewportPosition already follows the horizontal scroll, which is why
            // scrolling repaints the footer; 2 pixels are left on each side of the text.
            const QRect cell(offset + m_header->sectionViewportPosition(li) + 2, 1, m_header->sectionSize(li) - 4,
                             height() - 2);
            p.setPen(palette().color(QPalette::WindowText));
            p.drawText(cell, Qt::AlignRight | Qt::AlignVCenter, text);
        }
    }

private:
    DataGrid* m_grid;
    QHeaderView* m_header;
};

DataGrid::DataGrid(QWidget* parent) : QWidget(parent)
{
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("grid"));
    m_view->setItemDelegate(new GridDelegate(m_view));
    m_view->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    m_view->horizontalHeader()->setSectionsClickable(true);
    m_view->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // The footer starts hidden; setFooterSum or setFooterVisible shows it.
    m_footer = new GridFooter(this, m_view->horizontalHeader());
    m_footer->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_footer);

    // The footer is painted from header geometry, so every resize, move or horizontal scroll must
    // repaint it.
    auto repaintFooter = [this] { m_footer->update(); };
    connect(m_view->horizontalHeader(), &QHeaderView::sectionResized, this, repaintFooter);
    connect(m_view->horizontalHeader(), &QHeaderView::sectionMoved, this, repaintFooter);
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, this, repaintFooter);
    // The click gives a model section; it is turned back into a visible column number, which
    // sortByTitle expects. A section that no visible column maps to does nothing.
    connect(m_view->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int logical) {
        for (int c = 0; c < columnCount(); ++c)
            if (logicalOf(c) == logical) return sortByTitle(c);
    });
    connect(m_view, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { emit activated(i.row()); });
    // The viewport's paint events start the lazy fetch of totals in eventFilter.
    m_view->viewport()->installEventFilter(this);
}

void DataGrid::setCountShown(bool shown)
{
    // Takes effect at the next paint of the viewport; nothing is repainted here.
    m_countShown = shown;
}

bool DataGrid::eventFilter(QObject* watched, QEvent* event)
{
    // Once the first screen of a large list is painted, its count and sums are read.
    if (event->type() == QEvent::Paint && watched == m_view->viewport() && m_dataSet && !m_dataSet->totalsKnown() &&
        (m_countShown || !m_sumFields.isEmpty())) {
        // The fetch runs from the event loop, not inside the paint. The data set is the timer's
        // context and the QPointer is checked as well, so a destroyed set is never called. Each
        // paint before the totals are known queues another call.
        QTimer::singleShot(0, m_dataSet, [set = QPointer<common::DataSet>(m_dataSet)] {
            if (set) set->fetchTotals();
        });
    }
    return QWidget::eventFilter(watched, event);
}

DataGrid::~DataGrid() = default;

void DataGrid::setDataSet(common::DataSet* dataSet)
{
    // A grid shows one data set at a time: the former one's signals no longer reach it.
    if (m_dataSet) disconnect(m_dataSet, nullptr, this, nullptr);
    m_dataSet = dataSet;
    // The old model is deleted and a new one built; the selection model belongs to the new model,
    // so its connection is made again on every call.
    delete m_model;
    m_model = new common::DataSetModel(dataSet, this);
    m_view->setModel(m_model);
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // The data set is moved only when its row differs, since moveTo leads to
                // currentChanged, which sets the view's index in turn.
                if (m_dataSet && current.isValid() && current.row() != m_dataSet->currentRow())
                    m_dataSet->moveTo(current.row());
                emit currentRowChanged(current.row());
            });
    connect(m_dataSet, &common::DataSet::currentChanged, this, [this] {
        const int row = m_dataSet->currentRow();
        const QModelIndex current = m_view->currentIndex();
        // A row below 0 leaves the view alone; otherwise the current column is kept, or the first
        // visible column's section is used when there is no current cell.
        if (row >= 0 && current.row() != row)
            m_view->setCurrentIndex(m_model->index(row, current.isValid() ? current.column() : logicalOf(0)));
    });
    // A reload may change the field list, so the columns are applied again.
    connect(m_dataSet, &common::DataSet::dataChanged, this, [this] {
        applyColumns();
        m_footer->update();
    });
    // Sums can change when totals arrive or rows change, so the footer repaints on each.
    connect(m_dataSet, &common::DataSet::totalsChanged, m_footer, qOverload<>(&QWidget::update));
    connect(m_model, &QAbstractItemModel::dataChanged, m_footer, qOverload<>(&QWidget::update));
    connect(m_model, &QAbstractItemModel::rowsInserted, m_footer, qOverload<>(&QWidget::update));
    connect(m_model, &QAbstractItemModel::rowsRemoved, m_footer, qOverload<>(&QWidget::update));
    applyColumns();
}

void DataGrid::addColumn(const QString& caption, const QString& field, int width)
{
    // Columns may be added before a data set is set; applyColumns then returns at once and runs
    // again from setDataSet.
    m_columns.append({caption, field, width});
    applyColumns();
}

void DataGrid::setFooterSum(const QString& field, bool on)
{
    // Removing first keeps each field at most once. The footer's visibility then follows whether
    // any sum is left, overriding an earlier setFooterVisible.
    m_sumFields.removeAll(field);
    if (on) m_sumFields.append(field);
    m_footer->setVisible(!m_sumFields.isEmpty());
    m_footer->update();
}

void DataGrid::setFooterText(const QString& field, const QString& text)
{
    // An empty text removes the fixed text, so the column falls back to its sum, if any.
    if (text.isEmpty())
        m_footerTexts.remove(field);
    else
        m_footerTexts.insert(field, text);
    m_footer->update();
}

void DataGrid::setFieldHidden(const QString& field, bool hidden)
{
    // Removing first keeps each field at most once in the list.
    m_hiddenFields.removeAll(field);
    if (hidden) m_hiddenFields.append(field);
    applyColumns();
}

void DataGrid::setFooterVisible(bool visible)
{
    // The next setFooterSum sets visibility again from the sum list.
    m_footer->setVisible(visible);
}

void DataGrid::applyColumns()
{
    if (!m_dataSet || !m_model) return;
    QHeaderView* header = m_view->horizontalHeader();
    const int fields = m_dataSet->fieldCount();
    // Without added columns every field shows in model order, except the hidden ones.
    if (m_columns.isEmpty()) {
        for (int i = 0; i < fields; ++i)
            header->setSectionHidden(i, m_hiddenFields.contains(m_dataSet->fields().at(i).name));
        return;
    }
    // Fields that are not added stay hidden. Example: added columns B then A over fields A, B, C
    // put B at visual 0, A at visual 1, and hide C.
    for (int i = 0; i < fields; ++i) header->hideSection(i);
    int visual = 0;
    for (const Column& c : m_columns) {
        const int logical = m_dataSet->fieldIndex(c.field);
        // A column whose field is missing from the set is skipped and takes no visual slot.
        if (logical < 0) continue;
        m_model->setCaption(c.field, c.caption);
        header->setSectionHidden(logical, m_hiddenFields.contains(c.field));
        header->moveSection(header->visualIndex(logical), visual++);
        // The width asked for, or more when the title or the rows shown would be clipped
        // (mobile numbers, dates).
        const int fit = static_cast<const QAbstractItemView*>(m_view)->sizeHintForColumn(logical);
        header->resizeSection(logical, qMax(c.width, qMax(fit, header->sectionSizeHint(logical))));
    }
}

int DataGrid::logicalOf(int column) const
{
    if (!m_dataSet) return -1;
    // Without added columns the number is used directly as a visual index, hidden sections
    // included.
    if (m_columns.isEmpty()) return m_view->horizontalHeader()->logicalIndex(column);
    // Counts the same columns in the same order as applyColumns; -1 when the number is out of
    // range.
    int shown = 0;
    for (const Column& c : m_columns) {
        const int logical = m_dataSet->fieldIndex(c.field);
        if (logical < 0) continue;
        if (shown++ == column) return logical;
    }
    return -1;
}

int DataGrid::columnCount() const
{
    if (!m_dataSet) return 0;
    // Counts every field, hidden ones included.
    if (m_columns.isEmpty()) return m_dataSet->fieldCount();
    int n = 0;
    for (const Column& c : m_columns)
        if (m_dataSet->fieldIndex(c.field) >= 0) ++n;
    return n;
}

QString DataGrid::columnField(int column) const
{
    const int logical = logicalOf(column);
    // An out-of-range column gives an empty field name.
    return logical < 0 ? QString() : m_dataSet->fields().at(logical).name;
}

QString DataGrid::columnCaption(int column) const
{
    const int logical = logicalOf(column);
    // The caption is the model's header text, which applyColumns set through setCaption.
    return logical < 0 ? QString() : m_model->headerData(logical, Qt::Horizontal).toString();
}

QString DataGrid::footerText(int column) const
{
    const QString field = columnField(column);
    // A fixed text wins over a sum for the same field.
    if (m_footerTexts.contains(field)) return m_footerTexts.value(field);
    if (field.isEmpty() || !m_sumFields.contains(field)) return {};
    // A large list's sums come after its first screen.
    if (!m_dataSet->totalsKnown()) return {};
    // Integer fields show no decimals, decimal fields their scale but at least 2, all others 2.
    // Example: scale 4 gives 4 places, scale 0 gives 2.
    const int index = m_dataSet->fieldIndex(field);
    const common::FieldDef& def = m_dataSet->fields().at(index);
    const common::Money sum = m_dataSet->sum(field);
    if (def.type == common::FieldType::Integer) return sum.toString(0);
    return sum.toString(def.type == common::FieldType::Decimal ? std::max(def.scale, 2) : 2);
}

common::Money DataGrid::footerValue(int column) const
{
    // A fixed caption or an empty footer reads as 0 through parseOrZero.
    return NumberValue(footerText(column));
}

void DataGrid::sortByTitle(int column)
{
    if (!m_dataSet || !m_dataSet->isOpen()) return;
    const QString field = columnField(column);
    if (field.isEmpty()) return;
    // Example: sorted ascending by "dj" and the clicked column's field is "DJ", so descending; in
    // every other case ascending. Field names are compared without case.
    const bool ascending =
        !(m_dataSet->sortField().compare(field, Qt::CaseInsensitive) == 0 && m_dataSet->sortAscending());
    m_dataSet->sortBy(field, ascending);
    QHeaderView* header = m_view->horizontalHeader();
    header->setSortIndicatorShown(true);
    // The indicator is set on the model section, not the visible column number.
    header->setSortIndicator(logicalOf(column), ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

QDate MonthStart(const QDate& date)
{
    // Keeps the year and month and sets the day to 1.
    return QDate(date.year(), date.month(), 1);
}

QString NumberText(const QString& text)
{
    // A valid number is returned as typed, not in canonical form.
    return common::Money::parse(text) ? text : QStringLiteral("0");
}

common::Money NumberValue(const QString& text)
{
    return common::Money::parseOrZero(text);
}

}  // namespace client
