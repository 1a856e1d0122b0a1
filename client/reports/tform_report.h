#pragma once

#include <QDialog>
#include <QSet>

#include "client/reports/reportdescription.h"
#include "client/reports/reportsql.h"
#include "common/dataset.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;

namespace client {

class DataGrid;
class ReportChart;

// The window of every report: toolbar "查询", "设置", "导出", "打印", "退出"; an optional
// condition label; the result grid with sums and sorting; a chart page for the summaries. What
// is particular to a report comes from its ReportDescription.
class TForm_report : public QDialog {
    Q_OBJECT
public:
    explicit TForm_report(ReportDescription report, QWidget* parent = nullptr);
    ~TForm_report() override;

    const ReportDescription& report() const { return m_report; }
    common::DataSet& rows() { return m_rows; }
    DataGrid* grid() const { return m_grid; }
    ReportChart* chart() const { return m_chart; }
    QLabel* periodLabel() const { return m_period; }
    QCheckBox* otherBranchBox() const { return m_otherBranch; }
    // The monthly summary's month and branch lists.
    QComboBox* monthBox() const { return m_month; }
    QComboBox* monthBranchBox() const { return m_monthBranch; }
    // The chart's own rows (reports with a chart statement).
    common::DataSet& chartRows() { return m_chartRows; }
    // The detail grid of the commissions.
    DataGrid* detailGrid() const { return m_detail; }
    common::DataSet& detailRows() { return m_detailRows; }
    // Lists the detail of result row `row` (double-click), or of the whole period ("明细全部").
    void showDetail(int row);
    void showAllDetail();
    QPushButton* button(const char* objectName) const;
    // The SQL of the last query sent.
    QString lastSql() const { return m_lastSql; }

    // "查询": asks for conditions (universal query or condition window) and runs the query.
    void query();
    // Runs `sql` into the result with a progress indication that can be cancelled; the previous
    // result stays when the server refuses it or the operator cancels.
    bool runSql(const QString& sql);
    // "打印": the print preview of the grid (nothing for an empty result).
    void print(bool preview = true);
    // "导出".
    void exportRows();
    // "设置": keeps the grid's arrangement (order, widths, titles) for this window.
    void saveLayout();

    ReportSession session() const;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void afterQuery();
    void filterOtherBranch(bool on);
    void runDefault();
    void runMonthly();
    void runPeriod(const ReportPeriod& period);
    void fillMonthBranches();
    void runDetail(const QString& sql);

    ReportDescription m_report;
    common::DataSet m_rows;
    DataGrid* m_grid;
    ReportChart* m_chart = nullptr;
    QTabWidget* m_pages = nullptr;
    QLabel* m_period;
    QCheckBox* m_otherBranch = nullptr;
    QComboBox* m_month = nullptr;
    QComboBox* m_monthBranch = nullptr;
    common::DataSet m_chartRows;
    DataGrid* m_detail = nullptr;
    common::DataSet m_detailRows;
    bool m_printDetail = false;  // the detail grid had the focus last
    ReportPeriod m_lastPeriod;   // the period of the last query through a condition window
    bool m_hasPeriod = false;
    QString m_condition;  // the universal query's last condition
    QString m_lastSql;
    bool m_activated = false;
    bool m_hideMemberName = false;
};

// Previews (or prints) what `grid` shows through the grid print module: `title`, the settings
// key, an optional one-cell header (the period) and the fields whose footer sums. A hidden
// column goes neither into the columns nor into the rows handed to the module.
void PrintReportGrid(QWidget* window, const DataGrid& grid, const QString& title, const QString& settingsKey,
                     const QString& headerText, const QSet<QString>& sumFields, bool preview);

// Registers a report's window under its menu caption.
bool RegisterReport(const ReportDescription& report);

}  // namespace client
