/*
 * Data-clearing dialog: check boxes pick what to clear, and date pairs give the periods. Handlers
 * tie the boxes together, and clearing() gathers the choices into a DataClearing. save checks that
 * value with DataClearingRefusal, asks for confirmation and sends one DataClearingCall to the
 * server, showing a message when the call fails or returns "0".
 */
#include "client/reports/tform_data_gl.h"

#include <QCborArray>
#include <QCborMap>
#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "client/core/datagrid.h"
#include "client/core/datamodule.h"
#include "client/core/remotecommands.h"
#include "common/dialogs.h"
#include "common/remoteconnection.h"

namespace client {

TForm_data_gl::TForm_data_gl(QWidget* parent) : OkCancelDialog(parent)
{
    setObjectName(QStringLiteral("Form_data_gl"));
    setWindowTitle(QStringLiteral("数据管理"));
    auto* group = new QGroupBox(QStringLiteral("选择要清空的数据库表（只有‘admin’用户才有此权限）"), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    auto box = [&](const char* name, const QString& caption) {
        auto* b = new QCheckBox(caption, group);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    m_all = box("all_CheckBox", QStringLiteral("清空所有数据表"));
    m_period = box("yysj_CheckBox", QStringLiteral("删除指定时间段内的营业数据"));
    m_allBusiness = box("yyb_CheckBox", QStringLiteral("清空营业数据表"));
    m_shifts = box("jb_CheckBox", QStringLiteral("清除交班记录"));
    m_points = box("jf_CheckBox", QStringLiteral("积分清零"));
    m_accumulated = box("ljjf_CheckBox", QStringLiteral("累计积分清零"));
    // Hidden until 积分清零 is checked; see the m_points handler.
    m_accumulated->setVisible(false);
    m_businessFrom = addDate("yy_begin_Date");
    m_businessTo = addDate("yy_end_Date");
    m_shiftFrom = addDate("jb_begin_Date");
    m_shiftTo = addDate("jb_end_Date");
    m_pointsFrom = addDate("jf_begin_Date");
    m_pointsTo = addDate("jf_end_Date");

    auto* grid = new QGridLayout(group);
    // The date editors are created with the dialog as parent, so each row moves them into the
    // group box before placing them. Rows without dates place only the box.
    auto periodRow = [&](int row, QCheckBox* b, QDateEdit* from, QDateEdit* to) {
        grid->addWidget(b, row, 0);
        if (!from) return;
        from->setParent(group);
        to->setParent(group);
        grid->addWidget(new QLabel(QStringLiteral("起始："), group), row, 1);
        grid->addWidget(from, row, 2);
        grid->addWidget(new QLabel(QStringLiteral("终止："), group), row, 3);
        grid->addWidget(to, row, 4);
    };
    periodRow(0, m_all, nullptr, nullptr);
    periodRow(1, m_period, m_businessFrom, m_businessTo);
    periodRow(2, m_allBusiness, nullptr, nullptr);
    periodRow(3, m_shifts, m_shiftFrom, m_shiftTo);
    periodRow(4, m_points, m_pointsFrom, m_pointsTo);
    periodRow(5, m_accumulated, nullptr, nullptr);

    // Clearing every table leaves nothing for the business-data boxes to do; clearing the whole
    // business data replaces deleting a period of it.
    connect(m_all, &QCheckBox::toggled, this, [this](bool on) {
        if (!on) return;
        m_period->setChecked(false);
        // If m_allBusiness was checked, unchecking it here runs its handler, which sets m_period
        // back to checked.
        m_allBusiness->setChecked(false);
        m_shifts->setChecked(false);
    });
    // Checking the whole-business box unchecks the period box, and unchecking it checks the period
    // box.
    connect(m_allBusiness, &QCheckBox::toggled, this, [this](bool on) { m_period->setChecked(!on); });
    connect(m_points, &QCheckBox::toggled, this, [this](bool on) {
        m_accumulated->setVisible(on);
        // Hiding the box also clears it, so no hidden choice remains.
        if (!on) m_accumulated->setChecked(false);
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttonRow());
}

QDateEdit* TForm_data_gl::addDate(const char* name)
{
    // Names containing "begin" make editors that start at MonthStart(today); the others start at
    // today.
    const bool start = QByteArray(name).contains("begin");
    const QDate today = QDate::currentDate();
    auto* d = new QDateEdit(start ? MonthStart(today) : today, this);
    d->setObjectName(QString::fromLatin1(name));
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    d->setCalendarPopup(true);
    return d;
}

DataClearing TForm_data_gl::clearing() const
{
    DataClearing c;
    c.allTables = m_all->isChecked();
    c.periodBusiness = m_period->isChecked();
    c.allBusiness = m_allBusiness->isChecked();
    c.shifts = m_shifts->isChecked();
    c.points = m_points->isChecked();
    // Counted only together with points, whatever the hidden box holds.
    c.accumulated = m_points->isChecked() && m_accumulated->isChecked();
    c.businessFrom = m_businessFrom->date();
    c.businessTo = m_businessTo->date();
    c.shiftFrom = m_shiftFrom->date();
    c.shiftTo = m_shiftTo->date();
    c.pointsFrom = m_pointsFrom->date();
    c.pointsTo = m_pointsTo->date();
    return c;
}

void TForm_data_gl::save()
{
    const DataClearing c = clearing();
    // A refusal is shown and the dialog stays open so the choices can be changed.
    if (const auto refusal = DataClearingRefusal(c)) {
        common::Dialogs::message(*refusal, QStringLiteral("提示"));
        return;
    }
    if (common::Dialogs::askOkCancel(QStringLiteral("确实要删除数据吗！"), QStringLiteral("提示"))) {
        // The server backs the database up first, checks that the caller is admin and deletes
        // in one transaction; "0" tells why.
        QCborMap answer;
        // One call carries the whole choice; the result is the first cell of the reply's first
        // row.
        const bool answered = SocketCon().open(CommandText(DataClearingCall(c)), &answer);
        const QString result =
            answer.value(QLatin1String("rows")).toArray().at(0).toArray().at(0).toVariant().toString();
        // No answer, or a result of "0", counts as failure, and the server's reason or the
        // connection's last error is shown.
        if (!answered || result == QLatin1String("0")) {
            const QString why = answered ? answer.value(QLatin1String("reason")).toString() : SocketCon().lastError();
            common::Dialogs::message(
                QStringLiteral("操作失败！") + (why.isEmpty() ? QString() : QStringLiteral("\n") + why),
                QStringLiteral("提示"));
        }
    }
    // Reached after success, failure or a cancelled confirmation, so the dialog closes in each
    // case.
    accept();
}

}  // namespace client
