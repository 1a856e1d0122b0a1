#include "client/reports/reportwindows.h"

#include "client/cards/tform_card_gl.h"
#include "client/core/windowregistry.h"
#include "client/members/memberhelpers.h"
#include "client/reports/tform_report.h"
#include "client/reports/tfrm_excel.h"
#include "client/reports/tzdychxfrm.h"

namespace client {

const ReportDescription& RechargeDetailsReport()
{
    static const ReportDescription report = [] {
        ReportDescription r;
        r.caption = QStringLiteral("充值明细表");
        r.className = QStringLiteral("Form_b_chzh");
        r.baseSelect = QStringLiteral(
            "select *,(select mch from s_czy where bh=t_chzh.czy) as czymch,"
            "isnull((select mch from s_card where bh=t_chzh.bh),'') as mch,"
            "(select type from s_card where bh=t_chzh.bh) as type,"
            "(select mch from s_gs where bh=t_chzh.gsbh) as gsbhmch from t_chzh ");
        r.defaultSql = r.baseSelect + QStringLiteral("where rq>={today} and gsbh={ownbranch}");
        r.queryMode = 2;
        r.memberNameField = QStringLiteral("mch");
        r.columns = {{QStringLiteral("会员卡号"), QStringLiteral("bh"), 90},
                     {QStringLiteral("会员编号"), QStringLiteral("xxbh"), 80},
                     {QStringLiteral("姓名"), QStringLiteral("mch"), 70},
                     {QStringLiteral("日期"), QStringLiteral("rq"), 130},
                     {QStringLiteral("充值金额"), QStringLiteral("je"), 80, true},
                     {QStringLiteral("比率"), QStringLiteral("bl"), 50},
                     {QStringLiteral("折对金额"), QStringLiteral("zhdje"), 80, true},
                     {QStringLiteral("收银员"), QStringLiteral("czymch"), 70},
                     {QStringLiteral("分支机构"), QStringLiteral("gsbhmch"), 90},
                     {QStringLiteral("卡类型"), QStringLiteral("type"), 70},
                     {QStringLiteral("付款方式"), QStringLiteral("fkfsh"), 70}};
        return r;
    }();
    return report;
}

void RegisterReportWindows()
{
    RegisterReport(RechargeDetailsReport());
    // The card register's "查询": the universal query over cards; its condition goes back to the
    // register that opened it.
    RegisterWindow(QString::fromUtf8(windownames::kCardQuery), [](QWidget* parent) -> QDialog* {
        auto* query = new Tzdychxfrm(3, parent);
        QObject::connect(query, &QDialog::accepted, query, [query, parent] {
            if (auto* cards = qobject_cast<TForm_card_gl*>(parent)) cards->showCondition(query->conditionText());
        });
        return query;
    });
    SetGridExportAction([](QWidget* window, DataGrid* grid, const QString& title) {
        if (grid) ExportGrid(window, *grid, title);
    });
}

}  // namespace client
