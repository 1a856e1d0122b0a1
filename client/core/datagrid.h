#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include "common/money.h"

class QTableView;

namespace common {
class DataSet;
class DataSetModel;
}  // namespace common

namespace client {

class GridFooter;

// The grid of every list and report window: a table over a DataSet with clickable titles that
// sort the rows (alternating), the system's cell colours, and a footer row with sums.
class DataGrid : public QWidget {
    Q_OBJECT
public:
    explicit DataGrid(QWidget* parent = nullptr);
    ~DataGrid() override;

    void setDataSet(common::DataSet* dataSet);
    common::DataSet* dataSet() const { return m_dataSet; }
    QTableView* view() const { return m_view; }
    common::DataSetModel* model() const { return m_model; }

    // Appends a column showing `field` under `caption` with `width` pixels. Without any added
    // column the grid shows every field under its name.
    void addColumn(const QString& caption, const QString& field, int width);
    // Hides or shows the column of `field` (kept across reloads).
    void setFieldHidden(const QString& field, bool hidden);
    bool isFieldHidden(const QString& field) const { return m_hiddenFields.contains(field); }
    // The footer of `field` shows the sum of the column.
    void setFooterSum(const QString& field, bool on = true);
    QStringList sumFields() const { return m_sumFields; }
    // The footer of `field` shows a fixed text (a caption such as "合计"); empty removes it.
    void setFooterText(const QString& field, const QString& text);
    void setFooterVisible(bool visible);
    // The window shows the count of the whole list: a list fetched as shown reads its count
    // (and its footer sums) once its first screen is painted (DataSet::totalsChanged).
    void setCountShown(bool shown);

    // Visible columns in display order, and the field each shows.
    int columnCount() const;
    QString columnField(int column) const;
    QString columnCaption(int column) const;

    // The footer of a visible column: its text, and its value as a number.
    QString footerText(int column) const;
    common::Money footerValue(int column) const;

    // Sorts by a visible column, descending when it is already sorted ascending.
    void sortByTitle(int column);

signals:
    void currentRowChanged(int row);
    void activated(int row);  // double click or Enter

private:
    struct Column {
        QString caption;
        QString field;
        int width = 80;
    };
    void applyColumns();
    int logicalOf(int column) const;

    bool eventFilter(QObject* watched, QEvent* event) override;

    common::DataSet* m_dataSet = nullptr;
    bool m_countShown = false;
    common::DataSetModel* m_model = nullptr;
    QTableView* m_view;
    GridFooter* m_footer;
    QList<Column> m_columns;
    QStringList m_sumFields;
    QStringList m_hiddenFields;
    QHash<QString, QString> m_footerTexts;
};

// The first day of the month of `date`.
QDate MonthStart(const QDate& date);
// The text when it reads as a number, otherwise "0"; and its value, or 0.
QString NumberText(const QString& text);
common::Money NumberValue(const QString& text);

}  // namespace client
