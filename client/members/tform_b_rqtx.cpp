/*
 * Sets up the members' important-dates report over s_hy_ren with eleven columns, and hides the
 * name, telephone and address columns the operator holds no right for.
 */
#include "client/members/tform_b_rqtx.h"

#include <QCheckBox>

#include "client/core/datagrid.h"
#include "client/core/localkeys.h"
#include "client/members/memberhelpers.h"

namespace client {

TForm_b_rqtx::TForm_b_rqtx(QWidget* parent)
    : ImportantDatesWindow(parent, QStringLiteral("s_hy_ren"), QString::fromLatin1(localkeys::kRshtxbs))
{
    setObjectName(QStringLiteral("Form_b_rqtx"));
    setWindowTitle(QStringLiteral("会员重要节日表"));
    const QList<Column> columns{
        {QStringLiteral("编号"), QStringLiteral("bh"), 70},
        {QStringLiteral("姓名"), QStringLiteral("mch"), 70},
        {QStringLiteral("性别"), QStringLiteral("sex"), 40},
        {QStringLiteral("民族"), QStringLiteral("nation"), 50},
        {QStringLiteral("出生日期"), QStringLiteral("birth"), 80},
        {QStringLiteral("阴历"), QStringLiteral("birthyl"), 80},
        {QStringLiteral("纪念日"), QStringLiteral("jnrq"), 80},
        {QStringLiteral("阴历"), QStringLiteral("jnrqyl"), 80},
        {QStringLiteral("固定电话"), QStringLiteral("gdtel"), 90},
        {QStringLiteral("手机"), QStringLiteral("sjtel"), 90},
        {QStringLiteral("地址"), QStringLiteral("address"), 160},
    };
    // Both pages get the same column list.
    setColumns(columns, columns);
}

void TForm_b_rqtx::applyColumnRights()
{
    // The base reload calls this after setting both grids' data sets on every reload; the rights
    // are queried only on the first call, and the remembered fields are hidden again each time.
    if (!m_rightsRead) {
        m_rightsRead = true;
        const QList<QPair<QString, QString>> rights{{QStringLiteral("会员姓名"), QStringLiteral("mch")},
                                                    {QStringLiteral("固定电话"), QStringLiteral("gdtel")},
                                                    {QStringLiteral("手机"), QStringLiteral("sjtel")},
                                                    {QStringLiteral("地址"), QStringLiteral("address")}};
        // Each right guards one field; an admin holds every right and so hides nothing.
        for (const auto& [right, field] : rights)
            if (!OperatorHasRight(right)) m_hidden << field;
    }
    for (const QString& field : m_hidden) {
        todayGrid()->setFieldHidden(field, true);
        monthGrid()->setFieldHidden(field, true);
    }
}

}  // namespace client
