#include "client/core/params.h"

#include "client/core/remotecommands.h"
#include "common/dataset.h"
#include "common/dialogs.h"

namespace client {
namespace {

// The row's value, or nothing when there is no row; abandons when the query fails.
std::optional<QString> paramValue(int sn)
{
    common::DataSet row;
    if (!TryOpenQuery(ParamSql(sn), row)) common::AbandonWith(QStringLiteral("网络异常无法提取数据"));
    if (row.isEmpty()) return std::nullopt;
    return row.value(u"paramvalue").toString();
}

}  // namespace

QString ParamSql(int sn)
{
    // Two blanks after the asterisk, as every window has always sent it.
    return QStringLiteral("select *  from s_system_param where sn=") + QString::number(sn);
}

bool ParamFlag(int sn)
{
    return paramValue(sn) == QStringLiteral("1");
}

QString ParamText(int sn)
{
    return paramValue(sn).value_or(QString());
}

}  // namespace client
