#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>

#include "common/export.h"

namespace common {

class DataSet;

// A table model over a DataSet for grids: one column per field, one row per visible row of the
// data set (in its sort order). Cells show DataSet::text(); editing a cell makes its row current
// and goes through edit / setValue / post (a row already being appended or edited is only set,
// and posts when the data set moves on). The model follows the data set's signals; it does not
// own the data set and shows nothing once the data set is destroyed.
class VMCOMMON_EXPORT DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataSetModel(DataSet* dataSet, QObject* parent = nullptr);

    DataSet* dataSet() const { return m_dataSet; }

    // The column title of a field (by name, without regard to case); the field name when none.
    void setCaption(const QString& fieldName, const QString& caption);
    QString caption(int column) const;
    // A read-only model refuses every edit.
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isReadOnly() const { return m_readOnly; }
    // Cells of these fields (by name, without regard to case) are never edited in the grid: values
    // the window computes or fills. The data set itself still takes them.
    void setFieldReadOnly(const QString& fieldName, bool readOnly = true);
    bool isFieldReadOnly(int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    // DisplayRole and EditRole: the cell's text (EditRole of a boolean field: its bool);
    // TextAlignmentRole: numbers right, everything else left.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Horizontal: the caption; vertical: the 1-based row number.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // EditRole only. False, with the row unchanged, when the value does not convert.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // A paged data set's further rows, fetched as the view scrolls to them.
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    void resetFromDataSet();
    void rowChangedInDataSet(int row);

    QPointer<DataSet> m_dataSet;
    QHash<QString, QString> m_captions;  // lower-case field name -> caption
    bool m_readOnly = false;
    QSet<QString> m_readOnlyFields;  // lower-case field names
};

}  // namespace common
