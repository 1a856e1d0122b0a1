/*
 * Draws one chart from two columns of a data set, lets the user switch among line, bar and pie
 * forms, value or percent marks and a shadowed look, and prints it. rebuild copies the label texts
 * and numeric values out of the rows and keeps the data set's address, so a value-choice button
 * can rebuild from it later. build throws away every series and axis and recreates them from those
 * copied lists for the kind now checked. Each control's signal leads to build, so the chart
 * follows the checked buttons. Marks, the raised box and printing stay disabled until a rebuild
 * finds at least one row.
 */
#include "client/reports/reportchart.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineSeries>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QVBoxLayout>
#include <QValueAxis>

#include "common/dataset.h"
#include "common/dialogs.h"
#include "common/localsettings.h"

namespace client {

ReportChart::ReportChart(const QString& labelField, const QString& valueField, QWidget* parent)
    : QWidget(parent), m_labelField(labelField), m_valueField(valueField)
{
    setObjectName(QStringLiteral("chart_Page"));
    m_chart = new QChart;
    m_chart->legend()->hide();
    m_view = new QChartView(m_chart, this);
    m_view->setObjectName(QStringLiteral("DBChart1"));
    m_view->setRenderHint(QPainter::Antialiasing);
    // Makes a child radio button with its caption and object name; the groups below decide which
    // buttons exclude each other.
    auto radio = [this](const QString& caption, const char* name) {
        auto* b = new QRadioButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    m_line = radio(QStringLiteral("线状图"), "xzht_Radio");
    m_bar = radio(QStringLiteral("柱形图"), "zxt_Radio");
    m_pie = radio(QStringLiteral("饼形图"), "bxt_Radio");
    // Bar is the starting kind and value marks the starting mark style, matching the fallback in
    // kind().
    m_bar->setChecked(true);
    m_valueMarks = radio(QStringLiteral("标号 数值 （如：销售部 2345.70）"), "bhsz_Radio");
    m_percentMarks = radio(QStringLiteral("标号 百分数 （如：销售部 45.6%）"), "bhbfs_Radio");
    m_valueMarks->setChecked(true);
    // Separate groups keep kinds and mark styles exclusive each within itself; without them all
    // five radio buttons share one parent and would be auto-exclusive together, so picking percent
    // marks would uncheck the chart kind.
    auto* kinds = new QButtonGroup(this);
    for (QRadioButton* b : {m_line, m_bar, m_pie}) kinds->addButton(b);
    auto* marks = new QButtonGroup(this);
    for (QRadioButton* b : {m_valueMarks, m_percentMarks}) marks->addButton(b);
    // Qt Charts draws flat charts only: "三维" gives the nearest look, raised with a shadow.
    m_raised = new QCheckBox(QStringLiteral("三维"), this);
    m_raised->setObjectName(QStringLiteral("sw_CheckBox"));
    m_raised->setToolTip(QStringLiteral("立体效果"));
    m_print = new QPushButton(QStringLiteral("打  印"), this);
    m_print->setObjectName(QStringLiteral("dy_Button"));
    // Not auto-default, so Enter pressed in an enclosing dialog does not start a print.
    m_print->setAutoDefault(false);
    // A change of kind, mark style or shadow redraws from the cached labels and values; the data
    // set is not read again.
    connect(kinds, &QButtonGroup::buttonClicked, this, [this] { build(); });
    connect(marks, &QButtonGroup::buttonClicked, this, [this] { build(); });
    connect(m_raised, &QCheckBox::toggled, this, [this] { build(); });
    connect(m_print, &QPushButton::clicked, this, [this] { print(); });

    auto* controls = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{m_line, m_bar, m_pie, m_valueMarks, m_percentMarks, m_raised})
        controls->addWidget(w);
    controls->addStretch();
    controls->addWidget(m_print);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(m_view, 1);
    // Until rebuild finds rows there is nothing to mark, raise or print.
    for (QWidget* w : std::initializer_list<QWidget*>{m_valueMarks, m_percentMarks, m_raised, m_print})
        w->setEnabled(false);
}

ReportChart::Kind ReportChart::kind() const
{
    // Bar is the answer whenever neither line nor pie is checked.
    return m_line->isChecked() ? Kind::Line : m_pie->isChecked() ? Kind::Pie : Kind::Bar;
}

void ReportChart::setValueChoices(const QList<QPair<QString, QString>>& choices)
{
    // The value choices get a group of their own, so they stay exclusive apart from the kind and
    // mark buttons.
    auto* group = new QButtonGroup(this);
    // The control row is the first item of the vertical layout built in the constructor; this cast
    // depends on that layout order.
    auto* row = qobject_cast<QHBoxLayout*>(static_cast<QVBoxLayout*>(layout())->itemAt(0)->layout());
    int at = 0;
    for (const auto& [caption, field] : choices) {
        auto* b = new QRadioButton(caption, this);
        b->setObjectName(QStringLiteral("value%1_Radio").arg(m_choices.size()));
        group->addButton(b);
        // Inserted at 0, 1, 2 and so on, so the choices lead the row, ahead of the kind buttons,
        // in the order given.
        row->insertWidget(at++, b);
        m_choices << b;
        // Each button captures its own field; clicking it switches the value column and, once a
        // rebuild has happened, rebuilds from the data set kept by that rebuild.
        connect(b, &QRadioButton::clicked, this, [this, field] {
            m_valueField = field;
            if (m_rows) rebuild(*m_rows);
        });
    }
    // The first choice is checked and becomes the value field without a rebuild; the next rebuild
    // uses it.
    if (!m_choices.isEmpty()) {
        m_choices.first()->setChecked(true);
        m_valueField = choices.first().second;
    }
}

void ReportChart::rebuild(const common::DataSet& rows)
{
    // Only the address is kept; the value-choice buttons read through it later, so the data set
    // must outlive any later click on them.
    m_rows = &rows;
    m_labels.clear();
    m_values.clear();
    const int labelColumn = rows.fieldIndex(m_labelField);
    const int valueColumn = rows.fieldIndex(m_valueField);
    // A closed data set or a missing label or value column leaves both lists empty, which build
    // treats as no chart.
    if (rows.isOpen() && labelColumn >= 0 && valueColumn >= 0)
        for (int r = 0; r < rows.recordCount(); ++r) {
            m_labels << rows.text(r, labelColumn);
            // A value that does not convert to a number counts as 0.
            m_values << rows.value(r, valueColumn).toDouble();
        }
    const bool any = !m_labels.isEmpty();
    for (QWidget* w : std::initializer_list<QWidget*>{m_valueMarks, m_percentMarks, m_raised, m_print})
        w->setEnabled(any);
    build();
}

QStringList ReportChart::markTexts() const
{
    // Percent marks divide by the signed sum of all values: values 30 and 10 give 75.0% and 25.0%;
    // a total of 0 gives 0.0% for every mark.
    double total = 0;
    for (double v : m_values) total += v;
    QStringList texts;
    for (int i = 0; i < m_labels.size(); ++i) {
        const QString mark =
            m_percentMarks->isChecked()
                ? QString::number(total == 0 ? 0 : m_values[i] * 100 / total, 'f', 1) + QLatin1Char('%')
                : QString::number(m_values[i], 'f', 2);
        texts << m_labels[i] + QLatin1Char(' ') + mark;
    }
    return texts;
}

void ReportChart::build()
{
    // removeAllSeries deletes the old series, but removeAxis only detaches, so each axis is
    // deleted here to leave nothing from the previous kind.
    m_chart->removeAllSeries();
    for (QAbstractAxis* axis : m_chart->axes()) {
        m_chart->removeAxis(axis);
        delete axis;
    }
    // Reset first, so valueAxisMax reports 0 for a pie or an empty chart.
    m_axisMax = 0;
    m_chart->setDropShadowEnabled(m_raised->isChecked());
    if (m_labels.isEmpty()) return;
    const QStringList marks = markTexts();
    if (kind() == Kind::Pie) {
        auto* series = new QPieSeries;
        for (int i = 0; i < m_labels.size(); ++i) {
            // A negative value is drawn as an empty slice while its mark still shows the signed
            // value.
            QPieSlice* slice = series->append(marks[i], std::max(0.0, m_values[i]));
            slice->setLabelVisible(true);
            // With the raised look every slice is pulled out from the centre.
            if (m_raised->isChecked()) slice->setExploded(true);
        }
        m_chart->addSeries(series);
        return;
    }
    // The value axis reaches a little above the largest value of the column.
    double top = 0;
    double bottom = 0;
    for (double v : m_values) {
        top = std::max(top, v);
        bottom = std::min(bottom, v);
    }
    // A largest value of 200 gives a top of 220; when no value is above 0 the top is 1, so the
    // axis range never collapses.
    m_axisMax = top <= 0 ? 1 : top * 1.1;
    // The marks stand under their bars or points.
    auto* categories = new QBarCategoryAxis;
    categories->append(marks);
    auto* values = new QValueAxis;
    // The axis starts at 0 unless some value is negative, then 10% below the smallest: -50 gives
    // -55.
    values->setRange(bottom < 0 ? bottom * 1.1 : 0, m_axisMax);
    m_chart->addAxis(categories, Qt::AlignBottom);
    m_chart->addAxis(values, Qt::AlignLeft);
    if (kind() == Kind::Bar) {
        // One bar set, named after the value column, holds one bar per label, matched by position
        // with the category marks.
        auto* set = new QBarSet(m_valueField);
        for (double v : m_values) set->append(v);
        auto* series = new QBarSeries;
        series->append(set);
        m_chart->addSeries(series);
        series->attachAxis(categories);
        series->attachAxis(values);
        return;
    }
    auto* series = new QLineSeries;
    for (int i = 0; i < m_values.size(); ++i) series->append(i, m_values[i]);
    series->setPointsVisible(true);
    m_chart->addSeries(series);
    // The line's x runs over the category positions.
    auto* positions = new QValueAxis;
    // Point i lies at x = i, so the range from -0.5 to n-0.5 puts each point over its category:
    // three values span -0.5 to 2.5. The axis stays hidden and only the category axis shows text.
    positions->setRange(-0.5, m_values.size() - 0.5);
    positions->setVisible(false);
    m_chart->addAxis(positions, Qt::AlignTop);
    series->attachAxis(positions);
    series->attachAxis(values);
}

void ReportChart::print()
{
    if (m_labels.isEmpty()) return;
    QPrinter printer(QPrinter::HighResolution);
    const QString target = common::OpenSettingsKey(QString::fromLatin1(common::kKeyTarnwell))
                               ->value(QStringLiteral("dyprinter"))
                               .toString()
                               .trimmed();
    // A configured path ending in .pdf is written straight to that file with no dialog; any other
    // non-empty setting preselects that printer, which the user confirms in the dialog.
    if (target.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(target);
    } else {
        if (!target.isEmpty()) printer.setPrinterName(target);
        // Without a user interface nobody can confirm the dialog, so printing to a printer is
        // skipped.
        if (common::Dialogs::headless()) return;
        QPrintDialog dialog(&printer, this);
        if (dialog.exec() != QDialog::Accepted) return;
    }
    printer.setPageOrientation(QPageLayout::Landscape);
    QPainter painter;
    // begin fails when the printer cannot be opened; the user gets a message and nothing is drawn.
    if (!painter.begin(&printer)) {
        common::Dialogs::message(QStringLiteral("打印机不能打印"), QStringLiteral("提示"));
        return;
    }
    // The chart view is rendered as currently shown onto the landscape page.
    m_view->render(&painter);
    painter.end();
}

}  // namespace client
