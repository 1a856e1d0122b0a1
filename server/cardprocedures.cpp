/*
 * Implements the card services: reissue, transfer, leave and extension, end of leave, batch issue
 * and cash withdrawal. Each one reads its arguments by position from the ExecCall and writes only
 * through the caller's Database. A service runs its checks first, throwing ProcedureRefused, and
 * most checks come before its first write; it then issues its SQL in a fixed order and records the
 * operation. ReadCard and CardOrRefuse supply the card fields the checks use, and OperatorName
 * checks the operator and supplies the name written to the logs. Log and LeaveLog each append one
 * history row stamped with the current time.
 */
#include "server/cardprocedures.h"

#include <QDateTime>

#include <optional>

#include "common/cardnumbers.h"
#include "common/datetext.h"
#include "common/money.h"
#include "server/database.h"
#include "server/procedures.h"

namespace server {
namespace {

using common::Money;

// Card states as stored in s_card.state; ReadCard trims that column, so these compare against the
// text without surrounding spaces.
const QString kActive = QStringLiteral("启用");
const QString kLost = QStringLiteral("挂失");
const QString kStopped = QStringLiteral("停用");
const QString kOnLeave = QStringLiteral("请假");
const QString kCancelled = QStringLiteral("注销");

// The longest card number the card table takes.
constexpr int kMaxCardNumber = 30;

// The fields of one s_card row that the checks read; onLeave comes from qjflag and is kept apart
// from state, so the services test both.
struct Card {
    QString bh, state, xxbh, cardzjm, hyzjm, endrq;
    bool onLeave = false;
};

// Answers nothing when no row has that number; ifnull turns missing member, mnemonic and end-date
// columns into empty text, so callers test isEmpty rather than null.
std::optional<Card> ReadCard(Database& db, const QString& bh)
{
    const auto rows = db.rows(QStringLiteral("SELECT bh, state, qjflag, ifnull(xxbh, ''), ifnull(cardzjm, ''), "
                                             "ifnull(hyzjm, ''), ifnull(endrq, '') FROM s_card WHERE bh = ?1"),
                              {bh});
    if (rows.isEmpty()) return std::nullopt;
    const QVariantList& r = rows.first();
    Card c;
    c.bh = r.at(0).toString();
    c.state = r.at(1).toString().trimmed();
    c.onLeave = r.at(2).toLongLong() != 0;
    c.xxbh = r.at(3).toString().trimmed();
    c.cardzjm = r.at(4).toString();
    c.hyzjm = r.at(5).toString();
    c.endrq = r.at(6).toString().trimmed();
    return c;
}

// Throws the refusal for an unknown number, so the service that needs the card goes no further.
Card CardOrRefuse(Database& db, const QString& bh)
{
    const auto card = ReadCard(db, bh);
    if (!card) throw ProcedureRefused("no such card");
    return *card;
}

// The operator must exist (the built-in administrator always does); answers the name the
// operator table gives, or `name` for an administrator without a row.
QString OperatorName(Database& db, const QString& czy, const QString& name)
{
    // An empty operator is refused before any lookup, so nothing is logged without one.
    if (czy.isEmpty()) throw ProcedureRefused("operator expected");
    const auto rows = db.rows(QStringLiteral("SELECT mch FROM s_czy WHERE bh = ?1"), {czy});
    if (!rows.isEmpty()) return rows.first().at(0).toString().trimmed();
    // Only the code admin may be absent from s_czy; any other unknown code is refused.
    if (czy != QLatin1String("admin")) throw ProcedureRefused("no such operator");
    return name;
}

// Appends one row to the card's history t_card_jl: flag names the kind of operation and text
// describes it.
void Log(Database& db, const QString& card, const QString& operatorName, const QString& text, const QString& flag)
{
    db.run(QStringLiteral("INSERT INTO t_card_jl (bh, mch, czjl, rq, flag) VALUES (?1, ?2, ?3, ?4, ?5)"),
           {card, operatorName, text, common::NowText(), flag});
}

// One row of the leave and extension log, in the caller's transaction: the operator's branch,
// or the card's for a call of the server itself or of an operator without a branch.
void LeaveLog(Database& db, const ExecCall& call, const Card& card, qint64 days, const QString& flag,
              const QString& what)
{
    // nullif turns the operator's empty branch into NULL so coalesce falls back to the card's
    // branch; a caller absent from s_czy gives NULL from the first subquery and also gets the
    // card's branch.
    db.run(QStringLiteral("INSERT INTO t_card_ysjl (bh, hybh, rq, sl, flag, ysflag, czy, gsbh) VALUES (?1, ?2, ?3, ?4, "
                          "?5, ?6, ?7, coalesce(nullif((SELECT gsbh FROM s_czy WHERE bh = ?7), ''), "
                          "(SELECT gsbh FROM s_card WHERE bh = ?1)))"),
           {card.bh, card.xxbh, common::NowText(), days, flag, what, call.caller});
}

// A card mnemonic is the card number followed by the member name's initials: the same initials
// after another number.
QString Renumbered(const QString& mnemonic, const QString& oldPrefix, const QString& newPrefix)
{
    // Example: mnemonic "A100ZS", old number "A100" and new "B7" give "B7ZS"; a mnemonic that does
    // not begin with the old number keeps no tail and becomes the new number alone.
    const QString tail = mnemonic.startsWith(oldPrefix) ? mnemonic.mid(oldPrefix.size()) : QString();
    return newPrefix + tail;
}

// Refuses any value but 0 or 1, so callers may take the result as a bool.
qint64 FlagArg(const ExecCall& call, int index)
{
    const qint64 v = IntArg(call, index);
    if (v != 0 && v != 1) throw ProcedureRefused("flag 0 or 1 expected");
    return v;
}

}  // namespace

QString p_card_bf(Database& db, const ExecCall& call)
{
    const QString oldBh = Arg(call, 0).trimmed();
    const QString newBh = Arg(call, 1).trimmed();
    const QString czy = Arg(call, 3).trimmed();
    // The operator is checked before either card number, and the name it answers is the one stored
    // on the t_card_bf row and in both log rows.
    const QString czymch = OperatorName(db, czy, Arg(call, 4).trimmed());
    if (newBh.isEmpty() || newBh.size() > kMaxCardNumber) throw ProcedureRefused("new card number");
    if (newBh == oldBh) throw ProcedureRefused("same card number");
    const Card old = CardOrRefuse(db, oldBh);
    // Only an in-use or lost card that is not flagged on leave is reissued; stopped, cancelled and
    // on-leave cards are refused.
    if ((old.state != kActive && old.state != kLost) || old.onLeave) throw ProcedureRefused("card cannot be reissued");
    if (ReadCard(db, newBh)) throw ProcedureRefused("new card number exists");
    // Any pending line (jzh 0) that names the old card refuses the reissue.
    if (db.scalar(QStringLiteral("SELECT count(*) FROM t_sale_mx_tmp WHERE cardbh = ?1 AND jzh = 0"), {oldBh})
            .toLongLong() > 0)
        throw ProcedureRefused("pending sale lines on the old card");

    const QString now = common::NowText();
    // The branch written on the move row and on the carried-over lines is the old card's, not the
    // operator's.
    const QString gsbh =
        db.scalar(QStringLiteral("SELECT ifnull(gsbh, '') FROM s_card WHERE bh = ?1"), {oldBh}).toString();
    // The new card as the old one was issued, holding nothing yet: its opening figures are 0 and
    // what it receives is the reissue row below.
    db.run(QStringLiteral(
               "INSERT INTO s_card (bh, xxbh, mch, mm, type, state, bzh, endrq, jsr, xsy, maxje, dzhflag, qjflag, ye, "
               "dzye, jf, ljjf, gsbh, rq, cardzjm, hyzjm, plflag, sjje, fkfsh, czy) "
               "SELECT ?2, xxbh, mch, mm, type, '启用', bzh, endrq, jsr, xsy, maxje, dzhflag, 0, 0, 0, 0, 0, gsbh, ?3, "
               "?4, hyzjm, plflag, sjje, fkfsh, czy FROM s_card WHERE bh = ?1"),
           {oldBh, newBh, now, Renumbered(old.cardzjm, oldBh, newBh)});
    // The move row copies the old card's ye, dzye, jf and ljjf before the update below zeroes
    // them; RETURNING id names that row for the next statement.
    const qint64 moveId =
        db.scalar(QStringLiteral("INSERT INTO t_card_bf (oldbh, newbh, ye, dzye, jf, ljjf, rq, czy, czymch, gsbh) "
                                 "SELECT bh, ?2, ye, dzye, jf, ljjf, ?3, ?4, ?5, ?6 FROM s_card WHERE bh = ?1 RETURNING id"),
                  {oldBh, newBh, now, czy, czymch, gsbh})
            .toLongLong();
    // The new card's balances are read back from the move row rather than from the old card, so
    // the new card and t_card_bf hold the same figures.
    db.run(QStringLiteral("UPDATE s_card SET (ye, dzye, jf, ljjf) = (SELECT ye, dzye, jf, ljjf FROM t_card_bf "
                          "WHERE id = ?2), used = 1 WHERE bh = ?1"),
           {newBh, moveId});
    // The old card is emptied and cancelled only after the move row holds its figures; running
    // this update earlier would move zeros.
    db.run(QStringLiteral("UPDATE s_card SET ye = 0, dzye = 0, jf = 0, ljjf = 0, state = '注销', qjflag = 0, used = 1 "
                          "WHERE bh = ?1"),
           {oldBh});

    // Limited-count uses: a "补卡转入" line gives the new card each balance with uses left (and
    // its end date); the old balance starts anew from that line, at nothing.
    const auto counts = db.rows(QStringLiteral("SELECT x.spbh, x.sl, x.endrq, ifnull(g.mch, '') FROM t_spxc x "
                                               "LEFT JOIN s_goods g ON g.bh = x.spbh WHERE x.bh = ?1 AND x.sl > 0 "
                                               "ORDER BY x.spbh"),
                                {oldBh});
    // Each balance with uses left gets its own line; line is that line's rowid, which is written
    // to qsid on the old balance.
    for (const QVariantList& x : counts) {
        const qint64 line =
            db.scalar(QStringLiteral("INSERT INTO t_spxc_mx (id, bh, spbh, mch, dj, sl, je, fkfsh, bzh, endrq, gsbh, czy, "
                                     "rq, xxbh, hyzjm, cardzjm) SELECT 0, ?1, ?2, ?3, 0, ?4, 0, '补卡转入', ?5, ?6, ?7, "
                                     "?8, ?9, xxbh, hyzjm, cardzjm FROM s_card WHERE bh = ?1 RETURNING rowid"),
                      {newBh, x.at(0), x.at(3), x.at(1), QStringLiteral("补卡：原卡号") + oldBh, x.at(2), gsbh, czy, now})
                .toLongLong();
        // qsxs takes the highest t_sale_mx rowid at this moment, or 0 when that table is empty;
        // tmpsl goes to 0 with sl, and the earlier check that no pending line names the old card
        // means no reservation is dropped.
        db.run(QStringLiteral("UPDATE t_spxc SET sl = 0, tmpsl = 0, qsid = ?3, "
                              "qsxs = (SELECT ifnull(max(rowid), 0) FROM t_sale_mx) WHERE bh = ?1 AND spbh = ?2"),
               {oldBh, x.at(0), line});
    }
    // Limited-time entitlements still in force: the new card holds each until its end date, the
    // old one's ends the day before.
    const QString today = common::TodayText();
    // endrq is compared on its first ten characters against TodayText, so any time stored after
    // them is ignored and an entitlement ending today is carried over.
    const auto times = db.rows(QStringLiteral("SELECT spbh, mch, endrq FROM t_spxs WHERE bh = ?1 AND "
                                              "substr(endrq, 1, 10) >= ?2 ORDER BY spbh"),
                               {oldBh, today});
    for (const QVariantList& s : times) {
        db.run(
            QStringLiteral("INSERT INTO t_spxs (bh, spbh, mch, je, fkfsh, bzh, endrq, gsbh, czy, rq, sl, xxbh, hyzjm, "
                           "cardzjm) SELECT ?1, ?2, ?3, 0, '补卡转入', ?4, ?5, ?6, ?7, ?8, 0, xxbh, hyzjm, cardzjm "
                           "FROM s_card WHERE bh = ?1"),
            {newBh, s.at(0), s.at(1), QStringLiteral("补卡：原卡号") + oldBh, s.at(2), gsbh, czy, now});
    }
    // The old entitlements are cut only after their copies exist; this update uses the same
    // condition as the query above, so it touches the rows that were copied.
    db.run(QStringLiteral("UPDATE t_spxs SET endrq = date(?2, '-1 day') WHERE bh = ?1 AND substr(endrq, 1, 10) >= ?2"),
           {oldBh, today});
    // The goods its wallet may pay.
    db.run(QStringLiteral("INSERT INTO t_dzqb_sp (dzqbid, bh, spbh, mch, gsbh) SELECT dzqbid, ?2, spbh, mch, gsbh "
                          "FROM t_dzqb_sp WHERE bh = ?1 ORDER BY id"),
           {oldBh, newBh});
    // Introducer rewards go to the card in use.
    db.run(QStringLiteral("UPDATE s_card SET jsr = ?2 WHERE jsr = ?1"), {oldBh, newBh});

    // Each card's history gets a row naming the other card, both rows under the same flag.
    Log(db, oldBh, czymch, QStringLiteral("补卡，新卡号：") + newBh, QStringLiteral("补卡"));
    Log(db, newBh, czymch, QStringLiteral("补卡，原卡号：") + oldBh, QStringLiteral("补卡"));
    return QStringLiteral("1");
}

QString p_card_gh(Database& db, const ExecCall& call)
{
    const QString oldMember = Arg(call, 0).trimmed();
    const QString bh = Arg(call, 1).trimmed();
    const QString newMember = Arg(call, 2).trimmed();
    const QString czymch = OperatorName(db, Arg(call, 4).trimmed(), Arg(call, 5).trimmed());
    const Card card = CardOrRefuse(db, bh);
    // Only a card in use that is not flagged on leave can change hands.
    if (card.state != kActive || card.onLeave) throw ProcedureRefused("card not in use");
    // The register showed the card with this member; another counter changed it meanwhile.
    if (card.xxbh != oldMember) throw ProcedureRefused("member changed meanwhile");
    if (newMember.isEmpty()) throw ProcedureRefused("new member expected");
    const auto members =
        db.rows(QStringLiteral("SELECT bh, ifnull(mch, ''), ifnull(zjm, '') FROM s_hy_ren WHERE bh = ?1"), {newMember});
    if (members.isEmpty()) throw ProcedureRefused("no such member");
    const QString name = members.first().at(1).toString().trimmed();
    const QString zjm = members.first().at(2).toString().trimmed();
    // Mnemonics: the member code (card number) followed by the name's initials.
    const QString initials = zjm.startsWith(newMember) ? zjm.mid(newMember.size()) : zjm;
    db.run(QStringLiteral("UPDATE s_card SET xxbh = ?2, mch = ?3, hyzjm = ?4, cardzjm = ?5 WHERE bh = ?1"),
           {bh, newMember, name, newMember + initials, bh + initials});
    Log(db, bh, czymch, QStringLiteral("过户：%1→%2").arg(oldMember, newMember), QStringLiteral("过户"));
    // Answers the trimmed name, which is the same text written to s_card.mch.
    return name;
}

QString p_card_ys(Database& db, const ExecCall& call)
{
    // All arguments are read before the range checks, so a value other than 0 or 1 in any flag
    // position is refused first.
    const qint64 kind = IntArg(call, 0);
    const bool cardFlag = FlagArg(call, 1);
    const bool countFlag = FlagArg(call, 2);
    const bool timeFlag = FlagArg(call, 3);
    const qint64 days = IntArg(call, 4);
    const QString bh = Arg(call, 5).trimmed();
    const QString member = Arg(call, 6).trimmed();
    if (kind != 1 && kind != 2) throw ProcedureRefused("kind 1 or 2 expected");
    if (!cardFlag && !countFlag && !timeFlag) throw ProcedureRefused("nothing chosen");
    if (days < 1 || days > 36500) throw ProcedureRefused("days out of range");
    const Card card = CardOrRefuse(db, bh);
    // Both the flag and the state text are tested, so a card marked on leave in either way is
    // refused, and cancelled cards are never shifted.
    if (card.onLeave || card.state == kOnLeave || card.state == kCancelled) throw ProcedureRefused("card state");
    // Leave pauses a card in use: a lost or stopped card never becomes usable through it.
    if (kind == 1 && card.state != kActive) throw ProcedureRefused("leave only for a card in use");
    if (card.xxbh != member) throw ProcedureRefused("member changed meanwhile");

    // Example: days 30 gives the modifier "+30 days" for SQLite's date().
    const QString shift = QStringLiteral("+%1 days").arg(days);
    if (cardFlag) {
        // date() of empty text yields NULL, so a card without an end date is refused rather than
        // having its end date blanked.
        if (card.endrq.isEmpty()) throw ProcedureRefused("card without end date");
        // The date moves; a time of day stored with it stays.
        db.run(QStringLiteral("UPDATE s_card SET endrq = date(endrq, ?2) || substr(endrq, 11) WHERE bh = ?1"),
               {bh, shift});
    }
    // Packages without an end date, and those matching the excluded pattern, keep their endrq.
    if (countFlag)
        db.run(QStringLiteral("UPDATE t_spxc SET endrq = date(endrq, ?2) || substr(endrq, 11) WHERE bh = ?1 AND "
                              "ifnull(endrq, '') <> '' AND endrq NOT LIKE '1900-01-01%'"),
               {bh, shift});
    if (timeFlag)
        db.run(QStringLiteral("UPDATE t_spxs SET endrq = date(endrq, ?2) || substr(endrq, 11) WHERE bh = ?1"),
               {bh, shift});
    // SQLite evaluates each right-hand side on the old row, so qjstate receives the state from
    // before the leave, which the kind 1 check makes the in-use state.
    if (kind == 1)
        db.run(QStringLiteral("UPDATE s_card SET qjstate = state, state = '请假', qjflag = 1 WHERE bh = ?1"), {bh});
    // Lists the chosen parts in a fixed order (card, counts, times) for the log row.
    QStringList what;
    if (cardFlag) what << QStringLiteral("会员卡");
    if (countFlag) what << QStringLiteral("限次商品");
    if (timeFlag) what << QStringLiteral("限时商品");
    // The log flag is the leave state text for kind 1 and the extension text for kind 2.
    LeaveLog(db, call, card, days, kind == 1 ? kOnLeave : QStringLiteral("延时"), what.join(QStringLiteral("、")));
    return QStringLiteral("1");
}

QString p_cl_qj(Database& db, const ExecCall& call)
{
    const QString bh = Arg(call, 0).trimmed();
    const Card card = CardOrRefuse(db, bh);
    // Either the leave flag or the leave state is enough to end leave, so a card with only one of
    // them set can still be restored.
    if (!card.onLeave && card.state != kOnLeave) throw ProcedureRefused("card not on leave");
    // An empty or missing qjstate, or one that is itself leave, falls back to the in-use state;
    // qjstate is then cleared so the next leave remembers afresh.
    db.run(QStringLiteral("UPDATE s_card SET state = CASE WHEN ifnull(qjstate, '') IN ('', '请假') THEN '启用' "
                          "ELSE qjstate END, qjflag = 0, qjstate = NULL WHERE bh = ?1"),
           {bh});
    // Logged with 0 days and an empty list of parts.
    LeaveLog(db, call, card, 0, QStringLiteral("销假"), QString());
    return QStringLiteral("1");
}

QString p_card_pl(Database& db, const ExecCall& call)
{
    common::BatchNumbering numbering;
    numbering.prefix = Arg(call, 0);
    numbering.suffix = Arg(call, 1);
    numbering.start = Arg(call, 2);
    numbering.end = Arg(call, 3);
    numbering.skip = Arg(call, 4);
    numbering.tailOnly = FlagArg(call, 5);
    const Money amount = CentsArg(call, 6);
    const QString type = Arg(call, 7).trimmed();
    const QString xsy = Arg(call, 8).trimmed();
    const bool active = FlagArg(call, 9);
    // An inactive batch takes no payment: the method is empty and received is 0, whatever
    // arguments 10 and 11 hold.
    const QString fkfsh = active ? Arg(call, 10).trimmed() : QString();
    const Money received = active ? CentsArg(call, 11) : Money();
    const QString gsbh = Arg(call, 12).trimmed();
    const QString czy = Arg(call, 13).trimmed();
    // Only checks that the operator exists; the name it answers is not used here.
    OperatorName(db, czy, QString());
    // A numbering that BatchNumberingProblem rejects comes back as a reason text, which becomes
    // the refusal.
    if (const auto problem = common::BatchNumberingProblem(numbering)) throw ProcedureRefused(problem->toStdString());
    if (amount.isNegative() || received.isNegative()) throw ProcedureRefused("negative amount");
    if (active && fkfsh != QStringLiteral("现金") && fkfsh != QStringLiteral("银行刷卡"))
        throw ProcedureRefused("payment method");
    if (type.isEmpty() ||
        db.scalar(QStringLiteral("SELECT count(*) FROM s_card_type WHERE mch = ?1"), {type}).toLongLong() == 0)
        throw ProcedureRefused("no such card type");
    if (!xsy.isEmpty() &&
        db.scalar(QStringLiteral("SELECT count(*) FROM s_czy WHERE bh = ?1"), {xsy}).toLongLong() == 0)
        throw ProcedureRefused("no such salesperson");
    // Every card of the batch gets this stored password; a value that is not exactly 32 characters
    // long refuses the batch before any insert.
    const QString digest =
        db.scalar(QStringLiteral("SELECT trim(paramvalue) FROM s_system_param WHERE sn = 48")).toString();
    if (digest.size() != 32) throw ProcedureRefused("batch card password not set");

    const QStringList numbers = common::BatchCardNumbers(numbering);
    if (numbers.isEmpty()) throw ProcedureRefused("no numbers");
    // The date of issue keeps the first 16 characters of NowText.
    const QString now = common::NowText().left(16);
    const QString state = active ? kActive : kStopped;
    // Amounts are passed as plain text and CAST to NUMERIC inside the statement.
    const QString ye = amount.toPlainString();
    const QString sjje = received.toPlainString();
    // Each card's mnemonic is its own number (?1 bound twice), and an empty salesperson is stored
    // as NULL.
    for (const QString& bh : numbers) {
        // This refusal can come after earlier cards of the batch were inserted, so it relies on
        // the caller's transaction to discard them.
        if (bh.size() > kMaxCardNumber) throw ProcedureRefused("card number too long");
        // The key refuses a number that exists: the whole batch goes back.
        db.run(
            QStringLiteral("INSERT INTO s_card (bh, mm, gsbh, plflag, state, ye, type, sjje, fkfsh, rq, czy, xsy, "
                           "cardzjm) VALUES (?1, ?2, ?3, 1, ?4, CAST(?5 AS NUMERIC), ?6, CAST(?7 AS NUMERIC), ?8, ?9, ?10, "
                           "?11, ?1)"),
            {bh, digest, gsbh, state, ye, type, sjje, fkfsh, now, czy, xsy.isEmpty() ? QVariant() : QVariant(xsy)});
    }
    // Answers the count of numbers the numbering produced, which is the count inserted when no
    // refusal occurred.
    return QString::number(numbers.size());
}

QString p_card_qxj(Database& db, const ExecCall& call)
{
    const QString bh = Arg(call, 0).trimmed();
    const Money amount = CentsArg(call, 1);
    const QString czy = Arg(call, 2).trimmed();
    const QString gsbh = Arg(call, 3).trimmed();
    // Paying out cash is the administrator's.
    if (czy != QLatin1String("admin")) throw ProcedureRefused("administrator only");
    // The fallback name is the one logged for an administrator who has no s_czy row.
    const QString czymch = OperatorName(db, czy, QStringLiteral("系统管理员"));
    // Only confirms that the card exists; the checks on state and balance are left to the insert.
    CardOrRefuse(db, bh);
    // The table's triggers check the amount, the card's state and its balance, and lower it.
    return db
        .scalar(QStringLiteral("INSERT INTO T_Card_qxj (bh, czy, czymch, je, rq, hybh, hyzjm, mch, gsbh) "
                               "SELECT bh, ?2, ?3, CAST(?4 AS NUMERIC), ?5, xxbh, hyzjm, mch, ?6 FROM s_card WHERE bh = ?1 "
                               "RETURNING id"),
                {bh, czy, czymch, amount.toPlainString(), common::NowText().left(16), gsbh})
        .toString();
}

}  // namespace server
