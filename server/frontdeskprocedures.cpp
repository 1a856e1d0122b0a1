/*
 * Implements two procedures, gift-exchange booking and the cashier's shift handover, and each
 * works out its figures from stored rows rather than from the caller's arguments. p_save_th_lp
 * reads the operator's pending gift lines and prices them from the catalogue chosen by system
 * parameter 33. It then checks the card's points, writes one t_th_lp row per line under a number
 * from NextGiftDocumentNumber, lowers the card's points and clears the pending lines. p_save_jbgl
 * sums the cashier's documents not yet handed over up to a row id, marks them, writes t_jbgl and
 * moves the shift start in s_czy. Amounts are Money values, written as two-decimal text through
 * Stored.
 */
#include "server/frontdeskprocedures.h"

#include <QDateTime>
#include <QStringList>

#include "common/datetext.h"
#include "common/money.h"
#include "server/database.h"
#include "server/procedures.h"
#include "server/stockprocedures.h"

namespace server {
namespace {

using common::Money;

Money MoneyOf(const QVariant& value)
{
    return Money::parseOrZero(value.toString());
}

QString Stored(Money value)
{
    // Every amount written to the database goes through here, rounded to two decimals.
    return value.rounded(2).toPlainString();
}

// An amount argument: a number, not below 0, rounded to cents.
Money AmountArg(const ExecCall& call, int index)
{
    // Rounding comes before the sign check, so the value checked is the value that gets stored.
    const Money value = MoneyArg(call, index).rounded(2);
    if (value.isNegative()) throw ProcedureRefused("negative amount");
    return value;
}

bool StockParameterOn(Database& db)
{
    // Only the exact text "1" (after trimming) puts the gifts in the stock; any other value, or no
    // row, selects the separate gift catalogue.
    return db.scalar(QStringLiteral("SELECT paramvalue FROM s_system_param WHERE sn = 33")).toString().trimmed() ==
           QLatin1String("1");
}

}  // namespace

QString NextGiftDocumentNumber(Database& db, const QString& branch, const QDate& day)
{
    // Only numbers that start with the prefix, are longer than it and have only digits after it
    // count. The highest such suffix plus one is padded to four digits: with suffixes 0007 and
    // 0012 the next is 0013, and past 9999 the suffix grows to five digits.
    const QString prefix = QStringLiteral("LP") + branch + day.toString(QStringLiteral("yyyyMMdd"));
    const qint64 last =
        db.scalar(QStringLiteral(
                      "SELECT ifnull(max(CAST(substr(dh, ?1 + 1) AS BIGINT)), 0) FROM t_th_lp WHERE substr(dh, 1, ?1) = ?2 "
                      "AND length(dh) > ?1 AND ltrim(substr(dh, ?1 + 1), '0123456789') = ''"),
                  {prefix.size(), prefix})
            .toLongLong();
    return prefix + QStringLiteral("%1").arg(last + 1, 4, 10, QLatin1Char('0'));
}

QString p_save_th_lp(Database& db, const ExecCall& call)
{
    const QString gsbh = Arg(call, 0).trimmed();
    const QString card = Arg(call, 1).trimmed();
    const QString czy = Arg(call, 2).trimmed();
    // Argument 7 is the stock flag the window had when it opened; it must match the parameter as
    // it is now.
    const qint64 stockArg = IntArg(call, 7);
    if (card.isEmpty() || czy.isEmpty()) throw ProcedureRefused("card and operator expected");
    const bool stock = StockParameterOn(db);
    // The window read its gifts from the catalogue the parameter named when it opened.
    if ((stockArg == 1) != stock) throw ProcedureRefused("stock parameter changed");

    // Column positions used below: 0 state, 1 qjflag, 2 jf, 3 xxbh, 4 hyzjm, 5 cardzjm; ifnull
    // turns the missing texts into ''.
    const auto cards = db.rows(QStringLiteral("SELECT state, qjflag, jf, ifnull(xxbh, ''), ifnull(hyzjm, ''), "
                                              "ifnull(cardzjm, '') FROM s_card WHERE bh = ?1"),
                               {card});
    if (cards.isEmpty()) throw ProcedureRefused("no such card");
    const QVariantList& c = cards.first();
    if (c.at(0).toString() != QStringLiteral("启用") || c.at(1).toLongLong() != 0)
        throw ProcedureRefused("card not in use");

    // Each line at its gift's points per piece as the catalogue says now.
    const QString catalogue = stock ? QStringLiteral("s_goods") : QStringLiteral("s_lp_goods");
    // The LEFT JOIN keeps a line whose gift is gone from the catalogue, with null points, so the
    // booking is refused rather than that line being dropped silently.
    const auto lines =
        db.rows(QStringLiteral("SELECT t.id, t.bh, t.sl, g.jf, g.mch FROM t_th_lp_tmp t LEFT JOIN %1 g ON g.bh = t.bh "
                               "WHERE t.czy = ?1 AND t.jzh = 0 ORDER BY t.id")
                    .arg(catalogue),
                {czy});
    if (lines.isEmpty()) throw ProcedureRefused("no gift lines");
    struct Booked {
        QString bh, mch;
        Money sl, dgjf, jf;
    };
    QList<Booked> booked;
    Money total;
    for (const QVariantList& l : lines) {
        if (l.at(3).isNull()) throw ProcedureRefused("gift no longer offered");
        Booked b;
        b.bh = l.at(1).toString();
        b.mch = l.at(4).toString();
        b.sl = MoneyOf(l.at(2));
        b.dgjf = MoneyOf(l.at(3));
        // The quantity must be a whole number above 0: 2 passes, while 0 and 1.5 are refused.
        if (b.sl <= Money() || b.sl != b.sl.truncated(0)) throw ProcedureRefused("quantity");
        if (b.dgjf <= Money()) throw ProcedureRefused("gift without points");
        // For example, 120 points per piece × 3 pieces gives 360 for the line; the total is the
        // sum of the lines.
        b.jf = (b.dgjf * b.sl).rounded(2);
        total += b.jf;
        booked << b;
    }
    const Money points = MoneyOf(c.at(2));
    if (points < total) throw ProcedureRefused("points short");

    const QDateTime now = QDateTime::currentDateTime();
    const QString when = common::DateTimeText(now);
    // One number is drawn for the whole booking, so every line written below shares the same dh.
    const QString dh = NextGiftDocumentNumber(db, gsbh, now.date());
    const QString hybh = c.at(3).toString();
    for (const Booked& b : booked) {
        // With the gifts in the stock, a stock goods given out leaves the branch's stock as a sale
        // does and the line keeps the cost it left at; a service moves nothing.
        const std::optional<Money> cost = stock ? TakeSoldStock(db, b.bh, gsbh, b.sl) : std::nullopt;
        db.run(QStringLiteral("INSERT INTO t_th_lp (dh, rq, cardbh, hybh, bh, mch, sl, dgjf, jf, gsbh, czy, hyzjm, "
                              "cardzjm, kcflag, cbj) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, "
                              "?14, ?15)"),
               {dh, when, card, hybh, b.bh, b.mch, Stored(b.sl), Stored(b.dgjf), Stored(b.jf), gsbh, czy,
                c.at(4).toString(), c.at(5).toString(), cost ? 1 : 0, Stored(cost.value_or(Money()))});
    }
    // Checked above, in this transaction: the points never go below 0.
    db.run(QStringLiteral("UPDATE s_card SET jf = round(jf - ?1, 2), used = 1 WHERE bh = ?2"), {Stored(total), card});
    // Removes exactly the pending lines read above, with the same operator and jzh = 0, in the
    // same transaction.
    db.run(QStringLiteral("DELETE FROM t_th_lp_tmp WHERE czy = ?1 AND jzh = 0"), {czy});
    return dh;
}

QString p_save_jbgl(Database& db, const ExecCall& call)
{
    const QString czy = Arg(call, 0).trimmed();
    const QString gsbh = Arg(call, 1).trimmed();
    const Money sjje = AmountArg(call, 10);
    const Money xfje = AmountArg(call, 11);
    const QString computer = Arg(call, 13).trimmed();
    // lastId bounds the handover to the documents the window saw; documents added later stay open
    // for the next shift.
    const qint64 lastId = IntArg(call, 14);
    if (czy.isEmpty()) throw ProcedureRefused("operator expected");
    // "admin" is accepted without a row in s_czy.
    if (db.scalar(QStringLiteral("SELECT count(*) FROM s_czy WHERE bh = ?1"), {czy}).toLongLong() == 0 &&
        czy != QLatin1String("admin"))
        throw ProcedureRefused("no such operator");

    // The documents the window showed: this cashier's, not handed over, up to the row it read.
    const QString shown = QStringLiteral("czy = ?1 AND jbflag = 0 AND rowid <= ?2");
    const QString scope = QStringLiteral("FROM t_sale_hz WHERE ") + shown;
    // Summed in whole cents, so no binary fraction enters the figures; 0 over no documents.
    QStringList columns;
    // Each document is turned into cents before summing: xj 100.00 with zhl 3.50 adds 9650. The
    // order of the columns matches the indexes read through `cents` below.
    for (const char* c : {"xj - zhl", "yinlian", "chzh", "yhq", "jck", "xsk", "qd"})
        columns << QStringLiteral("ifnull(sum(CAST(round((%1) * 100) AS INTEGER)), 0)").arg(QLatin1String(c));
    const auto sums = db.rows(QStringLiteral("SELECT ") + columns.join(QLatin1String(", ")) + QLatin1Char(' ') + scope,
                              {czy, lastId});
    // An aggregate without GROUP BY always returns one row, so first() exists even when there are
    // no documents.
    const QVariantList& s = sums.first();
    const auto cents = [&](int i) { return Money::fromCents(s.at(i).toLongLong()); };
    const Money xj = cents(0);
    const Money yinlian = cents(1);
    const Money chzh = cents(2);
    const Money yhq = cents(3);
    const Money jck = cents(4);
    const Money xsk = cents(5);
    const Money qd = cents(6);
    // zje adds only cash, yinlian and yhq; the other four sums are stored beside it but are not
    // part of it.
    const Money zje = xj + yinlian + yhq;

    const QString now = common::NowText();
    // The shift began at the last handover; a first shift at its first document.
    QString begin = db.scalar(QStringLiteral("SELECT sbrq FROM s_czy WHERE bh = ?1"), {czy}).toString();
    // This must run before the documents are marked, because the fallback reads the same jbflag 0
    // scope. If it still finds nothing, begrq is written as NULL.
    if (begin.isEmpty()) begin = db.scalar(QStringLiteral("SELECT min(xxrq) ") + scope, {czy, lastId}).toString();
    // Uses the same condition as the sums, so exactly the summed documents are marked.
    db.run(QStringLiteral("UPDATE t_sale_hz SET jbflag = 1 WHERE ") + shown, {czy, lastId});
    const qint64 id =
        db.scalar(QStringLiteral("INSERT INTO t_jbgl (IP, czy, gsbh, begrq, endrq, xj, yinlian, chzh, yhq, jck, xsk, qd, "
                                 "zje, sjje, xfje, lastid) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, "
                                 "?14, ?15, ?16) RETURNING id"),
                  {computer, czy, gsbh, begin.isEmpty() ? QVariant() : QVariant(begin), now, Stored(xj), Stored(yinlian),
            Stored(chzh), Stored(yhq), Stored(jck), Stored(xsk), Stored(qd), Stored(zje), Stored(sjje), Stored(xfje),
            lastId})
            .toLongLong();
    // The handover time becomes the start of the cashier's next shift.
    db.run(QStringLiteral("UPDATE s_czy SET sbrq = ?1 WHERE bh = ?2"), {now, czy});
    return QString::number(id);
}

}  // namespace server
