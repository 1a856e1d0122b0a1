/*
 * Maintains the pending sale lines of the counter windows and the reserved counts of the
 * limited-count packages that depend on them. Each procedure validates its arguments and changes
 * t_sale_mx_tmp for one operator and window kind. It then calls RecomputeReservations for every
 * card and goods whose limited-count lines changed, so tmpsl is rebuilt from the lines rather than
 * adjusted by a difference.
 */
#include "server/checkoutprocedures.h"

#include "common/money.h"
#include "server/database.h"
#include "server/procedures.h"

namespace server {
namespace {

// A decimal argument as stored text, rounded to `decimals`; refuses anything that is no number.
QString DecimalArg(const ExecCall& call, int index, int decimals)
{
    // Money::parse answers nothing for non-numeric text; the rounded value is stored as plain
    // text, with prices, quantities and amounts at 2 places and zhl at 4.
    const auto value = common::Money::parse(Arg(call, index));
    if (!value) throw ProcedureRefused("number argument expected");
    return value->rounded(decimals).toPlainString();
}

qint64 WindowKindArg(const ExecCall& call, int index)
{
    const qint64 bs = IntArg(call, index);
    if (bs != 0 && bs != 1) throw ProcedureRefused("window kind 0 or 1 expected");
    return bs;
}

// When the package table is absent, recomputing is skipped, so the line procedures still work
// without it.
bool PackageTableExists(Database& db)
{
    return db.hasTable(QStringLiteral("t_spxc"));
}

// A correlated subquery on the t_spxc row being updated: the summed quantities of pending (jzh 0)
// limited-count (flag 1) lines of that card and goods, or 0 when there are none.
const char kSumPending[] =
    "(SELECT ifnull(sum(m.sl), 0) FROM t_sale_mx_tmp m "
    "WHERE m.jzh = 0 AND m.flag = 1 AND m.cardbh = t_spxc.bh AND m.bh = t_spxc.spbh)";

}  // namespace

void RecomputeReservations(Database& db, const QString& card, const QString& goods)
{
    if (!PackageTableExists(db)) return;
    const QString sum = QString::fromLatin1(kSumPending);
    // Example: pending lines of 2 and 3 for one card and goods give tmpsl 5; after the 3 is
    // deleted, recomputing gives 2, whatever tmpsl held before.
    if (goods.isEmpty())
        db.run(QStringLiteral("UPDATE t_spxc SET tmpsl = %1 WHERE bh = ?1").arg(sum), {card});
    else
        db.run(QStringLiteral("UPDATE t_spxc SET tmpsl = %1 WHERE bh = ?1 AND spbh = ?2").arg(sum), {card, goods});
}

QString p_sale_tmp_add(Database& db, const ExecCall& call)
{
    const QString czy = Arg(call, 0);
    const qint64 bs = WindowKindArg(call, 1);
    const QString card = Arg(call, 2).trimmed();
    const QString goods = Arg(call, 7);
    // The numeric arguments are parsed before the other checks, so a non-numeric price or amount
    // refuses the line first.
    const QString dj = DecimalArg(call, 9, 2);
    const QString sl = DecimalArg(call, 10, 2);
    const QString zhl = DecimalArg(call, 11, 4);
    const QString je = DecimalArg(call, 12, 2);
    const qint64 flag = IntArg(call, 13);
    if (czy.isEmpty()) throw ProcedureRefused("operator expected");
    if (flag < 0 || flag > 3) throw ProcedureRefused("line kind 0-3 expected");
    // A checkout line sells goods of the catalogue; a quick-channel line is a named item of an
    // amount (no goods code), always a normal line.
    if (bs == 0 && goods.isEmpty()) throw ProcedureRefused("goods expected");
    if (bs == 1 && (flag != 0 || Arg(call, 8).trimmed().isEmpty())) throw ProcedureRefused("quick item expected");
    if (flag == 1) {
        // A limited-count line takes whole uses: a negative or fractional quantity would make the
        // reservation negative or spend part of a use.
        const auto uses = common::Money::parse(sl);
        // sl is already rounded to 2 places; truncating it to 0 places must leave it unchanged, so
        // 1.5 is refused while 2 passes.
        if (!uses || *uses <= common::Money() || uses->truncated(0) != *uses)
            throw ProcedureRefused("计次卡消费数量必须是正整数");
        // A limited-count line spends a package of the card: the package must exist.
        if (card.isEmpty() || !PackageTableExists(db)) throw ProcedureRefused("no package");
        if (db.scalar(QStringLiteral("SELECT count(*) FROM t_spxc WHERE bh = ?1 AND spbh = ?2"), {card, goods})
                .toLongLong() == 0)
            throw ProcedureRefused("no package");
    }
    const qint64 id = db.scalar(QStringLiteral("SELECT ifnull(max(id), 0) + 1 FROM t_sale_mx_tmp "
                                               "WHERE czy = ?1 AND bs = ?2 AND jzh = 0"),
                                {czy, bs})
                          .toLongLong();
    // dw is copied from s_goods for the goods code and is NULL when no goods row matches, as for a
    // quick item without a code.
    db.run(
        QStringLiteral("INSERT INTO t_sale_mx_tmp (czy, bh, dj, sl, zhl, je, bzh, flag, gsbh, cardbh, hybh, hyzjm, "
                       "cardzjm, mch, bs, xsy, xsymch, id, jzh, dw) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
                       "?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, 0, (SELECT dw FROM s_goods WHERE bh = ?2))"),
        {czy, goods, dj, sl, zhl, je, Arg(call, 14), flag, Arg(call, 6), card, Arg(call, 3), Arg(call, 4), Arg(call, 5),
         Arg(call, 8), bs, Arg(call, 15), Arg(call, 16), id});
    if (flag == 1) RecomputeReservations(db, card, goods);
    return QString::number(id);
}

QString p_sale_tmp_del(Database& db, const ExecCall& call)
{
    const QString czy = Arg(call, 0);
    const qint64 bs = WindowKindArg(call, 1);
    const qint64 id = IntArg(call, 2);
    // Flag, card and goods are read before the delete, because the row is gone afterwards and a
    // limited-count line needs them to release its reservation.
    const auto rows = db.rows(QStringLiteral("SELECT flag, ifnull(cardbh, ''), bh FROM t_sale_mx_tmp "
                                             "WHERE czy = ?1 AND bs = ?2 AND jzh = 0 AND id = ?3"),
                              {czy, bs, id});
    if (rows.isEmpty()) throw ProcedureRefused("no such line");
    db.run(QStringLiteral("DELETE FROM t_sale_mx_tmp WHERE czy = ?1 AND bs = ?2 AND jzh = 0 AND id = ?3"),
           {czy, bs, id});
    if (rows.first().at(0).toLongLong() == 1)
        RecomputeReservations(db, rows.first().at(1).toString(), rows.first().at(2).toString());
    return QStringLiteral("1");
}

QString p_sale_tmp_void(Database& db, const ExecCall& call)
{
    const QString czy = Arg(call, 0);
    const qint64 bs = WindowKindArg(call, 1);
    // The distinct card and goods pairs of the limited-count lines are collected before the
    // delete, so each pair is recomputed once.
    const auto reserved = db.rows(QStringLiteral("SELECT DISTINCT ifnull(cardbh, ''), bh FROM t_sale_mx_tmp "
                                                 "WHERE czy = ?1 AND bs = ?2 AND jzh = 0 AND flag = 1"),
                                  {czy, bs});
    const qint64 removed =
        db.run(QStringLiteral("DELETE FROM t_sale_mx_tmp WHERE czy = ?1 AND bs = ?2 AND jzh = 0"), {czy, bs});
    for (const auto& r : reserved) RecomputeReservations(db, r.at(0).toString(), r.at(1).toString());
    // One more than the rows deleted, so an empty window answers "1" rather than "0", the refusal
    // answer.
    return QString::number(removed + 1);
}

QString p_sale_tmp_reserve(Database& db, const ExecCall& call)
{
    const QString card = Arg(call, 0).trimmed();
    if (card.isEmpty()) throw ProcedureRefused("card expected");
    // No goods are given, so every package of the card is recomputed.
    RecomputeReservations(db, card);
    return QStringLiteral("1");
}

}  // namespace server
