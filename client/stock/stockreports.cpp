/*
 * Lists the stock report windows as ReportDescription values: detail and summary reports over each
 * document table, a stock balance report, and a gross-profit report. Each table report starts from
 * tableReport, which sets Opening::Ask and strictBranch. Its base select is built from the table
 * plus correlated sub-selects that look up, for each row, the goods name, unit, category, supplier
 * and branch names. The summary reports add a group-by suffix and share kSummaryColumns. The
 * gross-profit report instead runs a stored procedure whose condition holds placeholders.
 */
#include "client/stock/stockreports.h"

#include <QStringList>

namespace client {
namespace {

using Opening = ReportDescription::Opening;

// Captions are read as UTF-8 and field names as Latin-1; sum marks a column the report totals.
ReportColumn col(const char* caption, const char* field, int width = 80, bool sum = false)
{
    return {QString::fromUtf8(caption), QString::fromLatin1(field), width, sum};
}
ReportColumn sum(const char* caption, const char* field, int width = 80)
{
    return col(caption, field, width, true);
}

// The look-ups every select adds over the rows of `table`.
QString goodsName(const QString& table)
{
    // Example: goodsName("t_jxc_cgd") gives (select mch from s_goods where bh=t_jxc_cgd.bh) as
    // mch.
    return QStringLiteral("(select mch from s_goods where bh=%1.bh) as mch").arg(table);
}
QString goodsUnit(const QString& table)
{
    return QStringLiteral("(select dw from s_goods where bh=%1.bh) as dw").arg(table);
}
QString category(const QString& table)
{
    // Looks the category up through the goods' lbbh. isnull turns a goods without a category into
    // an empty name rather than null.
    return QStringLiteral(
               "isnull((select mch from s_goods_type where bh=(select lbbh from s_goods where bh=%1.bh)),'') as lbmch")
        .arg(table);
}
QString supplier(const QString& table)
{
    return QStringLiteral("(select mch from s_jxc_gys where bh=%1.gys) as gysmch").arg(table);
}
QString branch(const QString& table, const char* column, const char* as)
{
    // column names the row's branch-code column and as names the result. This lets one table look
    // up two branches: the transfer uses gsbh and drgsbh.
    return QStringLiteral("(select mch from s_gs where bh=%1.%2) as %3").arg(table, QLatin1String(column), QLatin1String(as));
}

// Every table report asks before opening and filters strictly by branch.
ReportDescription tableReport(const char* caption, const char* className, int mode, const QString& base)
{
    ReportDescription r;
    r.caption = QString::fromUtf8(caption);
    r.className = QString::fromLatin1(className);
    r.queryMode = mode;
    r.baseSelect = base;
    r.opening = Opening::Ask;
    r.strictBranch = true;
    return r;
}

QString detailSelect(const QString& table, const QStringList& lookups)
{
    // The select ends with a space, so a where clause or a suffix can be appended directly.
    return QStringLiteral("select *,") + lookups.join(QLatin1Char(',')) + QStringLiteral(" from ") + table + QLatin1Char(' ');
}

// Per goods: quantity and amount of the table's lines.
QString summarySelect(const QString& table, const QStringList& extra = {})
{
    // The extra items are joined with no separator, so each one must end with its own comma, as
    // the transfer summary's items do. The look-ups refer to bh, which is in every group by.
    return QStringLiteral("select bh,") + extra.join(QString()) + QStringLiteral("sum(sl) as sl,sum(je) as je,") +
           QStringList{category(table), goodsName(table), goodsUnit(table)}.join(QLatin1Char(',')) +
           QStringLiteral(" from ") + table + QLatin1Char(' ');
}

// Shared by every summary report; the transfer summary puts the receiving branch in front.
const QList<ReportColumn> kSummaryColumns{col("商品编号", "bh"), col("商品名称", "mch", 120), col("商品类别", "lbmch"),
                                          col("单位", "dw", 50),  sum("数量", "sl"),           sum("金额", "je", 90)};

}  // namespace

QList<ReportDescription> StockReports()
{
    QList<ReportDescription> list;
    const QString cgd = QStringLiteral("t_jxc_cgd"), thd = QStringLiteral("t_jxc_thd"), xsthd = QStringLiteral("t_jxc_xsthd"),
                  dbd = QStringLiteral("t_jxc_dbd"), pdd = QStringLiteral("t_jxc_pdd"), spye = QStringLiteral("t_jxc_spye");

    // The detail and summary reports of the same table use the same query mode: 15 to 19, one per
    // table.
    ReportDescription r = tableReport(
        "采购收货明细表", "Form_b_cgsh", 15,
        detailSelect(cgd, {supplier(cgd), category(cgd), goodsName(cgd), goodsUnit(cgd), branch(cgd, "gsbh", "gsbhmch")}));
    r.columns = {col("单据号", "dh", 130), col("供应商", "gysmch", 100), col("日期", "rq", 90), col("商品编号", "bh"),
                 col("商品名称", "mch", 120), col("商品类别", "lbmch"), col("单位", "dw", 50), col("单价", "dj"),
                 sum("数量", "sl"), sum("金额", "je", 90), col("分支机构", "gsbhmch", 90)};
    list << r;

    r = tableReport("采购退货明细表", "Form_b_cgthd", 16,
                    detailSelect(thd, {supplier(thd), category(thd), goodsName(thd), goodsUnit(thd)}));
    r.columns = {col("单据号", "dh", 130), col("供应商", "gysmch", 100), col("日期", "rq", 90), col("商品编号", "bh"),
                 col("商品名称", "mch", 120), col("商品类别", "lbmch"), col("单位", "dw", 50), col("单价", "dj"),
                 sum("数量", "sl"), sum("金额", "je", 90)};
    list << r;

    r = tableReport("销售退货明细表", "Form_b_xsthd", 17, detailSelect(xsthd, {category(xsthd), goodsName(xsthd), goodsUnit(xsthd)}));
    r.columns = {col("单据号", "dh", 130), col("日期", "rq", 90), col("商品编号", "bh"), col("商品名称", "mch", 120),
                 col("商品类别", "lbmch"), col("单位", "dw", 50), col("单价", "dj"), sum("数量", "sl"),
                 sum("金额", "je", 90), col("销售单号", "xsdh", 130), col("会员卡号", "cardbh", 90), col("冲减积分", "jf")};
    list << r;

    r = tableReport("仓库调拨明细表", "Form_b_ckdbd", 18,
                    detailSelect(dbd, {category(dbd), branch(dbd, "drgsbh", "drgsbhmch"), branch(dbd, "gsbh", "gsbhmch"),
                                       goodsName(dbd), goodsUnit(dbd)}));
    r.columns = {col("单据号", "dh", 130), col("调出分支机构", "gsbhmch", 100), col("调入分支机构", "drgsbhmch", 100),
                 col("日期", "rq", 90), col("商品编号", "bh"), col("商品名称", "mch", 120), col("商品类别", "lbmch"),
                 col("单位", "dw", 50), col("单价", "dj"), sum("数量", "sl"), sum("金额", "je", 90)};
    list << r;

    r = tableReport("仓库盘点明细表", "Form_b_ckpdd", 19,
                    detailSelect(pdd, {category(pdd), branch(pdd, "gsbh", "gsbhmch"), goodsName(pdd), goodsUnit(pdd)}));
    r.columns = {col("单据号", "dh", 130), col("分支机构", "gsbhmch", 90), col("日期", "rq", 90), col("商品编号", "bh"),
                 col("商品名称", "mch", 120), col("商品类别", "lbmch"), col("单位", "dw", 50), col("单价", "dj"),
                 sum("数量", "sl"), sum("金额", "je", 90)};
    list << r;

    // The three summaries that group by goods alone are built in one loop.
    const struct {
        const char* caption;
        const char* className;
        int mode;
        QString table;
    } summaries[] = {{"采购收货汇总表", "Form_b_hz_cgsh", 15, cgd},
                     {"采购退货汇总表", "Form_b_hz_cgthd", 16, thd},
                     {"销售退货汇总表", "Form_b_hz_xsthd", 17, xsthd}};
    for (const auto& s : summaries) {
        r = tableReport(s.caption, s.className, s.mode, summarySelect(s.table));
        r.suffix = QStringLiteral(" group by bh");
        r.columns = kSummaryColumns;
        list << r;
    }
    // One row per receiving branch and goods.
    r = tableReport("仓库调拨汇总表", "Form_b_hz_ckdbd", 18,
                    summarySelect(dbd, {QStringLiteral("drgsbh,"), branch(dbd, "drgsbh", "drgsbhmch") + QLatin1Char(',')}));
    // Groups by receiving branch as well as goods, so the same goods appears once for each branch
    // it was sent to.
    r.suffix = QStringLiteral(" group by drgsbh,bh");
    r.columns = QList<ReportColumn>{col("调入分支机构", "drgsbhmch", 100)} + kSummaryColumns;
    list << r;
    r = tableReport("仓库盘点汇总表", "Form_b_hz_ckpdd", 19, summarySelect(pdd));
    r.suffix = QStringLiteral(" group by bh");
    r.columns = kSummaryColumns;
    list << r;

    // The only report over t_jxc_spye. The price is cast to two decimals and the amount is
    // computed as sl*dj in the select. It has no group by, so each stored row is one line.
    r = tableReport("商品库存表", "Form_b_spkc", 20,
                    QStringLiteral("select bh,gsbh,sl,cast(dj as decimal(18,2)) as dj,cast(sl*dj as decimal(18,2))  as je ,") +
                        QStringList{category(spye), goodsName(spye), goodsUnit(spye), branch(spye, "gsbh", "gsbhmch")}.join(
                            QLatin1Char(',')) +
                        QStringLiteral(" from t_jxc_spye "));
    r.columns = {col("分支机构", "gsbhmch", 90), col("商品编号", "bh"), col("商品名称", "mch", 120), col("商品类别", "lbmch"),
                 col("单位", "dw", 50),       col("成本价", "dj"),    sum("数量", "sl"),           sum("金额", "je", 90)};
    list << r;

    // Not a table report: no query mode, base select or strictBranch. Its conditionSql carries
    // {start}, {end} and {branch} placeholders, with ConditionKind::Spml as its condition window.
    ReportDescription m;
    m.caption = QStringLiteral("销售毛利表");
    m.windowCaption = QStringLiteral("商品毛利表");
    m.className = QStringLiteral("Form_b_spml");
    m.conditionWindow = ConditionKind::Spml;
    m.conditionSql = QStringLiteral("exec p_jxc_spml {start},{end},{branch}");
    m.opening = Opening::Ask;
    // printPeriod is set here and not in any table report; the window's caption (windowCaption)
    // differs from its list caption.
    m.printPeriod = true;
    m.columns = {col("商品编号", "bh"), col("商品名称", "mch", 120), col("商品类别", "lbmch"), col("单位", "dw", 50),
                 sum("数量", "sl"),     sum("销售金额", "je", 90),   sum("成本金额", "cbje", 90), sum("销售毛利", "ml", 90)};
    list << m;
    return list;
}

}  // namespace client
