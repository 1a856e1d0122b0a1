#pragma once

#include <QList>
#include <QPair>
#include <QWidget>

class QCheckBox;
class QPushButton;
class QRadioButton;

namespace common {
class DataSet;
}

QT_BEGIN_NAMESPACE
class QChart;
class QChartView;
QT_END_NAMESPACE

namespace client {

// The chart page of the summaries: one line, bar or pie series over a result's label and value
// columns, marks as "label value" or "label percent", a raised look for "三维" and "打  印".
class ReportChart : public QWidget {
    Q_OBJECT
public:
    ReportChart(const QString& labelField, const QString& valueField, QWidget* parent = nullptr);

    enum class Kind { Line, Bar, Pie };
    // Rebuilds the series from `rows` (all rows, whatever their order); an empty or closed
    // result leaves no series and disables the marks, "三维" and "打  印".
    void rebuild(const common::DataSet& rows);
    // Radio buttons choosing the value column (caption, field), the first one chosen; choosing
    // one rebuilds the chart from the rows of the last rebuild.
    void setValueChoices(const QList<QPair<QString, QString>>& choices);
    QRadioButton* valueChoice(int index) const { return m_choices.value(index); }
    QString valueField() const { return m_valueField; }

    Kind kind() const;
    // The top of the value axis: a little above the largest value, 0 without a series.
    double valueAxisMax() const { return m_axisMax; }
    // The texts of the marks, in row order.
    QStringList markTexts() const;
    QChart* chart() const { return m_chart; }

    QRadioButton* lineButton() const { return m_line; }
    QRadioButton* barButton() const { return m_bar; }
    QRadioButton* pieButton() const { return m_pie; }
    QRadioButton* valueMarks() const { return m_valueMarks; }
    QRadioButton* percentMarks() const { return m_percentMarks; }
    QCheckBox* raisedBox() const { return m_raised; }
    QPushButton* printButton() const { return m_print; }

    // Prints the chart to the configured printer (a ".pdf" path prints to that file).
    void print();

private:
    void build();

    const common::DataSet* m_rows = nullptr;
    QList<QRadioButton*> m_choices;
    QString m_labelField;
    QString m_valueField;
    QStringList m_labels;
    QList<double> m_values;
    double m_axisMax = 0;
    QChart* m_chart;
    QChartView* m_view;
    QRadioButton* m_line;
    QRadioButton* m_bar;
    QRadioButton* m_pie;
    QRadioButton* m_valueMarks;
    QRadioButton* m_percentMarks;
    QCheckBox* m_raised;
    QPushButton* m_print;
};

}  // namespace client
