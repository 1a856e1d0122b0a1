/*
 * Builds and runs the statements that keep a counter window's pending sale lines on the server.
 * The *Sql functions only compose text, quoting every string with QuoteSql and writing amounts
 * through Money::toPlainString. The runners send them, and the procedure-based ones read the
 * single `result` field through CallProcedure. Every failure shows a message and abandons, so a
 * caller goes on only after success.
 */
#include "client/checkout/pendinglines.h"

#include "client/checkout/cardidentity.h"
#include "client/core/inputhelpers.h"
#include "client/core/remotecommands.h"
#include "common/dataset.h"
#include "common/dialogs.h"
#include "common/quoting.h"

namespace client {

namespace {

using common::QuoteSql;

const char kExecFailed[] = "网络异常操作失败！";

QString Num(common::Money value)
{
    return value.toPlainString();
}

// Declared noreturn, so code after a failed check in the runners below is never reached.
[[noreturn]] void Refuse(const QString& text)
{
    InfoBox(text);
    common::Abandon();
}

// Runs a procedure call; its `result`, or nothing when the call failed on the way.
std::optional<QString> CallProcedure(const QString& sql)
{
    common::DataSet answer;
    // A call that cannot be opened and one that answers no row are both treated as failure.
    if (!TryOpenQuery(sql, answer) || answer.isEmpty()) return std::nullopt;
    return answer.text(u"result").trimmed();
}

}  // namespace

QString PendingLinesSql(const QString& czy, int bs)
{
    // jzh=0 keeps only lines not yet marked by a posting; DeletePostedLinesSql removes the jzh=1
    // ones.
    return QStringLiteral("select * from t_sale_mx_tmp where jzh=0 and czy=%1 and bs=%2 order by bh")
        .arg(QuoteSql(czy))
        .arg(bs);
}

QString DeletePostedLinesSql(const QString& czy, int bs)
{
    return QStringLiteral("delete from t_sale_mx_tmp where czy=%1 and jzh=1 and bs=%2").arg(QuoteSql(czy)).arg(bs);
}

QString AddLineSql(const QString& czy, int bs, const QString& gsbh, const CardContext& card, const NewSaleLine& line)
{
    // The list is positional for p_sale_tmp_add: operator, window kind, the card's four
    // identifiers, branch, then the line's fields, with kind as its enum number.
    const QStringList args{QuoteSql(czy),        QString::number(bs),
                           QuoteSql(card.bh),    QuoteSql(card.xxbh),
                           QuoteSql(card.hyzjm), QuoteSql(card.cardzjm),
                           QuoteSql(gsbh),       QuoteSql(line.bh),
                           QuoteSql(line.mch),   Num(line.dj),
                           Num(line.sl),         Num(line.zhl),
                           Num(line.je),         QString::number(int(line.kind)),
                           QuoteSql(line.bzh),   QuoteSql(line.xsy),
                           QuoteSql(line.xsymch)};
    return QStringLiteral("exec p_sale_tmp_add ") + args.join(QLatin1Char(','));
}

QString DeleteLineSql(const QString& czy, int bs, int id)
{
    return QStringLiteral("exec p_sale_tmp_del %1,%2,%3").arg(QuoteSql(czy)).arg(bs).arg(id);
}

QString VoidLinesSql(const QString& czy, int bs)
{
    return QStringLiteral("exec p_sale_tmp_void %1,%2").arg(QuoteSql(czy)).arg(bs);
}

QString ReserveCountsSql(const QString& card)
{
    return QStringLiteral("exec p_sale_tmp_reserve ") + QuoteSql(card);
}

QString RepriceLineSql(const QString& czy, int bs, int id, common::Money dj, common::Money zhl, common::Money je)
{
    // The four-argument arg fills %1 to %4 at once, leaving %5 and %6 for bs and id; jzh=0 keeps a
    // posted line from being repriced.
    return QStringLiteral("update t_sale_mx_tmp set dj=%1,je=%2,zhl=%3 where czy=%4 and bs=%5 and jzh=0 and id=%6")
        .arg(Num(dj), Num(je), Num(zhl), QuoteSql(czy))
        .arg(bs)
        .arg(id);
}

void LoadPendingLines(const QString& czy, int bs, common::DataSet& lines)
{
    OpenQuery(PendingLinesSql(czy, bs), lines);
}

void DeletePostedLines(const QString& czy, int bs)
{
    ExecSql(DeletePostedLinesSql(czy, bs));
}

int AddPendingLine(const QString& czy, int bs, const QString& gsbh, const CardContext& card, const NewSaleLine& line)
{
    const auto result = CallProcedure(AddLineSql(czy, bs, gsbh, card, line));
    if (!result) Refuse(QString::fromUtf8(kExecFailed));
    bool ok = false;
    const int id = result->toInt(&ok);
    // The result is the new line's number; text that is not a number, or 0 or less, counts as the
    // server refusing the line.
    if (!ok || id <= 0) Refuse(QStringLiteral("保存失败"));
    return id;
}

void DeletePendingLine(const QString& czy, int bs, int id, const QString& name)
{
    const auto result = CallProcedure(DeleteLineSql(czy, bs, id));
    // A result of "0" is the server's refusal; any other text counts as success.
    if (!result || *result == QLatin1String("0")) Refuse(QStringLiteral("删除：") + name + QStringLiteral("失败"));
}

void VoidPendingLines(const QString& czy, int bs)
{
    const auto result = CallProcedure(VoidLinesSql(czy, bs));
    if (!result || *result == QLatin1String("0")) Refuse(QString::fromUtf8(kExecFailed));
}

void ReserveCardCounts(const QString& card)
{
    const auto result = CallProcedure(ReserveCountsSql(card));
    if (!result || *result == QLatin1String("0")) Refuse(QString::fromUtf8(kExecFailed));
}

}  // namespace client
