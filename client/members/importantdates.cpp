#include "client/members/importantdates.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "client/core/datagrid.h"
#include "client/core/localsettings.h"
#include "client/core/remotecommands.h"
#include "client/members/lunar.h"
#include "client/members/memberhelpers.h"
#include "common/dialogs.h"
#include "common/quoting.h"

namespace client {

QString ImportantDatesSql(const QString& table, bool lunar, bool monthPage, const QDate& today)
{
    // The members whose birthday matches, and those whose anniversary does: two selects, each
    // served by an index of its date that ends with the flag and the member number, so each is
    // read in member number order. The union lists a member with both dates once; paged, each
    // select is read only as far as the page needs, instead of gathering and sorting every
    // member of the day or the month.
    const auto eitherDate = [&](const QString& birthday, const QString& anniversary) {
        return QStringLiteral("select * from %1 where %2 union select * from %1 where %3 order by bh")
            .arg(table, birthday, anniversary);
    };
    if (lunar) {
        const QString month = common::QuoteSql(LunarMonthName(today));
        if (monthPage)
            return eitherDate(QStringLiteral("birthflag=1 and birthm=%1").arg(month),
                              QStringLiteral("jnrqflag=1 and jnrqm=%1").arg(month));
        // Today's lunar month and day both: the day alone would come round every lunar month.
        const QString day = common::QuoteSql(LunarDayName(today));
        return eitherDate(QStringLiteral("birthflag=1 and birthm=%1 and birthd=%2").arg(month, day),
                          QStringLiteral("jnrqflag=1 and jnrqm=%1 and jnrqd=%2").arg(month, day));
    }
    // Solar dates by the "-MM" of the date for the month (so 29 February is listed in every
    // February) and by the "-MM-dd" tail for the day.
    if (monthPage) {
        const QString month = common::QuoteSql(today.toString(QStringLiteral("-MM")));
        return eitherDate(QStringLiteral("substr(birth,-6,3)=%1 and birthflag=0").arg(month),
                          QStringLiteral("substr(jnrq,-6,3)=%1 and jnrqflag=0").arg(month));
    }
    const QString day = common::QuoteSql(today.toString(QStringLiteral("-MM-dd")));
    return eitherDate(QStringLiteral("substr(birth,-6)=%1 and birthflag=0").arg(day),
                      QStringLiteral("substr(jnrq,-6)=%1 and jnrqflag=0").arg(day));
}

ImportantDatesWindow::ImportantDatesWindow(QWidget* parent, const QString& table, const QString& startKey)
    : QDialog(parent), m_table(table), m_startKey(startKey), m_today(QDate::currentDate())
{
    resize(900, 520);
    auto* top = new QHBoxLayout;
    auto addButton = [&](const QString& name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        top->addWidget(b);
        return b;
    };
    connect(addButton(QStringLiteral("dy_Button"), QStringLiteral("打印")), &QPushButton::clicked, this,
            common::Guard([this] { print(); }));
    connect(addButton(QStringLiteral("dc_Button"), QStringLiteral("导出")), &QPushButton::clicked, this,
            common::Guard([this] { exportGrid(); }));
    connect(addButton(QStringLiteral("tc_Button"), QStringLiteral("退出")), &QPushButton::clicked, this,
            &QDialog::close);
    top->addSpacing(20);
    m_lunarLabel = new QLabel(this);
    m_lunarLabel->setObjectName(QStringLiteral("yl_Label"));
    top->addWidget(m_lunarLabel);
    top->addStretch();
    m_startBox = new QCheckBox(QStringLiteral("启动时显示"), this);
    m_startBox->setObjectName(QStringLiteral("qdxs_CheckBox"));
    top->addWidget(m_startBox);
    m_solarButton = new QRadioButton(QStringLiteral("阳历"), this);
    m_solarButton->setObjectName(QStringLiteral("yangl_RadioButton"));
    m_lunarButton = new QRadioButton(QStringLiteral("阴历"), this);
    m_lunarButton->setObjectName(QStringLiteral("yinl_RadioButton"));
    m_solarButton->setChecked(true);
    top->addWidget(m_solarButton);
    top->addWidget(m_lunarButton);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    m_todayGrid = new DataGrid;
    m_todayGrid->setObjectName(QStringLiteral("dt_Grid"));
    m_monthGrid = new DataGrid;
    m_monthGrid->setObjectName(QStringLiteral("by_Grid"));
    m_pages->addTab(m_todayGrid, QStringLiteral("当天"));
    m_pages->addTab(m_monthGrid, QStringLiteral("本月"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_pages);

    m_startBox->setChecked(ReadLocal(m_startKey) == QLatin1String("True"));
    connect(m_startBox, &QCheckBox::toggled, this,
            [this](bool on) { WriteLocal(m_startKey, on ? QStringLiteral("True") : QStringLiteral("False")); });
    connect(m_lunarButton, &QRadioButton::toggled, this, common::Guard([this] {
                if (m_loaded) reload();
            }));
    m_lunarLabel->setText(lunarTodayText());
}

void ImportantDatesWindow::setColumns(const QList<Column>& todayColumns, const QList<Column>& monthColumns)
{
    for (const Column& c : todayColumns) m_todayGrid->addColumn(c.caption, c.field, c.width);
    for (const Column& c : monthColumns) m_monthGrid->addColumn(c.caption, c.field, c.width);
}

QString ImportantDatesWindow::lunarTodayText() const
{
    return QStringLiteral("今天阴历日期：") + LunarJoinedName(m_today);
}

void ImportantDatesWindow::setToday(const QDate& today)
{
    m_today = today;
    m_lunarLabel->setText(lunarTodayText());
}

void ImportantDatesWindow::setLunar(bool lunar)
{
    if (lunar)
        m_lunarButton->setChecked(true);
    else
        m_solarButton->setChecked(true);
}

bool ImportantDatesWindow::isLunar() const
{
    return m_lunarButton->isChecked();
}

void ImportantDatesWindow::reload()
{
    m_loaded = true;
    const bool lunar = isLunar();
    // A month of a million members' birthdays is tens of thousands of rows: both pages fetch
    // as they are shown.
    OpenPagedQuery(ImportantDatesSql(m_table, lunar, false, m_today), m_todayRows);
    OpenPagedQuery(ImportantDatesSql(m_table, lunar, true, m_today), m_monthRows);
    m_todayGrid->setDataSet(&m_todayRows);
    m_monthGrid->setDataSet(&m_monthRows);
    applyColumnRights();
}

void ImportantDatesWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_loaded) common::Guarded([this] { reload(); });
}

void ImportantDatesWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

DataGrid* ImportantDatesWindow::currentGrid() const
{
    return m_pages->currentIndex() == 0 ? m_todayGrid : m_monthGrid;
}

void ImportantDatesWindow::print()
{
    RunGridPrint(this, currentGrid(), windowTitle());
}
void ImportantDatesWindow::exportGrid()
{
    RunGridExport(this, currentGrid(), windowTitle());
}

}  // namespace client
