/*
 * Answers, by table, column or procedure name, which data the server protects and who may write or
 * call what. Each answer comes from a static set or hash built on first use. Names are compared
 * without regard to case: the sets hold lower case and lookups lower the argument through key() or
 * toLower(), or compare case-insensitively. Rights are menu captions; procedures.cpp matches them
 * against s_czy_qx.mch. parameterPages and StockWindowRights supply lists that several right
 * tables share.
 */
#include "server/protecteddata.h"

#include <QHash>
#include <QSet>

namespace server {
namespace {

// Builds "table.column" in lower case, so "S_CARD.MM" and "s_card.mm" give the same key; set
// entries must be written in lower case to match.
QString key(const QString& table, const QString& column)
{
    return table.toLower() + QLatin1Char('.') + column.toLower();
}

// The settings window's pages that write parameters (their rights are the page captions).
const QStringList& parameterPages()
{
    // Holding any one of these captions opens both s_system_param writes and p_system_param.
    static const QStringList pages{QStringLiteral("会员卡设置"), QStringLiteral("小票打印设置"),
                                   QStringLiteral("会员档案自定义信息"), QStringLiteral("其它设置"),
                                   QStringLiteral("短息服务设置")};
    return pages;
}

}  // namespace

// Order matters: entries follow kind codes 1 to 5, so code 3 (transfer) is the third entry.
const QStringList& StockWindowRights()
{
    // By kind code 1 purchase, 2 purchase return, 3 transfer, 4 stocktaking, 5 sales return.
    static const QStringList rights{QStringLiteral("采购收货"), QStringLiteral("采购退货"), QStringLiteral("仓库调拨"),
                                    QStringLiteral("仓库盘点"), QStringLiteral("销售退货")};
    return rights;
}

bool IsSecretColumn(const QString& table, const QString& column)
{
    // Only these two columns are secret; any other column of s_czy or s_card is not.
    static const QSet<QString> secrets{QStringLiteral("s_czy.mm"), QStringLiteral("s_card.mm")};
    return secrets.contains(key(table, column));
}

bool IsBalanceColumn(const QString& table, const QString& column)
{
    // t_spxc and t_jxc_spye match for every column; other tables match only the listed s_card
    // columns. For example, ("T_SPXC", "x") gives true and ("s_card", "mch") gives false.
    static const QSet<QString> balances{
        QStringLiteral("s_card.ye"),   QStringLiteral("s_card.dzye"),   QStringLiteral("s_card.jf"),
        QStringLiteral("s_card.ljjf"), QStringLiteral("s_card.qcye"),   QStringLiteral("s_card.qcdzye"),
        QStringLiteral("s_card.qcjf"), QStringLiteral("s_card.qcljjf"),
    };
    // A package balance row is nothing but balances: uses left, reserved uses, where it started;
    // so is a stock balance row (quantity on hand and its cost).
    return table.compare(QLatin1String("t_spxc"), Qt::CaseInsensitive) == 0 ||
           table.compare(QLatin1String("t_jxc_spye"), Qt::CaseInsensitive) == 0 || balances.contains(key(table, column));
}

bool IsMoneyRowTable(const QString& table)
{
    static const QSet<QString> tables{
        QStringLiteral("t_sale_hz"), QStringLiteral("t_sale_mx"), QStringLiteral("t_chzh"),
        QStringLiteral("t_jjf"),     QStringLiteral("t_dzqb"),    QStringLiteral("t_spxc_mx"),
        QStringLiteral("t_spxs"),    QStringLiteral("t_card_qxj"), QStringLiteral("t_th_lp"),
        QStringLiteral("t_jbgl"),
    };
    // The stock documents count as money rows too, through IsStockDocumentTable.
    return tables.contains(table.toLower()) || IsStockDocumentTable(table);
}

bool IsStockDocumentTable(const QString& table)
{
    static const QSet<QString> tables{QStringLiteral("t_jxc_cgd"), QStringLiteral("t_jxc_thd"),
                                      QStringLiteral("t_jxc_xsthd"), QStringLiteral("t_jxc_dbd"),
                                      QStringLiteral("t_jxc_pdd")};
    return tables.contains(table.toLower());
}

// For example, ("t_sale_hz", "CDCZY") and ("t_jxc_cgd", "Flag") give true, while ("t_sale_hz",
// "flag") gives false because flag is allowed only on stock documents.
bool MayUpdateMoneyColumn(const QString& table, const QString& column)
{
    // The reprint records who reprinted a receipt; a stock document is marked printed (the
    // database lets the mark only go from 0 to 1); nothing else of a document changes.
    return key(table, column) == QLatin1String("t_sale_hz.cdczy") ||
           (IsStockDocumentTable(table) && column.compare(QLatin1String("flag"), Qt::CaseInsensitive) == 0);
}

QStringList RightsToWrite(const QString& table)
{
    // Keys are lower case. Any table not listed gets an empty list, meaning any logged-in operator
    // may write it.
    static const QHash<QString, QStringList> rights{
        {QStringLiteral("s_czy"), {QStringLiteral("用户设置")}},
        {QStringLiteral("s_czy_qx"), {QStringLiteral("用户设置")}},
        {QStringLiteral("s_system_param"), parameterPages()},
        {QStringLiteral("s_print_title"), {QStringLiteral("小票打印设置")}},
        {QStringLiteral("s_print_mx"), {QStringLiteral("小票打印设置")}},
        {QStringLiteral("s_print_eof"), {QStringLiteral("小票打印设置")}},
    };
    return rights.value(table.toLower());
}

bool IsServerKeptTable(const QString& table)
{
    // Exactly these eight tables; a name is matched after lowering.
    static const QSet<QString> tables{QStringLiteral("t_search_card"), QStringLiteral("t_search_member"),
                                      QStringLiteral("t_search_card_n"), QStringLiteral("t_search_member_n"),
                                      QStringLiteral("t_sale_zjm"),      QStringLiteral("t_search_sale"),
                                      QStringLiteral("t_search_sale_n"), QStringLiteral("t_card_ysjl")};
    return tables.contains(table.toLower());
}

// Matched by case-insensitive comparison with the two names, not through a set.
bool AdminOnlyTable(const QString& table)
{
    // A cash withdrawal is admin's alone, whether by its procedure or by its row; so is the file
    // every client downloads (only admin uploads it).
    return table.compare(QLatin1String("t_card_qxj"), Qt::CaseInsensitive) == 0 ||
           table.compare(QLatin1String("s_newrj"), Qt::CaseInsensitive) == 0;
}

QStringList RightsToCall(const QString& procedure)
{
    // p_jxc_del takes all five stock rights, so holding any one of them passes callerRefusal.
    static const QHash<QString, QStringList> rights{
        {QStringLiteral("p_system_param"), parameterPages()},
        {QStringLiteral("p_crt_gz_table"), {QStringLiteral("会员档案自定义信息")}},
        {QStringLiteral("p_crt_hy_gzk"), {QStringLiteral("会员档案自定义信息")}},
        {QStringLiteral("p_del_zd"), {QStringLiteral("会员档案自定义信息")}},
        {QStringLiteral("p_del_gzk"), {QStringLiteral("会员档案自定义信息")}},
        // Each stock document is written by the holders of its window's entry.
        {QStringLiteral("p_jxc_save_cgd"), {QStringLiteral("采购收货")}},
        {QStringLiteral("p_jxc_sub_cgd"), {QStringLiteral("采购收货")}},
        {QStringLiteral("p_jxc_save_cgthd"), {QStringLiteral("采购退货")}},
        {QStringLiteral("p_jxc_sub_cgthd"), {QStringLiteral("采购退货")}},
        {QStringLiteral("p_jxc_save_xsthd"), {QStringLiteral("销售退货")}},
        {QStringLiteral("p_jxc_sub_xsthd"), {QStringLiteral("销售退货")}},
        {QStringLiteral("p_jxc_save_dbd"), {QStringLiteral("仓库调拨")}},
        {QStringLiteral("p_jxc_sub_dbd"), {QStringLiteral("仓库调拨")}},
        {QStringLiteral("p_jxc_save_pdd"), {QStringLiteral("仓库盘点")}},
        {QStringLiteral("p_jxc_sub_pdd"), {QStringLiteral("仓库盘点")}},
        // Deleting: the procedure checks the right of the document's kind.
        {QStringLiteral("p_jxc_del"), StockWindowRights()},
    };
    return rights.value(procedure.toLower());
}

bool AdminOnlyProcedure(const QString& procedure)
{
    // Compared without regard to case, so "p_del_data" matches as well.
    return procedure.compare(QLatin1String("p_del_Data"), Qt::CaseInsensitive) == 0;
}

int OperatorArgument(const QString& procedure)
{
    // Indexes are 0-based: p_card_pl's 13 means its fourteenth argument, and p_save_th_lp's 2 its
    // third.
    static const QHash<QString, int> arguments{
        {QStringLiteral("p_sale_tmp_add"), 0}, {QStringLiteral("p_sale_tmp_del"), 0},
        {QStringLiteral("p_sale_tmp_void"), 0}, {QStringLiteral("p_save_jzh"), 0},
        {QStringLiteral("p_save_th_lp"), 2},   {QStringLiteral("p_save_jbgl"), 0},
        {QStringLiteral("p_card_bf"), 3},      {QStringLiteral("p_card_gh"), 4},
        {QStringLiteral("p_card_pl"), 13},     {QStringLiteral("p_card_qxj"), 2},
        {QStringLiteral("p_jxc_save_cgd"), 7}, {QStringLiteral("p_jxc_save_cgthd"), 7},
        {QStringLiteral("p_jxc_save_xsthd"), 6}, {QStringLiteral("p_jxc_save_dbd"), 7},
        {QStringLiteral("p_jxc_save_pdd"), 5}, {QStringLiteral("p_jxc_del"), 2},
        {QStringLiteral("p_jxc_sub_cgd"), 1},  {QStringLiteral("p_jxc_sub_cgthd"), 1},
        {QStringLiteral("p_jxc_sub_xsthd"), 1}, {QStringLiteral("p_jxc_sub_dbd"), 1},
        {QStringLiteral("p_jxc_sub_pdd"), 1},
    };
    // An unlisted procedure gives -1, which callerRefusal treats as naming no operator.
    return arguments.value(procedure.toLower(), -1);
}

}  // namespace server
