#pragma once

#include <QDate>
#include <QDialog>
#include <QString>

#include "common/dataset.h"

class QCheckBox;
class QLabel;
class QRadioButton;
class QTabWidget;

namespace client {

class DataGrid;

// The query of an important-dates page over `table` (s_hy_ren or s_czy): birthdays and
// anniversaries falling on `today` (the "当天" page) or in its month ("本月"), by the solar
// date or, in lunar mode, by the stored lunar day or month name.
QString ImportantDatesSql(const QString& table, bool lunar, bool monthPage, const QDate& today);

// The important-dates report shared by the members' and the staff's window: today's lunar
// date, the calendar choice, and the two pages.
class ImportantDatesWindow : public QDialog {
    Q_OBJECT
public:
    // Reads both pages again for the chosen calendar.
    void reload();
    // The day the report is for (today unless a caller sets another).
    void setToday(const QDate& today);
    QDate today() const { return m_today; }
    void setLunar(bool lunar);
    bool isLunar() const;

    DataGrid* todayGrid() const { return m_todayGrid; }
    DataGrid* monthGrid() const { return m_monthGrid; }
    common::DataSet& todayRows() { return m_todayRows; }
    common::DataSet& monthRows() { return m_monthRows; }
    QCheckBox* startBox() const { return m_startBox; }
    QString lunarTodayText() const;

protected:
    struct Column {
        QString caption;
        QString field;
        int width;
    };
    // `table` is read; `startKey` the local setting of the start box.
    ImportantDatesWindow(QWidget* parent, const QString& table, const QString& startKey);
    // Builds the grids' columns; called once by the subclass's constructor.
    void setColumns(const QList<Column>& todayColumns, const QList<Column>& monthColumns);
    // Hides columns the operator may not see; the base hides none.
    virtual void applyColumnRights() {}

    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void print();
    void exportGrid();
    DataGrid* currentGrid() const;

    QString m_table;
    QString m_startKey;
    QDate m_today;
    bool m_loaded = false;
    QLabel* m_lunarLabel;
    QCheckBox* m_startBox;
    QRadioButton* m_solarButton;
    QRadioButton* m_lunarButton;
    QTabWidget* m_pages;
    DataGrid* m_todayGrid;
    DataGrid* m_monthGrid;
    common::DataSet m_todayRows;
    common::DataSet m_monthRows;
};

}  // namespace client
