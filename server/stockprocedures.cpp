/*
 * Posts stock documents of five kinds against per-branch goods balances in t_jxc_spye, each
 * balance a quantity sl and a moving-average cost dj. Save takes a header from the call's
 * arguments and the lines an operator left in t_jxc_tmp. For a new document it assigns the next
 * number; for a stored one it first reverses the stored lines and deletes them. It then posts
 * every line, refuses when a balance it lowered ended below zero, and clears the work rows.
 * p_jxc_del reverses and deletes a document, LoadLines copies a stored one back into the work
 * table, and TakeSoldStock lowers a balance for a sale.
 */
#include "server/stockprocedures.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>

#include "common/datetext.h"
#include "common/quoting.h"
#include "server/database.h"
#include "server/procedures.h"
#include "server/protecteddata.h"

namespace server {
namespace {

using common::Money;

// Throws ProcedureRefused, so each refusal below leaves the procedure at once.
[[noreturn]] void Refuse(const char* why)
{
    throw ProcedureRefused(why);
}

// Money goes to the database as text rounded to two decimals.
QString Stored(Money value)
{
    return value.rounded(2).toPlainString();
}

// One kind of stock document: its code in the work table, its document table, the prefix of its
// numbers, and the right that lets an operator other than admin change it once printed.
struct Kind {
    int code;
    QString table;
    QString prefix;
    QString printedRight;
};

const Kind kPurchase{1, QStringLiteral("t_jxc_cgd"), QStringLiteral("CG"), QStringLiteral("修改打印采购收货单")};
const Kind kPurchaseReturn{2, QStringLiteral("t_jxc_thd"), QStringLiteral("CT"), QStringLiteral("修改打印采购退货单")};
const Kind kTransfer{3, QStringLiteral("t_jxc_dbd"), QStringLiteral("DB"), QStringLiteral("修改打印调拨单")};
const Kind kStocktake{4, QStringLiteral("t_jxc_pdd"), QStringLiteral("PD"), QStringLiteral("修改打印盘点单")};
const Kind kSalesReturn{5, QStringLiteral("t_jxc_xsthd"), QStringLiteral("XT"), QStringLiteral("修改打印销售退货单")};

// Codes 1 to 5 name a kind; any other code refuses.
const Kind& KindOf(qint64 code)
{
    for (const Kind* k : {&kPurchase, &kPurchaseReturn, &kTransfer, &kStocktake, &kSalesReturn})
        if (k->code == code) return *k;
    Refuse("unknown document kind");
}

struct Balance {
    Money sl, dj;
};

// A missing balance row yields a default Balance, which receive() treats as nothing on hand.
Balance ReadBalance(Database& db, const QString& bh, const QString& gsbh)
{
    const auto rows = db.rows(QStringLiteral("SELECT sl, dj FROM t_jxc_spye WHERE bh = ?1 AND gsbh = ?2"), {bh, gsbh});
    if (rows.isEmpty()) return {};
    return {StoredMoney(rows.first().at(0)), StoredMoney(rows.first().at(1))};
}

// An upsert on (bh, gsbh); the ON CONFLICT target needs a unique key on those two columns.
void WriteBalance(Database& db, const QString& bh, const QString& gsbh, const Balance& b)
{
    db.run(QStringLiteral("INSERT INTO t_jxc_spye (bh, gsbh, sl, dj) VALUES (?1, ?2, ?3, ?4) "
                          "ON CONFLICT (bh, gsbh) DO UPDATE SET sl = excluded.sl, dj = excluded.dj"),
           {bh, gsbh, Stored(b.sl), Stored(b.dj)});
}

// The balances one call moves: what each held before the call, so a document can be refused for
// leaving below 0 a balance it lowered.
class StockPosting {
public:
    explicit StockPosting(Database& db) : m_db(db) {}

    Balance read(const QString& bh, const QString& gsbh)
    {
        const Balance b = ReadBalance(m_db, bh, gsbh);
        // Only the first read of a pair is recorded, so later reads in the same call keep the
        // quantity from before the call.
        if (!m_before.contains({bh, gsbh})) m_before.insert({bh, gsbh}, b.sl);
        return b;
    }
    void write(const QString& bh, const QString& gsbh, const Balance& b) { WriteBalance(m_db, bh, gsbh, b); }

    // Goods arriving at `cost` each: the cost becomes the moving average of what is on hand and
    // what arrives (what arrives alone when nothing, or less than nothing, is on hand).
    void receive(const QString& bh, const QString& gsbh, Money qty, Money cost)
    {
        Balance b = read(bh, gsbh);
        const Money after = b.sl + qty;
        // Example: 10 on hand at 2.00 and 5 arriving at 3.00 give (20.00 + 15.00) / 15 = 2.333,
        // stored as 2.33. With 0 or less on hand, or nothing positive after, the cost is simply
        // 3.00.
        b.dj = b.sl > Money() && after > Money() ? ((b.sl * b.dj + qty * cost) / after).rounded(2) : cost;
        b.sl = after;
        write(bh, gsbh, b);
    }
    // Undoes receive(): the average without the goods that arrived at `cost`; kept when nothing
    // would remain on hand or the result makes no sense (goods sold since at other costs).
    void unreceive(const QString& bh, const QString& gsbh, Money qty, Money cost)
    {
        Balance b = read(bh, gsbh);
        const Money after = b.sl - qty;
        if (after > Money()) {
            // Example: 15 on hand at 2.00, taking back 5 that came at 3.00, gives (30.00 − 15.00)
            // / 10 = 1.50.
            const Money dj = ((b.sl * b.dj - qty * cost) / after).rounded(2);
            if (!dj.isNegative()) b.dj = dj;
        }
        b.sl = after;
        write(bh, gsbh, b);
    }
    // A quantity change at the balance's own cost; answers that cost.
    Money move(const QString& bh, const QString& gsbh, Money delta)
    {
        Balance b = read(bh, gsbh);
        b.sl += delta;
        write(bh, gsbh, b);
        // A move leaves the balance's cost as it was.
        return b.dj;
    }

    // Refuses when a balance this call lowered ends below 0.
    void checkNotBelowZero()
    {
        // A balance is refused only when it fell and is negative: 2 before and −1 now refuses, −5
        // before and −3 now passes, and −5 before and −7 now refuses. Each balance is reread, so
        // the check must follow every write of the call.
        for (auto it = m_before.cbegin(); it != m_before.cend(); ++it) {
            const Money now = ReadBalance(m_db, it.key().first, it.key().second).sl;
            if (now < it.value() && now.isNegative()) Refuse("库存不足");
        }
    }

private:
    Database& m_db;
    // The balance before the call's first change of it, per goods and branch.
    QMap<QPair<QString, QString>, Money> m_before;
};

// A stored document line, with the header columns an effect needs.
struct DocLine {
    qint64 id = 0;
    QString bh, gsbh, drgsbh, cardbh;
    Money sl, cbj, jf;
};

// The header of a document being saved.
struct Header {
    qint64 state = 0;
    QString gsbh, dh, rq, gys, drgsbh, jbr, bzh, czy;
};

QList<DocLine> StoredLines(Database& db, const Kind& kind, const QString& dh)
{
    // The extra columns keep the same positions for every kind: a transfer adds its receiving
    // branch, a sales return its card and points, and the other kinds blanks and 0.
    const QString extra = kind.code == kTransfer.code      ? QStringLiteral("drgsbh, '', 0")
                          : kind.code == kSalesReturn.code ? QStringLiteral("'', ifnull(cardbh, ''), jf")
                                                           : QStringLiteral("'', '', 0");
    QList<DocLine> lines;
    for (const QVariantList& r :
         db.rows(QStringLiteral("SELECT id, bh, gsbh, sl, cbj, %1 FROM %2 WHERE dh = ?1 ORDER BY id").arg(extra, kind.table),
                 {dh})) {
        DocLine l;
        l.id = r.at(0).toLongLong();
        l.bh = r.at(1).toString();
        l.gsbh = r.at(2).toString();
        l.sl = StoredMoney(r.at(3));
        l.cbj = StoredMoney(r.at(4));
        l.drgsbh = r.at(5).toString();
        // Trimmed, so a card number of blanks counts as no card.
        l.cardbh = r.at(6).toString().trimmed();
        l.jf = StoredMoney(r.at(7));
        lines << l;
    }
    return lines;
}

// Points a sales return takes back from a card (negative: gives them back when undone). Never
// below 0: a card that spent the points refuses the return.
void TakePoints(Database& db, const QString& card, Money points)
{
    // Zero points touch no card, so a line without points needs no s_card row.
    if (points.isZero()) return;
    const auto rows = db.rows(QStringLiteral("SELECT jf FROM s_card WHERE bh = ?1"), {card});
    if (rows.isEmpty()) Refuse("no such card");
    // Example: a card holding 50 keeps 30 after a return taking 20, and a card holding 10 refuses
    // it. Undoing passes −20, which raises 50 to 70.
    const Money left = StoredMoney(rows.first().at(0)) - points;
    if (left.isNegative()) Refuse("积分不足");
    db.run(QStringLiteral("UPDATE s_card SET jf = ?1 WHERE bh = ?2"), {Stored(left), card});
}

// Reverses what a stored document did to the balances (and a sales return to the card's points).
void Reverse(Database& db, StockPosting& posting, const Kind& kind, const QList<DocLine>& lines)
{
    // Each case undoes the matching case of PostLine. A purchase takes its goods back out at their
    // cost, and a purchase return puts its quantity back. A transfer removes the goods from the
    // receiving branch and returns them to the sender. A stocktake subtracts the difference it
    // stored, and a sales return removes the returned goods and gives the points back.
    for (const DocLine& l : lines) {
        switch (kind.code) {
        case 1: posting.unreceive(l.bh, l.gsbh, l.sl, l.cbj); break;
        case 2: posting.move(l.bh, l.gsbh, l.sl); break;
        case 3:
            posting.unreceive(l.bh, l.drgsbh, l.sl, l.cbj);
            posting.move(l.bh, l.gsbh, l.sl);
            break;
        case 4: posting.move(l.bh, l.gsbh, -l.sl); break;
        case 5:
            posting.move(l.bh, l.gsbh, -l.sl);
            if (!l.cardbh.isEmpty()) TakePoints(db, l.cardbh, -l.jf);
            break;
        }
    }
}

// A work row as the window left it.
struct WorkLine {
    qint64 id = 0;
    QString bh, xsdh, cardbh, mxbzh;
    Money dj, sl, pdsl, jf, xsje;
};

// Quantities and prices are numbers of whole cents (hundredths) within the typed bound.
Money Checked(const QVariant& v)
{
    // Refuses a value with a fraction of a cent, such as 1.005, and any value whose size exceeds
    // kMaxTypedAmount.
    const Money m = StoredMoney(v);
    if (!m.isWholeCents() || m.abs() > common::kMaxTypedAmount) Refuse("金额必须精确到分");
    return m;
}

QList<WorkLine> WorkLines(Database& db, const Kind& kind, const QString& czy)
{
    QList<WorkLine> lines;
    // Reads the rows of this operator whose flag is the kind's code; bh, xsdh and cardbh come
    // trimmed, with NULL read as empty.
    for (const QVariantList& r :
         db.rows(QStringLiteral("SELECT id, trim(ifnull(bh, '')), dj, sl, pdsl, jf, trim(ifnull(xsdh, '')), "
                                "trim(ifnull(cardbh, '')), mxbzh, xsje FROM t_jxc_tmp WHERE czy = ?1 AND flag = ?2 "
                                "ORDER BY id"),
                 {czy, kind.code})) {
        WorkLine l;
        l.id = r.at(0).toLongLong();
        l.bh = r.at(1).toString();
        l.dj = Checked(r.at(2));
        l.sl = Checked(r.at(3));
        l.pdsl = Checked(r.at(4));
        l.jf = Checked(r.at(5));
        l.xsdh = r.at(6).toString();
        l.cardbh = r.at(7).toString();
        l.mxbzh = r.at(8).toString();
        l.xsje = Checked(r.at(9));
        if (l.bh.isEmpty()) Refuse("物品编号不能为空！");
        if (db.scalar(QStringLiteral("SELECT count(*) FROM s_goods WHERE bh = ?1"), {l.bh}).toLongLong() == 0)
            Refuse("没有定义此种商品！");
        if (l.dj.isNegative() || l.jf.isNegative() || l.xsje.isNegative()) Refuse("负数金额");
        // A stocktake line needs a counted pdsl of 0 or more, and its sl is not checked; every
        // other kind needs sl above 0.
        if (kind.code == kStocktake.code) {
            if (l.pdsl.isNegative()) Refuse("盘点数量不能小于0");
        } else if (l.sl <= Money()) {
            Refuse("数量必须大于0");
        }
        lines << l;
    }
    if (lines.isEmpty()) Refuse("单据没有分录");
    return lines;
}

// The next number of a kind for a branch and day: prefix, branch, yyyyMMdd and a sequence of at
// least four digits. One probe of the number index for the day's last number.
QString NextNumber(Database& db, const Kind& kind, const QString& gsbh, const QDate& day)
{
    // P is the kind prefix, the branch and yyyyMMdd. dh >= P and dh < P + ':' catches every number
    // starting with P, since ':' follows '9'. The ltrim test keeps only those whose rest is all
    // digits, and ?3 is where that rest starts in SQL's 1-based substr.
    const QString prefix = kind.prefix + gsbh + day.toString(QStringLiteral("yyyyMMdd"));
    const QVariant last =
        db.scalar(QStringLiteral("SELECT dh FROM %1 WHERE dh >= ?1 AND dh < ?2 AND ltrim(substr(dh, ?3), '0123456789') = '' "
                                 "ORDER BY length(dh) DESC, dh DESC LIMIT 1")
                      .arg(kind.table),
                  {prefix, prefix + QLatin1Char(':'), prefix.size() + 1});
    // Longer numbers sort first, so P10000 beats P9999. With P0042 last the answer is P0043; with
    // none it is P0001; past 9999 the number simply gains a digit.
    const qint64 next = last.isNull() || !last.isValid() ? 1 : last.toString().mid(prefix.size()).toLongLong() + 1;
    return prefix + QStringLiteral("%1").arg(next, 4, 10, QLatin1Char('0'));
}

bool HoldsRight(Database& db, const QString& czy, const QString& right)
{
    // admin holds every right without a row in s_czy_qx.
    return czy == QLatin1String("admin") ||
           db.scalar(QStringLiteral("SELECT count(*) FROM s_czy_qx WHERE bh = ?1 AND mch = ?2"), {czy, right})
                   .toLongLong() > 0;
}

struct StoredHeader {
    QString gsbh, rq;
    qint64 printed = 0;
};

std::optional<StoredHeader> ReadStoredHeader(Database& db, const Kind& kind, const QString& dh)
{
    // printed is the largest flag among the lines, so one printed line marks the whole document
    // printed.
    const auto rows =
        db.rows(QStringLiteral("SELECT gsbh, rq, max(flag) FROM %1 WHERE dh = ?1 GROUP BY gsbh, rq").arg(kind.table), {dh});
    if (rows.isEmpty()) return std::nullopt;
    return StoredHeader{rows.first().at(0).toString(), rows.first().at(1).toString(), rows.first().at(2).toLongLong()};
}

// A printed document changes only by admin or a holder of the kind's right.
void CheckMayChange(Database& db, const Kind& kind, const StoredHeader& h, const QString& czy)
{
    if (h.printed != 0 && !HoldsRight(db, czy, kind.printedRight)) Refuse("你无权修改打印过单据！");
}

void InsertLine(Database& db, const Kind& kind, const Header& h, qint64 printed, const WorkLine& l, Money sl, Money je,
                Money cbj, Money kcsl)
{
    // ?1 to ?13 are shared by all kinds, and each kind appends its own from ?14. zhd receives the
    // operator, and flag receives the printed state carried over from the stored document (0 for a
    // new one).
    const QVariantList common{h.dh, l.id, h.rq, h.gsbh, h.bzh, h.czy, printed, l.bh, Stored(l.dj), Stored(sl),
                              Stored(je), Stored(cbj), l.mxbzh};
    const QString head = QStringLiteral("dh, id, rq, gsbh, bzh, zhd, flag, bh, dj, sl, je, cbj, mxbzh");
    const QString marks = QStringLiteral("?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13");
    switch (kind.code) {
    case 1:
    case 2:
        db.run(QStringLiteral("INSERT INTO %1 (%2, gys, jbr) VALUES (%3, ?14, ?15)").arg(kind.table, head, marks),
               common + QVariantList{h.gys, h.jbr});
        break;
    case 3:
        db.run(QStringLiteral("INSERT INTO %1 (%2, drgsbh, jbr) VALUES (%3, ?14, ?15)").arg(kind.table, head, marks),
               common + QVariantList{h.drgsbh, h.jbr});
        break;
    case 4:
        db.run(QStringLiteral("INSERT INTO %1 (%2, pdsl, kcsl) VALUES (%3, ?14, ?15)").arg(kind.table, head, marks),
               common + QVariantList{Stored(l.pdsl), Stored(kcsl)});
        break;
    case 5:
        db.run(QStringLiteral("INSERT INTO %1 (%2, jbr, xsdh, xsje, cardbh, jf) VALUES (%3, ?14, ?15, ?16, ?17, ?18)")
                   .arg(kind.table, head, marks),
               common + QVariantList{h.jbr, l.xsdh, Stored(l.xsje), l.cardbh, Stored(l.jf)});
        break;
    }
}

// Applies one work line to the balances and stores it.
void PostLine(Database& db, StockPosting& posting, const Kind& kind, const Header& h, qint64 printed, WorkLine l)
{
    // l is a copy so that a sales return can fill in the card from its sale. kcsl stays at Money's
    // default except for a stocktake.
    Money sl = l.sl, cbj, kcsl;
    switch (kind.code) {
    case 1:
        cbj = l.dj;
        posting.receive(l.bh, h.gsbh, sl, cbj);
        break;
    case 2: cbj = posting.move(l.bh, h.gsbh, -sl); break;
    case 3:
        // The goods arrive at the cost they left with.
        cbj = posting.move(l.bh, h.gsbh, -sl);
        posting.receive(l.bh, h.drgsbh, sl, cbj);
        break;
    case 4: {
        // The book quantity is the balance now, at posting, not when the sheet was opened.
        const Balance b = posting.read(l.bh, h.gsbh);
        kcsl = b.sl;
        // Example: 8 on the books and 5 counted store sl = −3 and move the balance to 5; je
        // becomes −3 times the line's dj.
        sl = l.pdsl - kcsl;
        cbj = posting.move(l.bh, h.gsbh, sl);
        break;
    }
    case 5:
        if (!l.xsdh.isEmpty()) {
            // A return that names a sale must find that sale. The sale's card is used only when
            // the line names none.
            const auto sale = db.rows(QStringLiteral("SELECT ifnull(cardbh, '') FROM t_sale_hz WHERE dh = ?1"), {l.xsdh});
            if (sale.isEmpty()) Refuse("没有此销售单");
            if (l.cardbh.isEmpty()) l.cardbh = sale.first().at(0).toString().trimmed();
        }
        if (!l.jf.isZero() && l.cardbh.isEmpty()) Refuse("冲减积分需要会员卡号");
        cbj = posting.move(l.bh, h.gsbh, sl);
        if (!l.cardbh.isEmpty()) TakePoints(db, l.cardbh, l.jf);
        break;
    }
    InsertLine(db, kind, h, printed, l, sl, (sl * l.dj).rounded(2), cbj, kcsl);
    // The used = 0 test skips goods already marked.
    db.run(QStringLiteral("UPDATE s_goods SET used = 1 WHERE bh = ?1 AND used = 0"), {l.bh});
}

// The arguments shift with the kind: state, branch and number come first, then the receiving
// branch for a transfer and the date. Next come the supplier for a purchase or purchase return,
// jbr for every kind but a stocktake, then bzh (not trimmed) and the operator. A transfer reads 0
// state, 1 gsbh, 2 dh, 3 drgsbh, 4 rq, 5 jbr, 6 bzh, 7 czy; a stocktake reads 3 rq, 4 bzh, 5 czy.
Header ReadHeader(const ExecCall& call, const Kind& kind)
{
    Header h;
    h.state = IntArg(call, 0);
    h.gsbh = Arg(call, 1).trimmed();
    h.dh = Arg(call, 2).trimmed();
    int i = 3;
    if (kind.code == kTransfer.code) h.drgsbh = Arg(call, i++).trimmed();
    h.rq = Arg(call, i++).trimmed();
    if (kind.code == kPurchase.code || kind.code == kPurchaseReturn.code) h.gys = Arg(call, i++).trimmed();
    if (kind.code != kStocktake.code) h.jbr = Arg(call, i++).trimmed();
    h.bzh = Arg(call, i++);
    h.czy = Arg(call, i).trimmed();
    if (h.state != 1 && h.state != 2) Refuse("state 1 or 2 expected");
    if (h.czy.isEmpty()) Refuse("operator expected");
    const auto day = common::ParseDateText(h.rq);
    // The size test keeps rq at exactly ten characters, which Save's comparison of left(7) relies
    // on.
    if (!day || h.rq.size() != 10) Refuse("date yyyy-mm-dd expected");
    return h;
}

// State 1 makes a new document, and state 2 rewrites a stored one under its own number.
QString Save(Database& db, const ExecCall& call, const Kind& kind)
{
    Header h = ReadHeader(call, kind);
    if ((kind.code == kPurchase.code || kind.code == kPurchaseReturn.code) &&
        (h.gys.isEmpty() ||
         db.scalar(QStringLiteral("SELECT count(*) FROM s_jxc_gys WHERE bh = ?1"), {h.gys}).toLongLong() == 0))
        Refuse("供货商不能为空！");
    if (kind.code == kTransfer.code &&
        (h.drgsbh.isEmpty() || h.drgsbh == h.gsbh ||
         db.scalar(QStringLiteral("SELECT count(*) FROM s_gs WHERE bh = ?1"), {h.drgsbh}).toLongLong() == 0))
        Refuse("调入分支机构不能为空！");

    StockPosting posting(db);
    qint64 printed = 0;
    if (h.state == 1) {
        if (h.gsbh.isEmpty()) Refuse("branch expected");
        // A new document belongs to the operator's own branch (admin may name any).
        const QString own = db.scalar(QStringLiteral("SELECT ifnull(gsbh, '') FROM s_czy WHERE bh = ?1"), {h.czy}).toString();
        // An operator whose s_czy branch reads as empty may name any branch.
        if (h.czy != QLatin1String("admin") && !own.isEmpty() && own != h.gsbh) Refuse("not the operator's branch");
        h.dh = NextNumber(db, kind, h.gsbh, *common::ParseDateText(h.rq));
    } else {
        // The stored lines are reversed and deleted before the new ones post, so a rewrite
        // replaces the whole document. checkNotBelowZero compares with the balances as they were
        // before this reversal.
        const auto stored = ReadStoredHeader(db, kind, h.dh);
        if (!stored) Refuse("no such document");
        CheckMayChange(db, kind, *stored, h.czy);
        // Compares yyyy-MM, so the day may move within its month.
        if (stored->rq.left(7) != h.rq.left(7)) Refuse("不能修改日期的月份");
        if (!h.gsbh.isEmpty() && h.gsbh != stored->gsbh) Refuse("document of another branch");
        // An empty branch in the call takes the stored one.
        h.gsbh = stored->gsbh;
        printed = stored->printed;
        Reverse(db, posting, kind, StoredLines(db, kind, h.dh));
        db.run(QStringLiteral("DELETE FROM %1 WHERE dh = ?1").arg(kind.table), {h.dh});
    }
    // Checked again because, for a rewrite, gsbh may only now be known from the stored header.
    if (kind.code == kTransfer.code && h.drgsbh == h.gsbh) Refuse("调入分支机构不能为空！");
    for (const WorkLine& l : WorkLines(db, kind, h.czy)) PostLine(db, posting, kind, h, printed, l);
    // Runs after all lines, so a balance may dip below zero midway, for example while a rewrite's
    // old lines are reversed. It passes as long as it ends no lower than before or not negative.
    posting.checkNotBelowZero();
    // The work rows are deleted only once everything has passed; a refusal throws before this line
    // and leaves them.
    db.run(QStringLiteral("DELETE FROM t_jxc_tmp WHERE czy = ?1 AND flag = ?2"), {h.czy, kind.code});
    return h.dh;
}

// Replaces the operator's work rows of this kind with a stored document's lines, taking name and
// unit from s_goods, and answers those rows. Because of the left join, a line whose goods are gone
// still comes, without them. A number with no lines leaves the work table empty, without refusal.
QCborMap LoadLines(Database& db, const ExecCall& call, const Kind& kind)
{
    const QString dh = Arg(call, 0).trimmed();
    const QString czy = Arg(call, 1).trimmed();
    if (czy.isEmpty()) throw DbError(QStringLiteral("操作员不能为空"));
    db.run(QStringLiteral("DELETE FROM t_jxc_tmp WHERE czy = ?1 AND flag = ?2"), {czy, kind.code});
    // These fill pdsl, kcsl, xsdh, xsje, jf and cardbh in that order.
    const QString extra = kind.code == kStocktake.code      ? QStringLiteral("d.pdsl, d.kcsl, '', 0, 0, ''")
                          : kind.code == kSalesReturn.code ? QStringLiteral("0, 0, d.xsdh, d.xsje, d.jf, d.cardbh")
                                                           : QStringLiteral("0, 0, '', 0, 0, ''");
    db.run(QStringLiteral("INSERT INTO t_jxc_tmp (czy, flag, id, bh, mch, dw, dj, sl, je, cbj, mxbzh, pdsl, kcsl, xsdh, "
                          "xsje, jf, cardbh) SELECT ?1, ?2, d.id, d.bh, g.mch, g.dw, d.dj, d.sl, d.je, d.cbj, d.mxbzh, %1 "
                          "FROM %2 d LEFT JOIN s_goods g ON g.bh = d.bh WHERE d.dh = ?3")
               .arg(extra, kind.table),
           {czy, kind.code, dh});
    // czy is inlined through QuoteSql, and the kind code as a plain integer.
    return db.query(QStringLiteral("SELECT * FROM t_jxc_tmp WHERE czy = %1 AND flag = %2 ORDER BY id")
                        .arg(common::QuoteSql(czy))
                        .arg(kind.code));
}

}  // namespace

QString p_jxc_save_cgd(Database& db, const ExecCall& call)
{
    return Save(db, call, kPurchase);
}
QString p_jxc_save_cgthd(Database& db, const ExecCall& call)
{
    return Save(db, call, kPurchaseReturn);
}
QString p_jxc_save_xsthd(Database& db, const ExecCall& call)
{
    return Save(db, call, kSalesReturn);
}
QString p_jxc_save_dbd(Database& db, const ExecCall& call)
{
    return Save(db, call, kTransfer);
}
QString p_jxc_save_pdd(Database& db, const ExecCall& call)
{
    return Save(db, call, kStocktake);
}

// Rights in StockWindowRights are looked up at code − 1, so that list follows the kind codes 1 to
// 5. The below-zero check follows the delete and compares with the balances from before the
// reversal.
QString p_jxc_del(Database& db, const ExecCall& call)
{
    const Kind& kind = KindOf(IntArg(call, 0));
    const QString dh = Arg(call, 1).trimmed();
    const QString czy = Arg(call, 2).trimmed();
    if (czy.isEmpty()) Refuse("operator expected");
    if (!HoldsRight(db, czy, StockWindowRights().at(kind.code - 1))) Refuse("no right to the document's window");
    const auto stored = ReadStoredHeader(db, kind, dh);
    if (!stored) Refuse("no such document");
    CheckMayChange(db, kind, *stored, czy);
    StockPosting posting(db);
    Reverse(db, posting, kind, StoredLines(db, kind, dh));
    db.run(QStringLiteral("DELETE FROM %1 WHERE dh = ?1").arg(kind.table), {dh});
    posting.checkNotBelowZero();
    return dh;
}

QCborMap p_jxc_sub_cgd(Database& db, const ExecCall& call)
{
    return LoadLines(db, call, kPurchase);
}
QCborMap p_jxc_sub_cgthd(Database& db, const ExecCall& call)
{
    return LoadLines(db, call, kPurchaseReturn);
}
QCborMap p_jxc_sub_xsthd(Database& db, const ExecCall& call)
{
    return LoadLines(db, call, kSalesReturn);
}
QCborMap p_jxc_sub_dbd(Database& db, const ExecCall& call)
{
    return LoadLines(db, call, kTransfer);
}
QCborMap p_jxc_sub_pdd(Database& db, const ExecCall& call)
{
    return LoadLines(db, call, kStocktake);
}

// Only goods whose s_goods flag is 1 are tracked; others answer nullopt and change no balance. No
// StockPosting check runs here, so a sale may take a balance below zero. The answer is the
// balance's cost.
std::optional<Money> TakeSoldStock(Database& db, const QString& bh, const QString& gsbh, Money quantity)
{
    if (db.scalar(QStringLiteral("SELECT count(*) FROM s_goods WHERE bh = ?1 AND flag = 1"), {bh}).toLongLong() == 0)
        return std::nullopt;
    Balance b = ReadBalance(db, bh, gsbh);
    b.sl -= quantity;
    WriteBalance(db, bh, gsbh, b);
    return b.dj;
}

}  // namespace server
