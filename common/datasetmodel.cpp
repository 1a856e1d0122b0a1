/*
 * Adapts a DataSet to Qt's model/view framework. The constructor relays the data set's row insert,
 * fetch, remove and change signals to the matching begin/end calls, so views stay in step with
 * rows the data set adds or drops. Reads go to DataSet::text and value by visible position.
 * setData makes the row current, opens an edit when the data set is browsing, sets the value and
 * posts it. Captions and read-only fields are keyed by lower-cased field name, so lookups ignore
 * case, and paged data sets grow through canFetchMore and fetchMore as the view scrolls.
 */
#include "common/datasetmodel.h"

#include "common/dataset.h"

namespace common {
namespace {

bool isNumeric(FieldType type)
{
    return type == FieldType::Integer || type == FieldType::Decimal || type == FieldType::Float;
}

}  // namespace

// Each about-to / done signal pair maps onto one begin/end insert or remove call, so the view sees
// counts change only between the pair. The data set's destruction resets the model, so views query
// it again.
DataSetModel::DataSetModel(DataSet* dataSet, QObject* parent) : QAbstractTableModel(parent), m_dataSet(dataSet)
{
    if (!dataSet) return;
    connect(dataSet, &DataSet::dataChanged, this, &DataSetModel::resetFromDataSet);
    connect(dataSet, &DataSet::rowChanged, this, &DataSetModel::rowChangedInDataSet);
    connect(dataSet, &DataSet::rowAboutToBeInserted, this, [this](int row) { beginInsertRows({}, row, row); });
    connect(dataSet, &DataSet::rowInserted, this, [this] { endInsertRows(); });
    connect(dataSet, &DataSet::rowsAboutToBeFetched, this,
            [this](int first, int last) { beginInsertRows({}, first, last); });
    connect(dataSet, &DataSet::rowsFetched, this, [this] { endInsertRows(); });
    connect(dataSet, &DataSet::rowAboutToBeRemoved, this, [this](int row) { beginRemoveRows({}, row, row); });
    connect(dataSet, &DataSet::rowRemoved, this, [this] { endRemoveRows(); });
    connect(dataSet, &QObject::destroyed, this, &DataSetModel::resetFromDataSet);
}

void DataSetModel::setCaption(const QString& fieldName, const QString& caption)
{
    m_captions.insert(fieldName.toLower(), caption);
    // Refreshes every column header, since the caption can belong to any column; nothing is
    // emitted while there are no fields.
    if (const int n = columnCount(); n > 0) emit headerDataChanged(Qt::Horizontal, 0, n - 1);
}

QString DataSetModel::caption(int column) const
{
    if (!m_dataSet || column < 0 || column >= m_dataSet->fieldCount()) return QString();
    const QString name = m_dataSet->field(column).name;
    // Falls back to the field's own name when no caption was set for it.
    return m_captions.value(name.toLower(), name);
}

int DataSetModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_dataSet) return 0;
    return m_dataSet->recordCount();
}

int DataSetModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_dataSet) return 0;
    return m_dataSet->fieldCount();
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const
{
    // IndexIsValid rejects invalid or out-of-range indexes before the data set is read.
    if (!m_dataSet || !checkIndex(index, CheckIndexOption::IndexIsValid)) return QVariant();
    const FieldType type = m_dataSet->field(index.column()).type;
    switch (role) {
        case Qt::DisplayRole:
            return m_dataSet->text(index.row(), index.column());
        case Qt::EditRole:
            // A boolean field's editor gets the held bool (NULL stays an invalid QVariant); every
            // other type is edited as its display text, which setValue converts back.
            if (type == FieldType::Boolean) return m_dataSet->value(index.row(), index.column());
            return m_dataSet->text(index.row(), index.column());
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(
                Qt::Alignment(isNumeric(type) ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter));
        default:
            return QVariant();
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole) return QVariant();
    if (orientation == Qt::Horizontal) return caption(section);
    // Row 0 shows as 1.
    return section + 1;
}

void DataSetModel::setFieldReadOnly(const QString& fieldName, bool readOnly)
{
    if (readOnly)
        m_readOnlyFields.insert(fieldName.toLower());
    else
        m_readOnlyFields.remove(fieldName.toLower());
}

bool DataSetModel::isFieldReadOnly(int column) const
{
    // A column outside the fields is never read-only.
    return !m_readOnlyFields.isEmpty() && m_dataSet && column >= 0 && column < m_dataSet->fieldCount() &&
           m_readOnlyFields.contains(m_dataSet->field(column).name.toLower());
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && !m_readOnly && !isFieldReadOnly(index.column())) f |= Qt::ItemIsEditable;
    return f;
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || m_readOnly || !m_dataSet || !checkIndex(index, CheckIndexOption::IndexIsValid) ||
        isFieldReadOnly(index.column())) {
        return false;
    }
    DataSet& ds = *m_dataSet;
    const bool editing = ds.state() == DataSet::State::Edit || ds.state() == DataSet::State::Insert;
    // When this very row is already being appended or edited, the value simply joins the edit
    // buffer. Otherwise moveTo makes the row current, posting an edit pending on another row, and
    // fails for a row out of range.
    if (!(editing && ds.currentRow() == index.row())) {
        if (!ds.moveTo(index.row())) return false;  // posts an edit pending on another row
    }
    // Only an edit opened by this call is posted or cancelled here; a row the data set was already
    // appending keeps its buffer open, so a new row typed cell by cell posts only when the data
    // set moves on.
    const bool startedHere = ds.state() == DataSet::State::Browse;
    if (startedHere && !ds.edit()) return false;
    if (!ds.setValue(index.column(), value)) {
        // Drops the edit this call opened, so a value that does not convert leaves the row as it
        // was.
        if (startedHere) ds.cancel();
        return false;
    }
    if (startedHere) ds.post();
    return true;
}

void DataSetModel::resetFromDataSet()
{
    // Nothing happens between the two calls; the views then read counts and cells from the data
    // set afresh.
    beginResetModel();
    endResetModel();
}

void DataSetModel::rowChangedInDataSet(int row)
{
    const int n = columnCount();
    // Skips a row outside the model's range, or a data set without fields, before any index is
    // built.
    if (row < 0 || row >= rowCount() || n == 0) return;
    emit dataChanged(index(row, 0), index(row, n - 1));
}

bool DataSetModel::canFetchMore(const QModelIndex& parent) const
{
    // Only the top level of the table has rows to fetch.
    return !parent.isValid() && m_dataSet && m_dataSet->canFetchMore();
}

void DataSetModel::fetchMore(const QModelIndex& parent)
{
    if (!parent.isValid() && m_dataSet) m_dataSet->fetchMore();
}

}  // namespace common
