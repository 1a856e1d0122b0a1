/*
 * Sets up the staff's important-dates report over s_czy, with seven shared columns and a phone
 * column.
 */
#include "client/members/tform_b_yg_rqtx.h"

#include <QCheckBox>

#include "client/core/localkeys.h"

namespace client {

TForm_b_yg_rqtx::TForm_b_yg_rqtx(QWidget* parent)
    : ImportantDatesWindow(parent, QStringLiteral("s_czy"), QString::fromLatin1(localkeys::kYgrshtxbs))
{
    setObjectName(QStringLiteral("Form_b_yg_rqtx"));
    setWindowTitle(QStringLiteral("员工重要节日表"));
    const QList<Column> head{
        {QStringLiteral("编号"), QStringLiteral("bh"), 70},
        {QStringLiteral("姓名"), QStringLiteral("mch"), 70},
        {QStringLiteral("性别"), QStringLiteral("sex"), 40},
        {QStringLiteral("出生日期"), QStringLiteral("birth"), 80},
        {QStringLiteral("阴历"), QStringLiteral("birthyl"), 80},
        {QStringLiteral("纪念日"), QStringLiteral("jnrq"), 80},
        {QStringLiteral("阴历"), QStringLiteral("jnrqyl"), 80},
    };
    // The tel field ends both pages but is captioned 联系电话 on today's page and 联系方式 on the month's.
    setColumns(head + QList<Column>{{QStringLiteral("联系电话"), QStringLiteral("tel"), 120}},
               head + QList<Column>{{QStringLiteral("联系方式"), QStringLiteral("tel"), 120}});
    // Only hidden: the base constructor has already set the box from the kYgrshtxbs setting and
    // bound it to that setting.
    startBox()->hide();
}

}  // namespace client
