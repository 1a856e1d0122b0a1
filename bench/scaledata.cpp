/*
 * Fills an existing template database with a repeatable chain-store data set by binding rows
 * straight into SQLite prepared statements. Generate opens the file and registers the server's SQL
 * functions. It then inserts branches, cashiers, card types and goods, then one member and one
 * card per member number, then recharges, then sales lines with their documents. Every row is
 * drawn from one fixed-seed generator inside transactions that Batch commits and reopens. The name
 * tables turn a member number into a name and a matching letter mnemonic, so a benchmark can
 * rebuild any member's search keys from the number alone.
 */
#include "bench/scaledata.h"

#include "server/sql/compat.h"

#include <sqlite3.h>

#include <QDate>

#include <random>
#include <stdexcept>

namespace scaledata {
namespace {

const char* const kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周", "徐", "孙", "马", "朱", "胡", "郭"};
// Entry i holds the letter for kSurnames[i], so both tables must keep the same order and a length
// of 16, because MemberName and MemberMnemonic index them with n % 16.
const char* const kSurnameLetters[] = {"W", "L", "Z", "L", "C", "Y", "H", "Z", "W", "Z", "X", "S", "M", "Z", "H", "G"};
const char* const kGiven[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳", "杰", "娟", "涛", "明",
                              "超", "秀", "霞", "平", "刚", "桂", "英", "华", "玉", "兰", "文", "辉", "鹏", "飞"};
// Paired by position with kGiven; both hold 30 entries because the given-name indexes are taken
// modulo 30.
const char* const kGivenLetters[] = {"W", "F", "N", "M", "J", "L", "Q", "L", "J", "Y", "Y", "Y", "J", "J", "T", "M",
                                     "C", "X", "X", "P", "G", "G", "Y", "H", "Y", "L", "W", "H", "P", "F"};
// Twelve months and 30 days, indexed by pick(12) and pick(30) when a member's lunar birthday and
// anniversary fields are filled.
const char* const kLunarMonths[] = {"正月", "二月", "三月", "四月", "五月", "六月", "七月", "八月", "九月", "十月", "冬月", "腊月"};
const char* const kLunarDays[] = {"初一", "初二", "初三", "初四", "初五", "初六", "初七", "初八", "初九", "初十",
                                  "十一", "十二", "十三", "十四", "十五", "十六", "十七", "十八", "十九", "二十",
                                  "廿一", "廿二", "廿三", "廿四", "廿五", "廿六", "廿七", "廿八", "廿九", "三十"};

// Owns the connection: the destructor closes it on every exit from Generate, including when a step
// throws.
struct Db {
    sqlite3* db = nullptr;
    ~Db() { sqlite3_close_v2(db); }
    void exec(const char* sql)
    {
        char* message = nullptr;
        // The message from sqlite3_exec is preferred, with the connection's last error as a
        // fallback, and it is freed before the throw because the std::string already holds a copy.
        if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            const std::string m = message ? message : sqlite3_errmsg(db);
            sqlite3_free(message);
            throw std::runtime_error(m);
        }
    }
};

// One prepared insert, bound by position.
class Insert {
public:
    Insert(sqlite3* db, const char* sql) : m_db(db)
    {
        // Throws on a statement that does not prepare, so a schema lacking a table or column stops
        // generation before any row of that block is written.
        if (sqlite3_prepare_v2(db, sql, -1, &m_st, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
    }
    ~Insert() { sqlite3_finalize(m_st); }
    Insert& text(int i, const QByteArray& v)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which the QString overload needs because
        // it passes a temporary QByteArray that is gone once the call returns.
        sqlite3_bind_text(m_st, i, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Insert& text(int i, const QString& v) { return text(i, v.toUtf8()); }
    Insert& integer(int i, qint64 v)
    {
        sqlite3_bind_int64(m_st, i, v);
        return *this;
    }
    // An amount in cents, stored as the number of yuan.
    Insert& cents(int i, qint64 v)
    {
        // Whole amounts bind as integers and others as doubles: 300 cents binds 3, while 250 cents
        // binds 2.5.
        if (v % 100 == 0) sqlite3_bind_int64(m_st, i, v / 100);
        else sqlite3_bind_double(m_st, i, double(v) / 100.0);
        return *this;
    }
    void step()
    {
        if (sqlite3_step(m_st) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(m_db));
        // Reset lets the statement run again, and clearing the bindings makes every parameter NULL
        // for the next row, so a column skipped on one row (the anniversary fields, or the member
        // fields of a cash sale) is stored as NULL instead of keeping the previous row's value.
        sqlite3_reset(m_st);
        sqlite3_clear_bindings(m_st);
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_st = nullptr;
};

QString Branch(int b)
{
    // Turns a zero-based branch index into a three-digit code: 0 gives "001" and 9 gives "010".
    return QStringLiteral("%1").arg(b + 1, 3, 10, QLatin1Char('0'));
}

// Commits every `every` rows so no transaction grows without bound.
struct Batch {
    Db& db;
    qint64 every;
    qint64 n = 0;
    void row()
    {
        // With every = 200000, it commits at rows 200000, 400000 and so on, and at once opens the
        // next transaction; rows after the last multiple are committed by Generate's final COMMIT.
        if (++n % every == 0) {
            db.exec("COMMIT");
            db.exec("BEGIN");
        }
    }
};

}  // namespace

Sizes Scaled(double scale)
{
    Sizes s;
    // Each count is multiplied by scale and truncated, but never goes below 1: at scale 0.0001 the
    // default 1,000,000 members become 100.
    const auto scaled = [&](qint64 v) { return std::max<qint64>(1, qint64(double(v) * scale)); };
    s.members = scaled(s.members);
    // Goods keep at least 50, so the sale lines draw from at least 50 items.
    s.goods = int(std::max<qint64>(50, scaled(s.goods)));
    s.documents = scaled(s.documents);
    s.recharges = scaled(s.recharges);
    return s;
}

QString CardNumber(qint64 n)
{
    // The width of 8 pads with zeros but does not cut longer numbers: 42 gives "C00000042".
    return QStringLiteral("C%1").arg(n, 8, 10, QLatin1Char('0'));
}

QString MemberNumber(qint64 n)
{
    return QStringLiteral("H%1").arg(n, 8, 10, QLatin1Char('0'));
}

QString Phone(qint64 n)
{
    return QStringLiteral("138%1").arg(n, 8, 10, QLatin1Char('0'));
}

// Name letters (from the member number, so a search can be aimed) and the number's digits.
QString MemberMnemonic(qint64 n)
{
    // The three indexes are successive digits of n in mixed base 16, 30, 30, so the letter triple
    // repeats every 14400 numbers and the appended number keeps each mnemonic distinct: n = 500
    // gives indexes 4, 1, 1 and "CFF500".
    const int s = int(n % 16), g1 = int((n / 16) % 30), g2 = int((n / 480) % 30);
    return QString::fromLatin1(kSurnameLetters[s]) + QString::fromLatin1(kGivenLetters[g1]) +
           QString::fromLatin1(kGivenLetters[g2]) + QString::number(n);
}

static QString MemberName(qint64 n)
{
    // Uses the same three indexes as MemberMnemonic, so each letter of a mnemonic lines up by
    // position with a character of the name.
    const int s = int(n % 16), g1 = int((n / 16) % 30), g2 = int((n / 480) % 30);
    return QString::fromUtf8(kSurnames[s]) + QString::fromUtf8(kGiven[g1]) + QString::fromUtf8(kGiven[g2]);
}

bool Generate(const QString& path, const Sizes& sizes, const QString& todayText, QString* error)
{
    try {
        Db d;
        // Opened read-write without the create flag, so the file must already exist with the
        // schema in it.
        if (sqlite3_open_v2(path.toUtf8().constData(), &d.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open the database");
        // The schema's triggers call the server's functions (cents checks, search grams).
        QString why;
        if (!sqlcompat::RegisterCompat(d.db, &why)) throw std::runtime_error(why.toStdString());
        // Journaling and syncing are off and the page cache is enlarged for load speed, so a crash
        // mid-run can leave the file unusable; with foreign key checks off, the order of inserts
        // (sale lines before their document) is not checked.
        d.exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-300000; PRAGMA foreign_keys=OFF;");
        // The fixed seed makes the output repeat for the same sizes and today, and every pick
        // below draws from this one stream, so adding, removing or reordering a draw changes all
        // data generated after it.
        std::mt19937_64 rng(20261213);
        // Returns a value in [0, n) by modulo; n must be at least 1.
        const auto pick = [&](qint64 n) { return qint64(rng() % quint64(n)); };
        const QDate today = QDate::fromString(todayText, Qt::ISODate);

        d.exec("BEGIN");
        Batch batch{d, 200000};
        {
            // INSERT OR IGNORE lets the run go on when the template already holds these branch,
            // cashier and type rows; goods use a plain INSERT and fail on a duplicate.
            Insert gs(d.db, "INSERT OR IGNORE INTO s_gs (bh, mch) VALUES (?1, ?2)");
            for (int b = 0; b < sizes.branches; ++b) gs.text(1, Branch(b)).text(2, QStringLiteral("门店%1").arg(b + 1)).step();
            // ?1 fills both bh and zjm, so each cashier's code is also its mnemonic: branch 0 gets
            // "sy1".
            Insert op(d.db, "INSERT OR IGNORE INTO s_czy (bh, mch, zjm, gsbh, flag, mm) VALUES (?1, ?2, ?1, ?3, 0, '')");
            for (int b = 0; b < sizes.branches; ++b)
                op.text(1, QStringLiteral("sy%1").arg(b + 1)).text(2, QStringLiteral("收银%1").arg(b + 1)).text(3, Branch(b)).step();
            d.exec("INSERT OR IGNORE INTO s_card_type (mch, zhl, jf, jfje) VALUES ('普通卡', 1, 0, 10), ('银卡', 0.95, 1000, 10), "
                   "('金卡', 0.9, 5000, 10);"
                   "INSERT OR IGNORE INTO s_goods_type (bh, mch) VALUES ('01', '商品'), ('02', '服务');");
            Insert g(d.db, "INSERT INTO s_goods (bh, mch, lbbh, dw, dj, zjm, tm) VALUES (?1, ?2, ?3, '件', ?4, ?5, ?6)");
            // Goods i gets a price of 100 * (1 + i % 200) cents, from 1 to 200 yuan, and every
            // third item goes to type "02".
            for (int i = 1; i <= sizes.goods; ++i)
                g.text(1, QStringLiteral("G%1").arg(i, 5, 10, QLatin1Char('0')))
                    .text(2, QStringLiteral("商品%1").arg(i))
                    .text(3, i % 3 ? QStringLiteral("01") : QStringLiteral("02"))
                    .cents(4, 100 * (1 + i % 200))
                    .text(5, QStringLiteral("SP%1").arg(i))
                    .text(6, QStringLiteral("69%1").arg(i, 11, 10, QLatin1Char('0')))
                    .step();
        }
        {
            Insert m(d.db,
                     "INSERT INTO s_hy_ren (bh, mch, zjm, sex, birth, birthflag, birthm, birthd, jnrq, jnrqflag, jnrqm, "
                     "jnrqd, zhj, zhjvalue, sjtel, address, gsbh, rq) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
                     "?12, '身份证', ?13, ?14, ?15, ?16, ?17)");
            Insert c(d.db,
                     "INSERT INTO s_card (bh, xxbh, mch, type, state, ye, gsbh, rq, cardzjm, hyzjm, xsy) VALUES (?1, ?2, "
                     "?3, ?4, '启用', 0, ?5, ?6, ?7, ?8, ?9)");
            const QDate born(1950, 1, 1);
            for (qint64 n = 1; n <= sizes.members; ++n) {
                const QString bh = MemberNumber(n), name = MemberName(n), zjm = MemberMnemonic(n);
                const QDate birth = born.addDays(pick(365 * 55));
                const bool lunar = pick(10) == 0;
                const bool anniversary = pick(4) == 0;
                const int branch = int(pick(sizes.branches));
                // Join dates run back from today by up to days + 364 days, so some members joined
                // before the first sale day.
                const QString joined = today.addDays(-pick(sizes.days + 365)).toString(Qt::ISODate);
                // The lunar month and day are drawn and bound whether or not the lunar flag is
                // set.
                m.text(1, bh)
                    .text(2, name)
                    .text(3, zjm)
                    .text(4, n % 2 ? QStringLiteral("男") : QStringLiteral("女"))
                    .text(5, birth.toString(Qt::ISODate))
                    .integer(6, lunar ? 1 : 0)
                    .text(7, QString::fromUtf8(kLunarMonths[pick(12)]))
                    .text(8, QString::fromUtf8(kLunarDays[pick(30)]));
                // Only about one member in four gets an anniversary; otherwise only its flag is
                // bound, and columns 9, 11 and 12 stay NULL.
                if (anniversary) {
                    m.text(9, birth.addYears(25 + int(pick(10))).toString(Qt::ISODate))
                        .integer(10, lunar ? 1 : 0)
                        .text(11, QString::fromUtf8(kLunarMonths[pick(12)]))
                        .text(12, QString::fromUtf8(kLunarDays[pick(30)]));
                } else {
                    m.integer(10, 0);
                }
                m.text(13, QStringLiteral("1101%1%2").arg(birth.toString(QStringLiteral("yyyyMMdd"))).arg(n, 6, 10, QLatin1Char('0')))
                    .text(14, Phone(n))
                    .text(15, QStringLiteral("某市某路%1号").arg(n % 999 + 1))
                    .text(16, Branch(branch))
                    .text(17, joined)
                    .step();
                // The card shares the member's branch, join date and cashier, and its mnemonic is
                // the member's with a "K" prefix, the same form the recharges and sales store.
                c.text(1, CardNumber(n))
                    .text(2, bh)
                    .text(3, name)
                    .text(4, n % 20 == 0 ? QStringLiteral("金卡") : n % 5 == 0 ? QStringLiteral("银卡") : QStringLiteral("普通卡"))
                    .text(5, Branch(branch))
                    .text(6, joined)
                    .text(7, QStringLiteral("K") + zjm)
                    .text(8, zjm)
                    .text(9, QStringLiteral("sy%1").arg(branch + 1))
                    .step();
                // Called twice because each member writes two rows, the member and the card.
                batch.row();
                batch.row();
            }
        }
        {
            Insert r(d.db,
                     "INSERT INTO t_chzh (bh, je, fkfsh, zhdje, bl, gsbh, czy, rq, xxbh, hyzjm, cardzjm) VALUES (?1, ?2, "
                     "'现金', ?2, 1, ?3, ?4, ?5, ?6, ?7, ?8)");
            for (qint64 i = 0; i < sizes.recharges; ++i) {
                // Members are picked uniformly with repeats, so some cards get several recharges
                // and some none.
                const qint64 n = 1 + pick(sizes.members);
                const int branch = int(pick(sizes.branches));
                // Spreads recharges evenly backward from yesterday: with 730 days and 2,000,000
                // recharges, i = 1,000,000 falls 366 days before today and the last one 730 days
                // before.
                const QDate day = today.addDays(-1 - (i * sizes.days) / sizes.recharges);
                const QString zjm = MemberMnemonic(n);
                r.text(1, CardNumber(n))
                    .cents(2, 100 * (50 + 50 * pick(20)))
                    .text(3, Branch(branch))
                    .text(4, QStringLiteral("sy%1").arg(branch + 1))
                    .text(5, day.toString(Qt::ISODate) + QStringLiteral(" 10:%1:00").arg(i % 60, 2, 10, QLatin1Char('0')))
                    .text(6, MemberNumber(n))
                    .text(7, zjm)
                    .text(8, QStringLiteral("K") + zjm)
                    .step();
                batch.row();
            }
        }
        {
            Insert h(d.db,
                     "INSERT INTO t_sale_hz (dh, czy, gsbh, cardbh, hybh, cardzjm, hyzjm, rq, xxrq, xj, ysje, ssje) VALUES "
                     "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?10, ?10)");
            Insert l(d.db,
                     "INSERT INTO t_sale_mx (dh, id, bh, mch, dj, zhl, sl, je, rq, flag, xsy, cardbh, hybh, gsbh) VALUES "
                     "(?1, ?2, ?3, ?4, ?5, 1, ?6, ?7, ?8, 0, ?9, ?10, ?11, ?12)");
            // Documents day by day, branch by branch, numbered from 1 within each.
            const qint64 perDay = sizes.documents / sizes.days, extra = sizes.documents % sizes.days;
            for (int dayIndex = 0; dayIndex < sizes.days; ++dayIndex) {
                // dayIndex 0 is `days` days before today and the last index is yesterday, so no
                // sale falls on today itself.
                const QDate day = today.addDays(dayIndex - sizes.days);
                const QString dayText = day.toString(Qt::ISODate);
                const QString dayDigits = day.toString(QStringLiteral("yyyyMMdd"));
                const qint64 count = perDay + (dayIndex < extra ? 1 : 0);
                for (qint64 k = 0; k < count; ++k) {
                    // Documents are dealt round-robin to branches and seq counts within a branch
                    // and day, so dh (branch code, date, four-digit seq) is unique: k = 23 with 10
                    // branches gives branch "004" and seq 3.
                    const int branch = int(k % sizes.branches);
                    const qint64 seq = k / sizes.branches + 1;
                    const QString dh = Branch(branch) + dayDigits + QStringLiteral("%1").arg(seq, 4, 10, QLatin1Char('0'));
                    // Hours spread from 9 to 20 across the day's documents, and the minutes are k
                    // % 60.
                    const QString when = dayText + QStringLiteral(" %1:%2:00").arg(9 + k * 12 / count, 2, 10, QLatin1Char('0')).arg(k % 60, 2, 10, QLatin1Char('0'));
                    // Seven in ten documents belong to a member; for a cash sale n stays 0 and is
                    // not used.
                    const bool member = pick(10) < 7;
                    const qint64 n = member ? 1 + pick(sizes.members) : 0;
                    const QString card = member ? CardNumber(n) : QString();
                    const QString cashier = QStringLiteral("sy%1").arg(branch + 1);
                    qint64 total = 0;
                    for (int id = 1; id <= 5; ++id) {
                        const qint64 g = 1 + pick(sizes.goods);
                        // Uses the same price formula as the goods insert, so each line's unit
                        // price matches its goods row.
                        const qint64 price = 100 * (1 + g % 200), qty = 1 + pick(3);
                        total += price * qty;
                        // Lines are written before their header because the total is known only
                        // after all five.
                        l.text(1, dh)
                            .integer(2, id)
                            .text(3, QStringLiteral("G%1").arg(g, 5, 10, QLatin1Char('0')))
                            .text(4, QStringLiteral("商品%1").arg(g))
                            .cents(5, price)
                            .integer(6, qty)
                            .cents(7, price * qty)
                            .text(8, when)
                            .text(9, cashier)
                            .text(10, card)
                            .text(11, member ? MemberNumber(n) : QString())
                            .text(12, Branch(branch))
                            .step();
                        batch.row();
                    }
                    // For a cash sale, columns 4 to 7 are left unbound and are stored as NULL.
                    h.text(1, dh).text(2, cashier).text(3, Branch(branch));
                    if (member) {
                        const QString zjm = MemberMnemonic(n);
                        h.text(4, card).text(5, MemberNumber(n)).text(6, QStringLiteral("K") + zjm).text(7, zjm);
                    }
                    // The one total fills xj, ysje and ssje through the repeated ?10.
                    h.text(8, dayText).text(9, when).cents(10, total).step();
                    batch.row();
                }
            }
        }
        d.exec("COMMIT");
        // Switches to WAL only after COMMIT, because the journal mode cannot change inside a
        // transaction; each statement was finalized at the end of its block.
        d.exec("PRAGMA journal_mode=WAL");
        return true;
    } catch (const std::exception& e) {
        // error may be null when the caller wants only the result.
        if (error) *error = QString::fromUtf8(e.what());
        return false;
    }
}

}  // namespace scaledata
