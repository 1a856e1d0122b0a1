#include "server/postingprocedures.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>

#include <optional>

#include "common/datetext.h"
#include "common/money.h"
#include "common/packagerules.h"
#include "server/checkoutprocedures.h"
#include "server/database.h"
#include "server/procedures.h"
#include "server/stockprocedures.h"

namespace server {
namespace {

using common::Money;

const QString kEnabled = QStringLiteral("启用");

Money MoneyOf(const QVariant& value)
{
    return StoredMoney(value);
}

// Stored form of an amount: rounded to cents, shortest text (the column's numeric affinity keeps
// it a number).
QString Stored(Money value)
{
    return value.rounded(2).toPlainString();
}

[[noreturn]] void Refuse(const char* why)
{
    throw ProcedureRefused(why);
}

// The figures of the call, in the order of its arguments.
struct Posting {
    QString czy, gsbh;
    Money xj, chzh, yinlian, yhq, jck, xsk, qd, ysje, dzje, jckje, zhl;
    QString qdr, cardbh, hybh, hyzjm, cardzjm, jsr;
    qint64 bs = 0;

    // Every tender, cash as tendered (before change).
    Money paid() const { return xj + chzh + yinlian + yhq + qd + dzje; }
};

Posting ReadPosting(const ExecCall& call)
{
    Posting p;
    p.czy = Arg(call, 0).trimmed();
    p.gsbh = Arg(call, 1).trimmed();
    p.xj = CentsArg(call, 2);
    p.chzh = CentsArg(call, 3);
    p.yinlian = CentsArg(call, 4);
    p.yhq = CentsArg(call, 5);
    p.jck = MoneyArg(call, 6);
    p.xsk = CentsArg(call, 7);
    p.qd = CentsArg(call, 8);
    p.ysje = CentsArg(call, 9);
    MoneyArg(call, 10);  // the counter's "actual received" (always 0): the document keeps the tenders
    p.dzje = CentsArg(call, 11);
    p.jckje = CentsArg(call, 12);
    p.qdr = Arg(call, 13).trimmed();
    p.cardbh = Arg(call, 14).trimmed();
    p.hybh = Arg(call, 15);
    p.hyzjm = Arg(call, 16);
    p.cardzjm = Arg(call, 17);
    // (18) the card's own introducer: read from the card itself.
    p.bs = IntArg(call, 19);
    p.jsr = Arg(call, 20).trimmed();
    p.zhl = CentsArg(call, 21);
    if (p.czy.isEmpty()) Refuse("operator expected");
    if (p.jck.truncated(0) != p.jck) Refuse("uses must be a whole number");
    if (p.bs != 0 && p.bs != 1) Refuse("window kind 0 or 1 expected");
    for (Money m : {p.xj, p.chzh, p.yinlian, p.yhq, p.jck, p.xsk, p.qd, p.ysje, p.dzje, p.jckje, p.zhl})
        if (m.isNegative()) Refuse("收款金额不对，不能结帐");
    // Only cash gives change, and what stays after the change pays no more than is due.
    if (p.zhl > p.xj) Refuse("change beyond the cash");
    if (p.paid() - p.zhl > p.ysje) Refuse("收款金额不对，不能结帐");
    return p;
}

struct Line {
    qint64 id = 0;
    QString bh, mch, bzh, xsy, xsymch, cardbh;
    Money dj, sl, zhl, je;
    int flag = 0;
};

QList<Line> PendingLines(Database& db, const Posting& p)
{
    QList<Line> lines;
    const auto rows =
        db.rows(QStringLiteral("SELECT id, bh, mch, bzh, xsy, xsymch, ifnull(cardbh, ''), dj, sl, zhl, je, "
                               "flag FROM t_sale_mx_tmp WHERE czy = ?1 AND bs = ?2 AND jzh = 0 ORDER BY id"),
                {p.czy, p.bs});
    for (const QVariantList& r : rows) {
        Line l;
        l.id = r.at(0).toLongLong();
        l.bh = r.at(1).toString();
        l.mch = r.at(2).toString();
        l.bzh = r.at(3).toString();
        l.xsy = r.at(4).toString();
        l.xsymch = r.at(5).toString();
        l.cardbh = r.at(6).toString().trimmed();
        l.dj = MoneyOf(r.at(7));
        l.sl = MoneyOf(r.at(8));
        l.zhl = MoneyOf(r.at(9));
        l.je = MoneyOf(r.at(10));
        l.flag = int(r.at(11).toLongLong());
        lines << l;
    }
    return lines;
}

// What the pending lines say the call's figures must be: the receivable of the normal and wallet
// lines rounded as the counter rounds (parameters 12 and 36), the wallet amount of the wallet
// lines, the uses and amount of the limited-count lines and the amount of the limited-time lines.
// A call whose figures differ is refused: the document and the balances follow the lines, never
// the window.
void CheckFiguresAgainstLines(const Posting& p, const QList<Line>& lines, const QHash<int, QString>& params)
{
    Money payable, wallet, uses, countAmount, timeAmount;
    for (const Line& l : lines) {
        switch (l.flag) {
        case 0: payable += l.je; break;
        case 1:
            if (l.sl <= Money()) Refuse("计次卡消费数量必须大于0");
            uses += l.sl;
            countAmount += l.je;
            break;
        case 2: timeAmount += l.je; break;
        case 3:
            payable += l.je;
            wallet += l.je;
            break;
        }
    }
    // A sale whose lines sum below zero would pay money out of the stored value or the wallet:
    // returns are not posted as sales.
    if (payable.isNegative() || wallet.isNegative() || timeAmount.isNegative() || countAmount.isNegative())
        Refuse("消费合计不能小于0");
    const auto mode = common::CounterRounding(params.value(12) == QLatin1String("1"), params.value(36));
    if (p.ysje != payable.apply(mode).rounded(2)) Refuse("应收金额与消费明细不符");
    if (p.dzje != wallet) Refuse("电子钱包金额与消费明细不符");
    if (p.jck != uses || p.jckje != countAmount) Refuse("计次卡消费与消费明细不符");
    if (p.xsk != timeAmount) Refuse("限时卡消费与消费明细不符");
}

struct Card {
    QString bh, xxbh, hyzjm, cardzjm, type, state, endrq, jsr;
    qint64 qjflag = 0;
    Money ye, dzye, jf, ljjf, maxje;
};

std::optional<Card> ReadCard(Database& db, const QString& bh)
{
    const auto rows = db.rows(QStringLiteral("SELECT bh, ifnull(xxbh, ''), ifnull(hyzjm, ''), ifnull(cardzjm, ''), "
                                             "ifnull(type, ''), state, ifnull(endrq, ''), ifnull(jsr, ''), qjflag, ye, "
                                             "dzye, jf, ljjf, maxje FROM s_card WHERE bh = ?1"),
                              {bh});
    if (rows.isEmpty()) return std::nullopt;
    const QVariantList& r = rows.first();
    Card c;
    c.bh = r.at(0).toString();
    c.xxbh = r.at(1).toString();
    c.hyzjm = r.at(2).toString();
    c.cardzjm = r.at(3).toString();
    c.type = r.at(4).toString();
    c.state = r.at(5).toString();
    c.endrq = r.at(6).toString().trimmed();
    c.jsr = r.at(7).toString().trimmed();
    c.qjflag = r.at(8).toLongLong();
    c.ye = MoneyOf(r.at(9));
    c.dzye = MoneyOf(r.at(10));
    c.jf = MoneyOf(r.at(11));
    c.ljjf = MoneyOf(r.at(12));
    c.maxje = MoneyOf(r.at(13));
    return c;
}

// A card may pay while it is enabled, not on leave and within its end date (through the whole
// end date; none means no end).
bool CardInUse(const Card& c, const QDateTime& now)
{
    if (c.state != kEnabled || c.qjflag != 0) return false;
    return c.endrq.isEmpty() || common::WithinEndDate(c.endrq, now);
}

QHash<int, QString> Parameters(Database& db)
{
    QHash<int, QString> values;
    for (const QVariantList& r : db.rows(QStringLiteral("SELECT sn, ifnull(paramvalue, '') FROM s_system_param")))
        values.insert(int(r.at(0).toLongLong()), r.at(1).toString().trimmed());
    return values;
}

// The checks that need the card: balances, packages, entitlements, the daily limit.
void CheckCardSale(Database& db, const Posting& p, const Card& card, const QList<Line>& lines, const QDateTime& now)
{
    if (!CardInUse(card, now)) Refuse("该卡没有启用");
    if (p.chzh > card.ye) Refuse("卡余额不足");
    if (p.dzje > card.dzye) Refuse("电子钱包不足");

    QMap<QString, Money> counts;
    for (const Line& l : lines) {
        if (l.flag == 0) continue;
        // What a package, an entitlement or the wallet pays belongs to the card posted.
        if (l.cardbh != card.bh) Refuse("line of another card");
        if (l.flag == 1) counts[l.bh] += l.sl;
        if (l.flag == 2) {
            const auto rows =
                db.rows(QStringLiteral("SELECT endrq FROM t_spxs WHERE bh = ?1 AND spbh = ?2"), {card.bh, l.bh});
            if (rows.isEmpty() || !common::TimePackageUsable(rows.first().at(0).toString(), now))
                Refuse("limited-time entitlement");
        }
        if (l.flag == 3 &&
            db.scalar(QStringLiteral("SELECT count(*) FROM t_dzqb_sp WHERE bh = ?1 AND spbh = ?2"), {card.bh, l.bh})
                    .toLongLong() == 0)
            Refuse("wallet may not pay the goods");
    }
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const Money used = it.value();
        if (used <= Money() || used.truncated(0) != used) Refuse("uses must be a whole number above 0");
        const auto rows =
            db.rows(QStringLiteral("SELECT sl, ifnull(endrq, '') FROM t_spxc WHERE bh = ?1 AND spbh = ?2"),
                    {card.bh, it.key()});
        if (rows.isEmpty()) Refuse("no package");
        const Money left = MoneyOf(rows.first().at(0));
        if (!common::CountPackageUsable(left, rows.first().at(1).toString(), now)) Refuse("package not usable");
        if (used > left) Refuse("计次卡消费数量不足！");
    }
    if (card.maxje > Money()) {
        const QString day = common::DateText(now.date());
        const Money sold = MoneyOf(db.scalar(QStringLiteral("SELECT ifnull(sum(ysje), 0) FROM t_sale_hz "
                                                            "WHERE cardbh = ?1 AND xxrq >= ?2 AND xxrq < ?3"),
                                             {card.bh, day, common::DateText(now.date().addDays(1))}));
        if (sold + p.ysje > card.maxje) Refuse("超出每日消费限额");
    }
}

// The signer must be an operator and the signed amount within that operator's limit.
void CheckSignedBill(Database& db, const Posting& p)
{
    if (p.qd.isZero()) return;
    const auto rows = db.rows(QStringLiteral("SELECT qdje FROM s_czy WHERE bh = ?1"), {p.qdr});
    if (p.qdr.isEmpty() || rows.isEmpty()) Refuse("no signer");
    if (p.qd > MoneyOf(rows.first().at(0))) Refuse("signed amount beyond the limit");
}

// Points the card earns: the amount paid in the kinds that earn points (parameters 23, 8, 9, 24,
// 28), divided by the card type's points rule amount; whole points when parameter 22 says "2".
Money EarnedPoints(const Posting& p, const QHash<int, QString>& params, Money ruleAmount)
{
    const auto on = [&](int sn) { return params.value(sn) == QLatin1String("1"); };
    Money amount;
    if (on(23)) amount += p.xj - p.zhl + p.yinlian;
    if (on(8)) amount += p.chzh;
    if (on(9)) amount += p.jckje;
    if (on(24)) amount += p.yhq;
    if (on(28)) amount += p.qd;
    if (ruleAmount <= Money() || amount <= Money()) return Money();
    const Money points = amount / ruleAmount;
    return params.value(22) == QLatin1String("2") ? points.truncated(0) : points.rounded(2);
}

Money ParamAmount(const QHash<int, QString>& params, int sn)
{
    const Money value = Money::parseOrZero(params.value(sn));
    return value.isNegative() ? Money() : value;
}

void AddPoints(Database& db, const QString& card, Money points)
{
    if (points <= Money()) return;
    const auto c = ReadCard(db, card);
    if (!c) return;
    db.run(QStringLiteral("UPDATE s_card SET jf = ?1, ljjf = ?2 WHERE bh = ?3"),
           {Stored(c->jf + points), Stored(c->ljjf + points), card});
}

// Parameter 4: a card whose accumulated points reach a card type's requirement moves up to the
// highest such type above its own; it never moves down.
void UpgradeCard(Database& db, const QString& bh, const QString& operatorName, const QString& when)
{
    const auto card = ReadCard(db, bh);
    if (!card) return;
    Money current;
    QString best;
    Money bestNeed;
    const auto types = db.rows(QStringLiteral("SELECT mch, jf FROM s_card_type"));
    for (const QVariantList& t : types)
        if (t.at(0).toString() == card->type) current = MoneyOf(t.at(1));
    for (const QVariantList& t : types) {
        const Money need = MoneyOf(t.at(1));
        if (need > current && need <= card->ljjf && (best.isEmpty() || need > bestNeed)) {
            best = t.at(0).toString();
            bestNeed = need;
        }
    }
    if (best.isEmpty()) return;
    db.run(QStringLiteral("UPDATE s_card SET type = ?1 WHERE bh = ?2"), {best, bh});
    db.run(QStringLiteral("INSERT INTO t_card_jl (bh, mch, czjl, rq, flag) VALUES (?1, ?2, ?3, ?4, '升级')"),
           {bh, operatorName, QStringLiteral("会员自动升级：%1→%2").arg(card->type, best), when});
}

}  // namespace

QString NextDocumentNumber(Database& db, const QString& branch, const QDate& day)
{
    const QString prefix = branch + day.toString(QStringLiteral("yyyyMMdd"));
    // Numbers of the branch and day are the prefix followed by digits, so they all sort within
    // [prefix, prefix + ':') of the number index.
    const QString end = prefix + QLatin1Char(':');
    const auto number = [&](qint64 sequence) { return prefix + QStringLiteral("%1").arg(sequence, 4, 10, QLatin1Char('0')); };

    // The counter row remembers the last number given; one probe of the index confirms that no
    // document at or beyond the next number exists (documents written by other means, or a
    // fifth digit that sorts before the fourth), else the day's numbers are read once. Past
    // 9999 the four-digit numbers sort among the five-digit ones, so every range probe would
    // meet them and read the whole day again at each sale: there the probe asks for the next
    // number itself, and a document written at it sends the counter past the day's largest.
    const QVariant last = db.scalar(QStringLiteral("SELECT xh FROM t_dh_xh WHERE qz = ?1"), {prefix});
    qint64 next = 0;
    if (last.isValid() && !last.isNull()) {
        next = last.toLongLong() + 1;
        const QVariant taken =
            next <= 9999
                ? db.scalar(QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM t_sale_hz WHERE dh >= ?1 AND dh < ?2 LIMIT 1)"),
                            {number(next), end})
                : db.scalar(QStringLiteral("SELECT count(*) FROM t_sale_hz WHERE dh = ?1"), {number(next)});
        if (taken.toLongLong() != 0) next = 0;
    }
    if (next == 0)
        next = db.scalar(QStringLiteral("SELECT ifnull(max(CAST(substr(dh, ?1 + 1) AS BIGINT)), 0) FROM t_sale_hz "
                                        "WHERE dh >= ?2 AND dh < ?3 AND length(dh) > ?1 "
                                        "AND ltrim(substr(dh, ?1 + 1), '0123456789') = ''"),
                         {prefix.size(), prefix, end})
                   .toLongLong() +
               1;
    db.run(QStringLiteral("INSERT INTO t_dh_xh (qz, xh) VALUES (?1, ?2) ON CONFLICT (qz) DO UPDATE SET xh = excluded.xh"),
           {prefix, next});
    return number(next);
}

QString p_save_jzh(Database& db, const ExecCall& call)
{
    const Posting p = ReadPosting(call);
    const QDateTime now = QDateTime::currentDateTime();
    const QString when = common::DateTimeText(now);

    const QList<Line> lines = PendingLines(db, p);
    if (lines.isEmpty()) Refuse("no pending lines");
    const QHash<int, QString> params = Parameters(db);
    CheckFiguresAgainstLines(p, lines, params);

    std::optional<Card> card;
    if (!p.cardbh.isEmpty()) {
        card = ReadCard(db, p.cardbh);
        if (!card) Refuse("no such card");
        CheckCardSale(db, p, *card, lines, now);
    } else {
        // A walk-in customer has no stored value, wallet or packages to pay with.
        if (!p.chzh.isZero() || !p.dzje.isZero()) Refuse("walk-in with card payment");
        for (const Line& l : lines)
            if (l.flag != 0) Refuse("walk-in with a package line");
    }
    CheckSignedBill(db, p);
    std::optional<Card> introducer;
    if (!p.jsr.isEmpty()) {
        introducer = ReadCard(db, p.jsr);
        if (!introducer) Refuse("no such introducer");
    }

    const QString dh = NextDocumentNumber(db, p.gsbh, now.date());
    const QString operatorName = db.scalar(QStringLiteral("SELECT mch FROM s_czy WHERE bh = ?1"), {p.czy}).toString();

    // Points of the card and the introducer's reward.
    Money points;
    if (card) {
        const Money rule =
            MoneyOf(db.scalar(QStringLiteral("SELECT jfje FROM s_card_type WHERE mch = ?1"), {card->type}));
        points = EarnedPoints(p, params, rule);
    }
    QString rewarded;
    Money reward;
    if (card) {
        // A member's sale of at least the amount of parameter 5 rewards the introducer chosen at the
        // sale, else the card's own, with the points of parameter 32.
        const Money threshold = ParamAmount(params, 5);
        const QString who = p.jsr.isEmpty() ? card->jsr : p.jsr;
        if (threshold > Money() && p.ysje >= threshold && !who.isEmpty()) {
            rewarded = who;
            reward = ParamAmount(params, 32);
        }
    } else if (introducer) {
        // A walk-in customer's sale rewards the introducer chosen at the sale (parameter 27).
        rewarded = p.jsr;
        reward = ParamAmount(params, 27);
    }
    if (!rewarded.isEmpty()) {
        const auto r = ReadCard(db, rewarded);
        if (!r || reward <= Money() || (card && rewarded == card->bh) || !CardInUse(*r, now)) {
            rewarded.clear();
            reward = Money();
        }
    }

    db.run(
        QStringLiteral(
            "INSERT INTO t_sale_hz (dh, czy, gsbh, cardbh, hybh, cardzjm, hyzjm, rq, xxrq, xj, chzh, yinlian, yhq, "
            "jck, "
            "xsk, qd, qdr, dzqb, ysje, ssje, zhl, jbflag, jckje, jsr, jf, jljsr, jljf, bs) VALUES (?1, ?2, ?3, ?4, ?5, "
            "?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, 0, ?22, ?23, ?24, ?25, ?26, "
            "?27)"),
        {dh,
         p.czy,
         p.gsbh,
         card ? card->bh : QString(),
         card ? card->xxbh : p.hybh,
         card ? card->cardzjm : p.cardzjm,
         card ? card->hyzjm : p.hyzjm,
         common::DateText(now.date()),
         when,
         Stored(p.xj),
         Stored(p.chzh),
         Stored(p.yinlian),
         Stored(p.yhq),
         Stored(p.jck),
         Stored(p.xsk),
         Stored(p.qd),
         p.qdr,
         Stored(p.dzje),
         Stored(p.ysje),
         Stored(p.paid()),
         Stored(p.zhl),
         Stored(p.jckje),
         p.jsr,
         Stored(points),
         rewarded,
         Stored(reward),
         p.bs});

    QSet<QString> goods;
    QSet<QString> counted;
    for (const Line& l : lines) {
        // Goods sold (normal and wallet lines) leave the branch's stock when they are stock goods;
        // the line keeps the cost they left at. Package uses are services and move no stock.
        std::optional<Money> cost;
        if (l.flag == 0 || l.flag == 3) cost = TakeSoldStock(db, l.bh, p.gsbh, l.sl);
        db.run(QStringLiteral(
                   "INSERT INTO t_sale_mx (dh, id, bh, mch, dj, zhl, sl, je, rq, flag, bzh, xsy, xsymch, cardbh, "
                   "hybh, gsbh, kcflag, cbj) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, "
                   "?16, ?17, ?18)"),
               {dh, l.id, l.bh, l.mch, Stored(l.dj), l.zhl.toPlainString(), l.sl.toPlainString(), Stored(l.je), when,
                l.flag, l.bzh, l.xsy, l.xsymch, card ? card->bh : l.cardbh, card ? card->xxbh : p.hybh, p.gsbh,
                cost ? 1 : 0, Stored(cost.value_or(Money()))});
        goods.insert(l.bh);
        if (l.flag == 1) counted.insert(l.bh);
        if (l.flag == 2 && l.sl > Money())
            db.run(QStringLiteral("UPDATE t_spxs SET sl = sl + ?1 WHERE bh = ?2 AND spbh = ?3"),
                   {l.sl.truncated(0).units() / Money::kOne, card->bh, l.bh});
    }
    db.run(QStringLiteral("UPDATE t_sale_mx_tmp SET jzh = 1 WHERE czy = ?1 AND bs = ?2 AND jzh = 0"), {p.czy, p.bs});

    if (card) {
        db.run(QStringLiteral("UPDATE s_card SET ye = ?1, dzye = ?2, used = 1 WHERE bh = ?3"),
               {Stored(card->ye - p.chzh), Stored(card->dzye - p.dzje), card->bh});
        for (const QString& g : counted) {
            Money used;
            for (const Line& l : lines)
                if (l.flag == 1 && l.bh == g) used += l.sl;
            db.run(QStringLiteral("UPDATE t_spxc SET sl = max(sl - ?1, 0) WHERE bh = ?2 AND spbh = ?3"),
                   {used.truncated(0).units() / Money::kOne, card->bh, g});
        }
        // The reservations are what the card's remaining pending lines hold; only the packages
        // of goods posted here changed.
        for (const QString& g : counted) RecomputeReservations(db, card->bh, g);
        AddPoints(db, card->bh, points);
    }
    AddPoints(db, rewarded, reward);
    if (params.value(4) == QLatin1String("1")) {
        if (card && points > Money()) UpgradeCard(db, card->bh, operatorName, when);
        if (!rewarded.isEmpty()) UpgradeCard(db, rewarded, operatorName, when);
    }
    for (const QString& g : goods)
        db.run(QStringLiteral("UPDATE s_goods SET used = 1 WHERE bh = ?1 AND used = 0"), {g});
    return dh;
}

}  // namespace server
