/*
 * Describes the member and sales reports as data and registers their windows. Small helpers build
 * columns and correlated sub-selects that add names to a table's rows. listReport and periodReport
 * fill the fields shared by universal-query reports and condition-window reports, and each block
 * of buildCatalogue then adds its default statement, conditions, chart fields and columns. The
 * list is built once, on the first call of ReportCatalogue, and FindReport and
 * RegisterReportWindows both read that same list. RegisterReportWindows also registers the stock
 * reports, the card register's query window and the grid export action.
 */
#include "client/reports/reportwindows.h"

#include "client/cards/tform_card_gl.h"
#include "client/core/remotecommands.h"
#include "client/core/windowregistry.h"
#include "client/members/memberhelpers.h"
#include "client/reports/tform_report.h"
#include "client/reports/tfrm_excel.h"
#include "client/reports/tzdychxfrm.h"
#include "client/stock/stockreports.h"
#include "common/commissioncolumns.h"
#include "common/dataset.h"

namespace client {

namespace {

using Opening = ReportDescription::Opening;

// Captions and field names are UTF-8 literals. The width defaults to 80, and the last member is
// false unless the column comes from sum.
ReportColumn col(const char* caption, const char* field, int width = 80, bool sum = false)
{
    return {QString::fromUtf8(caption), QString::fromUtf8(field), width, sum};
}
ReportColumn sum(const char* caption, const char* field, int width = 80)
{
    // The same column with its last member set to true; the amount, quantity and point columns
    // below are built this way.
    return col(caption, field, width, true);
}

// The look-up columns of the base selects, over the row's codes in `table`.
QString operatorName(const char* table)
{
    // The table name goes in unquoted and must be the name the base select reads from. For
    // example, operatorName("t_sale_hz") gives "(select mch from s_czy where bh=t_sale_hz.czy) as
    // czymch", the field the 收银员 column shows.
    return QStringLiteral("(select mch from s_czy where bh=%1.czy) as czymch").arg(QLatin1String(table));
}
QString memberName(const char* table, const char* card, const char* as)
{
    // isnull turns a row whose card has no s_card entry into '' rather than null. The alias is the
    // caller's, and each report that uses this sets memberNameField to that same alias.
    return QStringLiteral("isnull((select mch from s_card where bh=%1.%2),'') as %3")
        .arg(QLatin1String(table), QLatin1String(card), QLatin1String(as));
}
QString branchName(const char* table)
{
    // Aliased gsbhmch, the field the 分支机构 columns of the list reports read.
    return QStringLiteral("(select mch from s_gs where bh=%1.gsbh) as gsbhmch").arg(QLatin1String(table));
}
QString cardBranch(const char* table, const char* card)
{
    // The branch the member's card belongs to, aliased cardjg, which can differ from the row's own
    // gsbh.
    return QStringLiteral("(select gsbh from s_card where bh=%1.%2) as cardjg")
        .arg(QLatin1String(table), QLatin1String(card));
}
QString categoryName(const char* table, const char* goods)
{
    // Two nested look-ups: the goods code gives lbbh in s_goods, and lbbh gives the category name;
    // a miss at either step yields ''.
    return QStringLiteral(
               "isnull((select mch from s_goods_type where bh=(select lbbh from s_goods where bh=%1.%2)),'') "
               "as lbmch")
        .arg(QLatin1String(table), QLatin1String(goods));
}
QString select(const QStringList& lookups, const char* table)
{
    // Yields "select *,<lookups> from <table> ". The trailing space lets a condition such as
    // kTodayBranch be appended directly, as the defaultSql lines do. Each lookup carries its own
    // alias, so they join with plain commas.
    return QStringLiteral("select *,") + lookups.join(QLatin1Char(',')) + QStringLiteral(" from ") +
           QLatin1String(table) + QLatin1Char(' ');
}
// Today's rows of the operator's branch.
const QString kTodayBranch = QStringLiteral("where rq>={today} and gsbh={ownbranch}");

// A universal-query report.
ReportDescription listReport(const char* caption, const char* className, int mode, const QString& base)
{
    // Sets only the caption, window class, query mode and base select; each caller adds its
    // default statement, columns and any restrictions afterwards.
    ReportDescription r;
    r.caption = QString::fromUtf8(caption);
    r.className = QString::fromLatin1(className);
    r.queryMode = mode;
    r.baseSelect = base;
    return r;
}
// A report through a condition window.
ReportDescription periodReport(const char* caption, const char* className, ConditionKind kind, const QString& sql,
                               Opening opening)
{
    ReportDescription r;
    r.caption = QString::fromUtf8(caption);
    r.className = QString::fromLatin1(className);
    r.conditionWindow = kind;
    r.conditionSql = sql;
    r.opening = opening;
    // Every report built through this helper prints its period; the monthly summary is built by
    // hand and sets printPeriod itself.
    r.printPeriod = true;
    return r;
}

// The card types, as the card-sale commission's procedure makes their columns.
QList<ReportColumn> cardTypeColumns()
{
    // Reads the card-type names in name order and hands them to CommissionCardTypes, whose result
    // decides the columns. Each type gets a quantity, unit amount and amount column named sl, dj
    // and je followed by the type name, so a type named A gives fields slA, djA and jeA. A summed
    // je total closes the list.
    common::DataSet types;
    OpenQuery(QStringLiteral("select mch from s_card_type order by mch"), types);
    QStringList names;
    for (int r = 0; r < types.recordCount(); ++r) names << types.text(r, 0);
    QList<ReportColumn> columns;
    for (const QString& t : common::CommissionCardTypes(names))
        columns << ReportColumn{t + QStringLiteral("|数量"), QStringLiteral("sl") + t, 50}
                << ReportColumn{t + QStringLiteral("|单金额"), QStringLiteral("dj") + t, 60}
                << ReportColumn{t + QStringLiteral("|金额"), QStringLiteral("je") + t, 50};
    columns << sum("合计", "je", 50);
    return columns;
}

QList<ReportDescription> buildCatalogue()
{
    QList<ReportDescription> list;
    // The recharge report comes first, as a copy of the static description that
    // RechargeDetailsReport returns.
    list << RechargeDetailsReport();

    {
        ReportDescription r =
            listReport("收款明细表", "Form_b_skmx", 6,
                       select({QStringLiteral("round(xj-zhl,2) as sxj"), operatorName("t_sale_hz"),
                               QStringLiteral("(select mch from s_czy where bh=t_sale_hz.qdr) as qdrmch"),
                               memberName("t_sale_hz", "cardbh", "name"), cardBranch("t_sale_hz", "cardbh"),
                               branchName("t_sale_hz")},
                              "t_sale_hz"));
        // kTodayBranch follows the base select's trailing space, giving "... from t_sale_hz where
        // rq>={today} and gsbh={ownbranch}". The brace names are filled when the text is expanded.
        r.defaultSql = r.baseSelect + kTodayBranch;
        r.otherBranchBox = true;
        r.memberNameField = QStringLiteral("name");
        r.columns = {col("会员|卡号", "cardbh", 90),
                     col("会员|所属机构", "cardjg", 70),
                     col("会员编号", "hybh"),
                     col("姓名", "name", 70),
                     col("单据号", "dh", 130),
                     col("日期", "xxrq", 130),
                     sum("现金", "sxj"),
                     sum("储值卡", "chzh"),
                     sum("银联卡", "yinlian"),
                     sum("优惠劵", "yhq"),
                     sum("计次卡", "jck"),
                     sum("限时卡", "xsk"),
                     sum("签单金额", "qd"),
                     sum("应收金额", "ysje"),
                     sum("实收金额", "ssje"),
                     col("签单人", "qdrmch", 70),
                     col("收银员", "czymch", 70),
                     col("分支机构", "gsbhmch", 90)};
        list << r;
    }
    {
        ReportDescription r = listReport(
            "商品消费明细表", "Form_b_xsmx", 7,
            select(
                {QStringLiteral("(case flag when 0 then '正常消费' when 1 then '计次卡消费' when 2 then '限时卡消费' "
                                "when 3 then '电子钱包' else '' end) as xflx"),
                 categoryName("t_sale_mx", "bh"), cardBranch("t_sale_mx", "cardbh"),
                 memberName("t_sale_mx", "cardbh", "name"), branchName("t_sale_mx"),
                 QStringLiteral("(select cdczy from t_sale_hz where dh=t_sale_mx.dh) as cdczy")},
                "t_sale_mx"));
        r.defaultSql = r.baseSelect + kTodayBranch;
        // The only report in this list that sets branchRight.
        r.branchRight = true;
        r.otherBranchBox = true;
        r.memberNameField = QStringLiteral("name");
        r.columns = {col("分支机构", "gsbhmch", 90),
                     col("单号", "dh", 130),
                     col("会员|卡号", "cardbh", 90),
                     col("会员|所属机构", "cardjg", 70),
                     col("会员编号", "hybh"),
                     col("姓名", "name", 70),
                     col("商品编号", "bh"),
                     col("商品名称", "mch", 110),
                     col("类别名称", "lbmch"),
                     col("单价", "dj", 60),
                     col("打折率", "zhl", 50),
                     sum("数量", "sl", 50),
                     sum("金额", "je"),
                     col("日期", "rq", 130),
                     col("消费类型", "xflx"),
                     col("备注", "bzh"),
                     col("销售人员", "xsymch", 70),
                     col("重打人员", "cdczy", 70)};
        list << r;
    }
    {
        ReportDescription r =
            listReport("礼品兑换明细表", "Form_b_lpth", 8,
                       select({memberName("t_th_lp", "cardbh", "name"), branchName("t_th_lp")}, "t_th_lp"));
        r.defaultSql = r.baseSelect + kTodayBranch;
        r.memberNameField = QStringLiteral("name");
        r.columns = {col("会员卡号", "cardbh", 90), col("会员编号", "hybh"),     col("姓名", "name", 70),
                     col("商品编号", "bh"),         col("商品名称", "mch", 110), sum("数量", "sl", 50),
                     col("单个分值", "dgjf", 60),   sum("分值", "jf", 60),       col("日期", "rq", 130),
                     col("分支机构", "gsbhmch", 90)};
        list << r;
    }
    {
        ReportDescription r = listReport(
            "限次商品购买明细表", "Form_b_xcsp", 4,
            select({categoryName("t_spxc_mx", "spbh"), memberName("t_spxc_mx", "bh", "name"), branchName("t_spxc_mx")},
                   "t_spxc_mx"));
        // The default statement carries sl>0 itself, while alwaysCondition is what
        // RestrictCondition adds to conditions the operator builds. Either way, rows without a
        // quantity stay out.
        r.defaultSql = r.baseSelect + QStringLiteral("where rq>={today} and sl>0 and gsbh={ownbranch}");
        r.alwaysCondition = QStringLiteral("sl>0");
        r.memberNameField = QStringLiteral("name");
        r.columns = {col("会员编号", "xxbh"),     col("会员卡号", "bh", 90),   col("姓名", "name", 70),
                     col("商品编号", "spbh"),     col("商品名称", "mch", 110), col("类别名称", "lbmch"),
                     col("单价", "dj", 60),       sum("数量", "sl", 50),       sum("金额", "je"),
                     col("购买日期", "rq", 130),  col("有效日期", "endrq"),    col("分支机构", "gsbhmch", 90),
                     col("付款方式", "fkfsh", 70)};
        list << r;
    }
    {
        ReportDescription r = listReport(
            "限时商品购买明细表", "Form_b_xssp", 5,
            select({categoryName("t_spxs", "spbh"), memberName("t_spxs", "bh", "name"), branchName("t_spxs")},
                   "t_spxs"));
        r.defaultSql = r.baseSelect + kTodayBranch;
        r.memberNameField = QStringLiteral("name");
        r.columns = {col("会员编号", "xxbh"),     col("会员卡号", "bh", 90),
                     col("姓名", "name", 70),     col("商品编号", "spbh"),
                     col("商品名称", "mch", 110), col("商品类别", "lbmch"),
                     sum("金额", "je"),           col("购买日期", "rq", 130),
                     col("有效日期", "endrq"),    col("分支机构", "gsbhmch", 90),
                     col("付款方式", "fkfsh", 70)};
        list << r;
    }
    {
        // The months of the year: rq holds the day, its first seven characters the month.
        ReportDescription r;
        r.caption = QStringLiteral("月消费额汇总表");
        r.className = QStringLiteral("Form_b_yfhz");
        r.conditionWindow = ConditionKind::Month;
        // Sums whole hundredths. Each row's total times 100 is rounded before summing, and the sum
        // is divided by 100.0. For example, rows of 1.234 and 2.346 give 123+235=358, hence 3.58.
        r.baseSelect = QStringLiteral(
            "select substr(rq,1,7) as yf,sum(round((xj+yinlian+yhq+chzh-zhl)*100))/100.0 as je from t_sale_hz");
        // Kept apart from baseSelect so a month and branch condition can go between them, since a
        // where clause has to come before group by. substr(rq,1,7) is the yyyy-mm part of the day.
        r.suffix = QStringLiteral(" group by substr(rq,1,7) order by yf");
        r.printPeriod = true;
        // One chart point per month: the label is yf and the value is je.
        r.chartLabelField = QStringLiteral("yf");
        r.chartValueField = QStringLiteral("je");
        r.columns = {col("月份", "yf", 90), sum("金额", "je", 110)};
        list << r;
    }
    {
        ReportDescription r = periodReport(
            "商品消费汇总表", "Form_b_xfhz", ConditionKind::Chzh,
            QStringLiteral("exec p_xfhz {start},{end},{operator},{branch},{cardno},{memberno},{membername}"),
            Opening::Ask);
        r.periodFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
        r.columns = {col("商品编号", "bh"), col("商品名称", "mch", 130), col("类别名称", "lbmch"),
                     sum("数量", "sl", 60), sum("金额", "je", 90)};
        list << r;
    }
    {
        // The day sits in rq (its index), the time in xxrq.
        ReportDescription r =
            periodReport("区域消费额汇总表", "Form_b_gshz", ConditionKind::Qxj,
                         QStringLiteral("select gsbh,sum(round((xj+yinlian+yhq+chzh-zhl)*100))/100.0 as je,"
                                        "(select mch from s_Gs where bh=t_sale_hz.gsbh) as gsmch from t_sale_hz "
                                        "where rq>={startdate} and rq<={enddate} and substr(xxrq,1,16)>={start} "
                                        "and substr(xxrq,1,16)<={end}{branchand} group by gsbh order by gsbh"),
                         Opening::TodayPeriod);
        // The statement above narrows by day on rq, then compares the first 16 characters of xxrq
        // (date and time to the minute) with {start} and {end` as strings. The chart plots each
        // branch's gsmch against its je.
        r.chartLabelField = QStringLiteral("gsmch");
        r.chartValueField = QStringLiteral("je");
        r.columns = {col("分支机构", "gsmch", 130), sum("金额", "je", 110)};
        list << r;
    }
    {
        ReportDescription r = periodReport("客户消费汇总表", "Form_b_khlxhz", ConditionKind::Khlx,
                                           QStringLiteral("exec  p_sp_khlx_hz {start},{end},{branch},0"), Opening::Ask);
        // allBranches is left empty for this report, as it is for the two commission reports
        // below.
        r.allBranches = QString();
        // The chart has a statement of its own, with the same period and branch names.
        // chartValueChoices switches its value between sl and je, and sl, the first choice, is the
        // starting value.
        r.chartSql = QStringLiteral("exec  p_sp_khlx_zhz {start},{end},{branch},0");
        r.chartLabelField = QStringLiteral("lx");
        r.chartValueField = QStringLiteral("sl");
        r.chartValueChoices = {{QStringLiteral("按数量"), QStringLiteral("sl")},
                               {QStringLiteral("按金额"), QStringLiteral("je")}};
        r.columns = {col("商品编号", "bh"),        col("商品名称", "mch", 130),  sum("合计|数量", "sl", 60),
                     sum("合计|金额", "je", 80),   sum("会员|数量", "hysl", 60), sum("会员|金额", "hyje", 80),
                     sum("散客|数量", "sksl", 60), sum("散客|金额", "skje", 80)};
        list << r;
    }
    {
        ReportDescription r =
            listReport("会员卡积分表", "Form_b_jf", 13, QStringLiteral("select bh,xxbh,mch,jf,ljjf from s_card "));
        // The default lists every card in s_card, with no date or branch condition.
        r.defaultSql = r.baseSelect;
        r.memberNameField = QStringLiteral("mch");
        r.columns = {col("会员卡号", "bh", 90), col("会员编号", "xxbh"), col("姓名", "mch", 70), sum("当前积分", "jf"),
                     sum("累计积分", "ljjf")};
        list << r;
    }
    {
        ReportDescription r = listReport("会员卡余额表", "Form_b_chzhye", 9,
                                         QStringLiteral("select bh,xxbh,mch,ye as je,dzye from s_card "));
        r.defaultSql = r.baseSelect;
        r.memberNameField = QStringLiteral("mch");
        r.columns = {col("会员卡号", "bh", 90), col("会员编号", "xxbh"), col("姓名", "mch", 70), sum("金额", "je"),
                     sum("电子钱包", "dzye")};
        list << r;
    }
    {
        // A package balance has no branch of its own: the card's branch is shown, and the list
        // is not limited to the operator's branch.
        ReportDescription r = listReport(
            "限次商品余表", "Form_b_xcye", 10,
            select({QStringLiteral("(select xxbh from s_card where bh=T_spxc.bh) as xxbh"),
                    QStringLiteral("(select mch from s_goods where bh=T_spxc.spbh) as mch"),
                    categoryName("T_spxc", "spbh"), memberName("T_spxc", "bh", "name"),
                    QStringLiteral(
                        "(select mch from s_gs where bh=(select gsbh from s_card where bh=T_spxc.bh)) as gsbhmch")},
                   "T_spxc"));
        // The default and the permanent condition both hold sl>0, so used-up packages stay out of
        // the default list and out of operator queries.
        r.defaultSql = r.baseSelect + QStringLiteral("where sl>0");
        r.restrictBranch = false;
        r.alwaysCondition = QStringLiteral("sl>0");
        r.memberNameField = QStringLiteral("name");
        r.columns = {col("会员编号", "xxbh"),   col("会员卡号", "bh", 90),   col("姓名", "name", 70),
                     col("商品编号", "spbh"),   col("商品名称", "mch", 110), col("类别名称", "lbmch"),
                     sum("剩余数量", "sl", 60), col("有效日期", "endrq"),    col("分支机构", "gsbhmch", 90)};
        list << r;
    }
    {
        ReportDescription r = listReport("限时商品余表", "Form_b_xsye", 11,
                                         select({categoryName("T_spxs", "spbh"), memberName("T_spxs", "bh", "name"),
                                                 QStringLiteral("vm_xs_ysl(endrq) as ysl"), branchName("T_spxs")},
                                                "T_spxs"));
        // By default, only packages whose end date is today or later appear; ysl comes from
        // vm_xs_ysl applied to endrq.
        r.defaultSql = r.baseSelect + QStringLiteral("where endrq>={today}");
        r.memberNameField = QStringLiteral("name");
        r.columns = {col("会员编号", "xxbh"),       col("会员卡号", "bh", 90),   col("姓名", "name", 70),
                     col("商品编号", "spbh"),       col("商品名称", "mch", 110), col("类别名称", "lbmch"),
                     col("消费次数", "sl", 60),     col("有效日期", "endrq"),    col("剩余天数", "ysl", 60),
                     col("分支机构", "gsbhmch", 90)};
        list << r;
    }
    {
        ReportDescription r =
            periodReport("现金综合明细表", "Form_b_zhtjb", ConditionKind::Qxj,
                         QStringLiteral("exec p_xjhzb {start},{end},{operator},{branch}"), Opening::Ask);
        r.columns = {
            col("日期", "rq", 90),         sum("消费结帐|现金", "xj"),       sum("消费结帐|银联刷卡", "yinlian"),
            sum("消费结帐|优惠劵", "yhq"), sum("消费结帐|实收金额", "ssje"), sum("充值金额", "chzhje"),
            sum("取现金额", "qxje"),       sum("购买限次额", "xckje"),       sum("购买限时额", "xskje"),
            sum("合计", "hj", 90)};
        list << r;
    }
    {
        ReportDescription r = periodReport(
            "会员卡变更记录表", "Form_b_cardjl", ConditionKind::Czjl,
            QStringLiteral("select * from t_card_jl where rq>={start} and rq<={end}{operationand} order by rq"),
            Opening::DefaultQuery);
        // The default statement takes only {today}, while conditionSql uses the chosen {start} and
        // {end} plus {operationand}.
        r.defaultSql = QStringLiteral("select * from t_card_jl where  rq>={today} order by rq");
        r.periodFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
        r.memberNameField = QStringLiteral("mch");
        r.columns = {col("会员卡号", "bh", 90), col("姓名", "mch", 70), col("操作内容", "czjl", 260),
                     col("具体日期", "rq", 130)};
        list << r;
    }
    {
        // A withdrawal row carries its member's code, name and operator name as written.
        ReportDescription r = listReport("取现明细表", "Form_b_qxj", 12, QStringLiteral("select * from t_card_qxj "));
        // The default has no date limit, only the operator's branch.
        r.defaultSql = r.baseSelect + QStringLiteral("where gsbh={ownbranch}");
        r.memberNameField = QStringLiteral("mch");
        r.columns = {col("会员编号", "hybh"), col("会员卡号", "bh", 90), col("姓名", "mch", 70),
                     sum("金额", "je"),       col("日期", "rq", 130),    col("操作员", "czymch", 70)};
        list << r;
    }
    {
        ReportDescription r = listReport("会员卡请假、延时表", "Form_b_ysh", 14,
                                         select({memberName("t_card_ysjl", "bh", "name")}, "t_card_ysjl"));
        // The window shows this title, while FindReport still matches on caption, so look-ups must
        // use the caption's word order.
        r.windowCaption = QStringLiteral("会员卡延时、请假表");
        r.defaultSql = r.baseSelect + QStringLiteral("where rq>={today}");
        r.memberNameField = QStringLiteral("name");
        r.columns = {col("会员卡号", "bh", 90),       col("会员编号", "hybh"),   col("姓名", "name", 70),
                     col("请假、延时日期", "rq", 130), sum("天数", "sl", 60),     col("操作状态", "flag", 70),
                     col("操作内容", "ysflag", 160)};
        list << r;
    }
    {
        ReportDescription r = periodReport("售卡提成表", "frm_b_cardtch", ConditionKind::Spml,
                                           QStringLiteral("exec p_tch_Card {start},{end},{branch}"), Opening::Nothing);
        r.allBranches = QString();
        r.periodFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
        r.columns = {col("分支机构", "gsbhmch", 90), col("编号", "bh", 60), col("姓名", "mch", 70)};
        // Assigned, not called: the card types are read from s_card_type when columnsOnCreation is
        // invoked, not while the catalogue is built.
        r.columnsOnCreation = cardTypeColumns;
        // The cards sold in the period. The seller xsy is aliased bh, as in the summary rows, and
        // each card's je is the tch of its type.
        const QString cards = QStringLiteral(
            "select xsy as bh,gsbh,(select mch from s_czy where bh=s_card.xsy) as mch,"
            "(select mch from s_gs where bh=s_card.gsbh) as gsbhmch,type,"
            "(select tch from s_card_type where mch=s_card.type) as je,xxbh as hybh,bh as cardbh from s_Card "
            "where rq>={startdate} and rq<={enddayend}");
        // For one summary row, ExpandDetailSql fills {rowbranch} and {rowcode} from that row's
        // gsbh and bh, so xsy is matched against the row's seller code.
        r.detailSql = cards + QStringLiteral(" and gsbh={rowbranch} and xsy={rowcode} order by gsbh");
        // For all rows, gsbh like {branch} || '%' matches every branch code that begins with the
        // chosen branch.
        r.detailAllSql = cards + QStringLiteral("  and gsbh like {branch} || '%'  order by gsbh");
        r.detailColumns = {col("分支机构", "gsbhmch", 90), col("编号", "bh", 60),     col("姓名", "mch", 70),
                           col("卡类型", "type", 70),      sum("提成金额", "je", 70), col("会员编号", "hybh"),
                           col("会员卡号", "cardbh", 90)};
        list << r;
    }
    {
        ReportDescription r = periodReport("商品提成表", "frm_b_spth", ConditionKind::Spml,
                                           QStringLiteral("exec p_tch_sp {start},{end},{branch}"), Opening::Nothing);
        r.allBranches = QString();
        r.periodFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
        r.columns = {col("分支机构", "gsbhmch", 90), col("编号", "bh", 60), col("销售人员", "mch", 70),
                     sum("数量", "sl", 60),          sum("金额", "je"),     sum("提成金额", "tch")};
        // p_b_sptch takes the row's branch and seller code; the all-rows form below passes
        // {branch} and '' in their place.
        r.detailSql = QStringLiteral("exec p_b_sptch {start},{end},{rowbranch},{rowcode}");
        r.detailAllSql = QStringLiteral("exec p_b_sptch {start},{end},{branch},''");
        r.detailColumns = {col("分支机构", "gsbhmch", 90), col("销售人员", "mch", 70), col("单号", "dh", 130),
                           col("日期", "rq", 130),         col("商品编号", "spbh"),    col("商品名称", "spmch", 110),
                           sum("数量", "sl", 60),          sum("金额", "je"),          sum("提成金额", "tch")};
        list << r;
    }
    return list;
}

}  // namespace

// A function-local static, built on the first call; the returned reference stays valid for the
// program's life. buildCatalogue copies it, so the catalogue entry has the same content but is a
// separate object.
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

const QList<ReportDescription>& ReportCatalogue()
{
    // Built on the first call and never changed afterwards, so the pointers FindReport returns
    // stay valid.
    static const QList<ReportDescription> catalogue = buildCatalogue();
    return catalogue;
}

const ReportDescription* FindReport(const QString& caption)
{
    // Linear search by exact caption: the first match wins, and an unknown caption gives nullptr.
    for (const ReportDescription& r : ReportCatalogue())
        if (r.caption == caption) return &r;
    return nullptr;
}

void RegisterReportWindows()
{
    // Catalogue reports are registered before the reports from StockReports.
    for (const ReportDescription& r : ReportCatalogue()) RegisterReport(r);
    for (const ReportDescription& r : StockReports()) RegisterReport(r);
    // The card register's "查询": the universal query over cards; its condition goes back to the
    // register that opened it.
    RegisterWindow(QString::fromUtf8(windownames::kCardQuery), [](QWidget* parent) -> QDialog* {
        // The window gets the widget that opens it as parent. On accept, conditionText goes to
        // that parent only when it is a TForm_card_gl; otherwise the condition is dropped.
        auto* query = new Tzdychxfrm(3, parent);
        // query is also the context object, so the connection ends when the window is destroyed.
        QObject::connect(query, &QDialog::accepted, query, [query, parent] {
            if (auto* cards = qobject_cast<TForm_card_gl*>(parent)) cards->showCondition(query->conditionText());
        });
        return query;
    });
    // A null grid makes the export action do nothing.
    SetGridExportAction([](QWidget* window, DataGrid* grid, const QString& title) {
        if (grid) ExportGrid(window, *grid, title);
    });
}

}  // namespace client
