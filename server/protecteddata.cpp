#include "server/protecteddata.h"

#include <QHash>
#include <QSet>

namespace server {
namespace {

QString key(const QString& table, const QString& column)
{
    return table.toLower() + QLatin1Char('.') + column.toLower();
}

// The settings window's pages that write parameters (their rights are the page captions).
const QStringList& parameterPages()
{
    static const QStringList pages{QStringLiteral("会员卡设置"), QStringLiteral("小票打印设置"),
                                   QStringLiteral("会员档案自定义信息"), QStringLiteral("其它设置"),
                                   QStringLiteral("短息服务设置")};
    return pages;
}

}  // namespace

bool IsSecretColumn(const QString& table, const QString& column)
{
    static const QSet<QString> secrets{QStringLiteral("s_czy.mm"), QStringLiteral("s_card.mm")};
    return secrets.contains(key(table, column));
}

bool IsBalanceColumn(const QString& table, const QString& column)
{
    static const QSet<QString> balances{
        QStringLiteral("s_card.ye"),   QStringLiteral("s_card.dzye"),   QStringLiteral("s_card.jf"),
        QStringLiteral("s_card.ljjf"), QStringLiteral("s_card.qcye"),   QStringLiteral("s_card.qcdzye"),
        QStringLiteral("s_card.qcjf"), QStringLiteral("s_card.qcljjf"),
    };
    // A package balance row is nothing but balances: uses left, reserved uses, where it started.
    return table.compare(QLatin1String("t_spxc"), Qt::CaseInsensitive) == 0 || balances.contains(key(table, column));
}

bool IsMoneyRowTable(const QString& table)
{
    static const QSet<QString> tables{
        QStringLiteral("t_sale_hz"), QStringLiteral("t_sale_mx"), QStringLiteral("t_chzh"),
        QStringLiteral("t_jjf"),     QStringLiteral("t_dzqb"),    QStringLiteral("t_spxc_mx"),
        QStringLiteral("t_spxs"),    QStringLiteral("t_card_qxj"), QStringLiteral("t_th_lp"),
        QStringLiteral("t_jbgl"),
    };
    return tables.contains(table.toLower());
}

bool MayUpdateMoneyColumn(const QString& table, const QString& column)
{
    // The reprint records who reprinted a receipt; nothing else of a document changes.
    return key(table, column) == QLatin1String("t_sale_hz.cdczy");
}

QStringList RightsToWrite(const QString& table)
{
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

bool AdminOnlyTable(const QString& table)
{
    // A cash withdrawal is admin's alone, whether by its procedure or by its row; so is the file
    // every client downloads (only admin uploads it).
    return table.compare(QLatin1String("t_card_qxj"), Qt::CaseInsensitive) == 0 ||
           table.compare(QLatin1String("s_newrj"), Qt::CaseInsensitive) == 0;
}

QStringList RightsToCall(const QString& procedure)
{
    static const QHash<QString, QStringList> rights{
        {QStringLiteral("p_system_param"), parameterPages()},
        {QStringLiteral("p_crt_gz_table"), {QStringLiteral("会员档案自定义信息")}},
        {QStringLiteral("p_crt_hy_gzk"), {QStringLiteral("会员档案自定义信息")}},
        {QStringLiteral("p_del_zd"), {QStringLiteral("会员档案自定义信息")}},
        {QStringLiteral("p_del_gzk"), {QStringLiteral("会员档案自定义信息")}},
    };
    return rights.value(procedure.toLower());
}

bool AdminOnlyProcedure(const QString& procedure)
{
    return procedure.compare(QLatin1String("p_del_Data"), Qt::CaseInsensitive) == 0;
}

int OperatorArgument(const QString& procedure)
{
    static const QHash<QString, int> arguments{
        {QStringLiteral("p_sale_tmp_add"), 0}, {QStringLiteral("p_sale_tmp_del"), 0},
        {QStringLiteral("p_sale_tmp_void"), 0}, {QStringLiteral("p_save_jzh"), 0},
        {QStringLiteral("p_save_th_lp"), 2},   {QStringLiteral("p_save_jbgl"), 0},
        {QStringLiteral("p_card_bf"), 3},      {QStringLiteral("p_card_gh"), 4},
        {QStringLiteral("p_card_pl"), 13},     {QStringLiteral("p_card_qxj"), 2},
    };
    return arguments.value(procedure.toLower(), -1);
}

}  // namespace server
