/*
 * Bridges the program's SQL to SQLite and PostgreSQL: it registers scalar functions and two
 * temporary catalogue views on a SQLite connection, rewrites statement text for the chosen
 * dialect, splits scripts into statements and reads a statement's outline. RegisterCompat must run
 * on each SQLite connection before any statement or schema object there calls getdate, len, the
 * vm_ functions or the sysobjects and syscolumns views; the views are TEMP, so each connection has
 * its own. TranslateSql, SplitStatements and the token reader all scan with quotedEnd, so
 * literals, quoted names and comments are stepped over the same way everywhere.
 * ScalarSubqueryColumns tokenizes a statement and walks its SELECT list to find columns taken from
 * plain one-column subqueries.
 */
#include "server/sql/compat.h"

#include <sqlite3.h>

#include <optional>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include "common/datetext.h"
#include "common/money.h"
#include "common/packagerules.h"
#include "common/searchgrams.h"

namespace sqlcompat {
namespace {

// A SQL NULL gives a null QString; the length comes from sqlite3_value_bytes, read after the text
// pointer, so the whole UTF-8 value is kept even with embedded zero bytes.
QString argText(sqlite3_value* v)
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return p ? QString::fromUtf8(p, sqlite3_value_bytes(v)) : QString();
}

// SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because the QByteArray is
// destroyed when this returns.
void resultText(sqlite3_context* ctx, const QString& s)
{
    const QByteArray b = s.toUtf8();
    sqlite3_result_text(ctx, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
}

// Reads the clock on every call, which is why it is registered as not deterministic in kFunctions.
void fnGetdate(sqlite3_context* ctx, int, sqlite3_value**)
{
    resultText(ctx, common::NowText());
}

// LEN ignores trailing blanks and counts characters.
void fnLen(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // NULL in gives NULL out, before any text conversion.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    QString s = argText(argv[0]);
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == QLatin1Char(' ')) --n;
    // Counts code points, not UTF-16 units, so a surrogate pair counts once; "ab  " gives 2.
    sqlite3_result_int64(ctx, QStringView(s).left(n).toUcs4().size());
}

// Shared by vm_left and vm_right; the count is clamped to 0..length, so a negative count gives an
// empty text and an oversized one the whole text. With "abcdef" and 2, left takes chars.mid(0, 2)
// = "ab" and right chars.mid(4) = "ef"; both work on code points.
void substringSide(sqlite3_context* ctx, sqlite3_value** argv, bool fromLeft)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    const QList<uint> chars = argText(argv[0]).toUcs4();
    const qint64 n = std::clamp<qint64>(sqlite3_value_int64(argv[1]), 0, chars.size());
    const QList<uint> part = fromLeft ? chars.mid(0, n) : chars.mid(chars.size() - n);
    resultText(ctx, QString::fromUcs4(reinterpret_cast<const char32_t*>(part.constData()), part.size()));
}

// TranslateSql rewrites a call left( to vm_left( on SQLite, which lands here.
void fnLeft(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    substringSide(ctx, argv, true);
}

void fnRight(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    substringSide(ctx, argv, false);
}

void fnGetgshrq(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // NULL, or a text BusinessDayStart cannot read, both give NULL.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    const QString start = BusinessDayStart(argText(argv[0]));
    if (start.isEmpty()) return sqlite3_result_null(ctx);
    resultText(ctx, start);
}

void fnXtype(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // A NULL type reads as an empty text, which parseType leaves as an empty base, so it gets the
    // final default code of CatalogueXtype.
    sqlite3_result_int(ctx, CatalogueXtype(argText(argv[0])));
}

void fnLength(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    sqlite3_result_int(ctx, CatalogueLength(argText(argv[0])));
}

// The package rules of the windows, for the views and triggers: a limited-count package
// (uses left, end date), a limited-time entitlement (end date) and its days left.
void fnCountUsable(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // The current time is read at each call, so the result can change between statements; the
    // entry in kFunctions is therefore not deterministic.
    const common::Money sl = common::Money::parseOrZero(argText(argv[0]));
    sqlite3_result_int(ctx, common::CountPackageUsable(sl, argText(argv[1]), QDateTime::currentDateTime()) ? 1 : 0);
}

void fnTimeUsable(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    sqlite3_result_int(ctx, common::TimePackageUsable(argText(argv[0]), QDateTime::currentDateTime()) ? 1 : 0);
}

void fnDaysLeft(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const auto days = common::DaysLeft(argText(argv[0]), QDateTime::currentDateTime());
    // An empty result from DaysLeft is returned as SQL NULL rather than 0.
    if (!days) return sqlite3_result_null(ctx);
    sqlite3_result_double(ctx, days->toDouble());
}

// 1 when a value may stand in a money column: NULL (the column's NOT NULL speaks for itself) or a
// number of whole cents within the stored bound; 0 for a text, a fraction of a cent or a value
// beyond the bound. The guards of db/095_ledger.sql refuse a row holding anything else.
void fnCents(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // Texts and blobs leave m empty, so the final test gives 0 for them.
    std::optional<common::Money> m;
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL: return sqlite3_result_int(ctx, 1);
    case SQLITE_INTEGER: m = common::Money::fromInteger(sqlite3_value_int64(argv[0])); break;
    case SQLITE_FLOAT: m = common::Money::fromDouble(sqlite3_value_double(argv[0])); break;
    default: break;
    }
    sqlite3_result_int(ctx, m && m->isWholeCents() && m->abs() <= common::kMaxStoredAmount ? 1 : 0);
}

// The search grams of the arguments (common/searchgrams.h) as a JSON array, for json_each in the
// triggers that keep t_search_card and t_search_member. NULL arguments give none.
void fnGrams(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    // NULL arguments are skipped, so grams come only from the non-NULL texts; registered with -1
    // arguments, it takes any count.
    QStringList texts;
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) != SQLITE_NULL) texts << argText(argv[i]);
    const QByteArray json =
        QJsonDocument(QJsonArray::fromStringList(common::SearchGrams(texts))).toJson(QJsonDocument::Compact);
    sqlite3_result_text(ctx, json.constData(), static_cast<int>(json.size()), SQLITE_TRANSIENT);
}

// One scalar function to register; args is passed straight to sqlite3_create_function_v2, where -1
// means any number of arguments.
struct Function {
    const char* name;
    int args;
    bool deterministic;
    void (*fn)(sqlite3_context*, int, sqlite3_value**);
};

// Functions that read the clock (getdate and the three package checks) are marked not
// deterministic so SQLite does not reuse a result within a statement or allow them where a
// deterministic function is required.
constexpr Function kFunctions[] = {
    {"getdate", 0, false, fnGetdate},
    {"len", 1, true, fnLen},
    {"vm_left", 2, true, fnLeft},
    {"vm_right", 2, true, fnRight},
    {"getgshrq", 1, true, fnGetgshrq},
    {"vm_xtype", 1, true, fnXtype},
    {"vm_length", 1, true, fnLength},
    {"vm_xc_usable", 2, false, fnCountUsable},
    {"vm_xs_usable", 1, false, fnTimeUsable},
    {"vm_xs_ysl", 1, false, fnDaysLeft},
    {"vm_cents", 1, true, fnCents},
    {"vm_grams", -1, true, fnGrams},
};

// The catalogue: an object's id is its row in the schema table, the same in both views.
constexpr const char kCatalogueViews[] = R"SQL(
CREATE TEMP VIEW IF NOT EXISTS sysobjects AS
  SELECT rowid AS id, name,
         CASE type WHEN 'table' THEN 'U' WHEN 'view' THEN 'V' WHEN 'trigger' THEN 'TR' ELSE 'IX' END AS xtype
  FROM main.sqlite_master
  WHERE name NOT LIKE 'sqlite\_%' ESCAPE '\';
CREATE TEMP VIEW IF NOT EXISTS syscolumns AS
  SELECT m.rowid AS id, p.name AS name, vm_xtype(p.type) AS xtype, vm_length(p.type) AS length,
         CASE WHEN p."notnull" = 1 OR p.pk > 0 THEN 0 ELSE 1 END AS isnullable, p.cid + 1 AS colid
  FROM main.sqlite_master AS m, pragma_table_info(m.name) AS p
  WHERE m.type IN ('table', 'view') AND m.name NOT LIKE 'sqlite\_%' ESCAPE '\';
)SQL";

// Base name and size arguments of a declared type: "decimal(18, 2)" → ("decimal", 18, 2).
struct DeclaredType {
    // Lower-cased type name without its arguments, e.g. "nvarchar" or "double precision".
    QString base;
    // -1 when the type has no size or its size is "max".
    int size = -1;
    int scale = -1;
};

// "nvarchar(max)" gives base "nvarchar" with size -1; a text the pattern refuses, such as
// "varchar(10) not null", becomes its whole lower-cased self as the base with no size, which the
// lists in CatalogueXtype will not match.
DeclaredType parseType(const QString& declared)
{
    static const QRegularExpression re(QStringLiteral(R"(^\s*([A-Za-z_ ]+?)\s*(?:\(\s*(\d+|max)\s*(?:,\s*(\d+)\s*)?\))?\s*$)"),
                                       QRegularExpression::CaseInsensitiveOption);
    DeclaredType t;
    const auto m = re.match(declared);
    if (!m.hasMatch()) {
        t.base = declared.trimmed().toLower();
        return t;
    }
    t.base = m.captured(1).toLower();
    // "max" in any case is stored as -1, the same as no size at all.
    if (!m.captured(2).isEmpty()) t.size = m.captured(2).compare(QLatin1String("max"), Qt::CaseInsensitive) == 0 ? -1 : m.captured(2).toInt();
    if (!m.captured(3).isEmpty()) t.scale = m.captured(3).toInt();
    return t;
}

bool isOneOf(const QString& s, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (s == QLatin1String(n)) return true;
    return false;
}

// Characters that may appear in a bare name: letters, digits, '_', '$', '@' and '#'; callers test
// for a leading digit separately.
bool isIdentChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c == QLatin1Char('@') || c == QLatin1Char('#');
}

}  // namespace

// Maps the base name of a declared type to a numeric type code for the syscolumns view; only the
// base matters, so "decimal(10,2)" and "numeric" get the same code, and any base not listed,
// varchar included, gets the final default.
int CatalogueXtype(const QString& declaredType)
{
    const QString b = parseType(declaredType).base;
    if (isOneOf(b, {"int", "integer", "smallint", "tinyint", "bigint"})) return 56;
    if (isOneOf(b, {"datetime", "date", "smalldatetime", "datetime2", "time"})) return 61;
    if (isOneOf(b, {"decimal", "numeric"})) return 106;
    if (b == QLatin1String("money")) return 60;
    if (b == QLatin1String("smallmoney")) return 122;
    if (isOneOf(b, {"bit", "boolean"})) return 104;
    if (isOneOf(b, {"float", "real", "double"})) return 62;
    if (isOneOf(b, {"char", "nchar"})) return 175;
    if (isOneOf(b, {"text", "ntext"})) return 35;
    if (isOneOf(b, {"image", "blob", "varbinary", "binary"})) return 34;
    return 167;
}

// Byte length for syscolumns, chosen by the code from CatalogueXtype. Decimal width grows with
// precision: decimal(10,2) has p = 10, giving 9; a decimal without precision counts as 18, also 9.
// Texts fall to the end: varchar(20) gives 20, nvarchar(20) gives 40, and a text type without size
// or with max gives 8000.
int CatalogueLength(const QString& declaredType)
{
    const DeclaredType t = parseType(declaredType);
    switch (CatalogueXtype(declaredType)) {
    case 56:
        return t.base == QLatin1String("bigint") ? 8 : t.base == QLatin1String("smallint") ? 2 : t.base == QLatin1String("tinyint") ? 1 : 4;
    case 61: return 8;
    case 106: {
        const int p = t.size > 0 ? t.size : 18;
        return p <= 9 ? 5 : p <= 19 ? 9 : p <= 28 ? 13 : 17;
    }
    case 104: return 1;
    case 62:
    case 60: return 8;
    case 122: return 4;
    case 35:
    case 34: return 16;
    default: break;
    }
    if (t.size < 0) return 8000;
    // Bases starting with 'n' (nchar, nvarchar) take two bytes a character; numeric never gets
    // here, since CatalogueXtype catches it first.
    return t.base.startsWith(QLatin1Char('n')) ? t.size * 2 : t.size;
}

// Keeps only the date part of a readable date-time and adds midnight; an unreadable text gives an
// empty result, which fnGetgshrq turns into NULL.
QString BusinessDayStart(const QString& dateTimeText)
{
    const auto d = common::ParseDateText(dateTimeText);
    return d ? common::DateText(*d) + QStringLiteral(" 00:00:00") : QString();
}

// Stops at the first failure and, when error is given, fills it with SQLite's message; the views
// are created after the functions because syscolumns calls vm_xtype and vm_length.
bool RegisterCompat(sqlite3* db, QString* error)
{
    for (const Function& f : kFunctions) {
        // Innocuous: no side effects, so the schema's views may use them with an untrusted schema.
        const int flags = SQLITE_UTF8 | SQLITE_INNOCUOUS | (f.deterministic ? SQLITE_DETERMINISTIC : 0);
        if (sqlite3_create_function_v2(db, f.name, f.args, flags, nullptr, f.fn, nullptr, nullptr, nullptr) != SQLITE_OK) {
            if (error) *error = QString::fromUtf8(sqlite3_errmsg(db));
            return false;
        }
    }
    char* message = nullptr;
    // IF NOT EXISTS in the script lets this run again on the same connection without failing on
    // the views.
    if (sqlite3_exec(db, kCatalogueViews, nullptr, nullptr, &message) != SQLITE_OK) {
        if (error) *error = QString::fromUtf8(message ? message : sqlite3_errmsg(db));
        sqlite3_free(message);
        return false;
    }
    return true;
}

namespace {

// The end of a quoted piece starting at `i` (a literal, a quoted name, a comment or a dollar
// quote), or -1 when none starts there. Unterminated pieces run to the end of the text.
qsizetype quotedEnd(const QString& text, qsizetype i, bool dollarQuotes)
{
    const qsizetype n = text.size();
    const QChar c = text.at(i);
    // Inside quotes a doubled closing character is an escape ('it''s' is one literal); a doubled
    // ']' is not, so a bracketed name ends at its first ']'.
    if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('[') || c == QLatin1Char('`')) {
        const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
        qsizetype j = i + 1;
        while (j < n) {
            if (text.at(j) == close) {
                if (close != QLatin1Char(']') && j + 1 < n && text.at(j + 1) == close) {
                    j += 2;
                    continue;
                }
                break;
            }
            ++j;
        }
        // An unterminated piece ends at the text's end instead of past it.
        return std::min(j + 1, n);
    }
    // A line comment ends at its newline without taking it, so the newline is read on as an
    // ordinary character.
    if (c == QLatin1Char('-') && i + 1 < n && text.at(i + 1) == QLatin1Char('-')) {
        const qsizetype j = text.indexOf(QLatin1Char('\n'), i);
        return j < 0 ? n : j;
    }
    if (c == QLatin1Char('/') && i + 1 < n && text.at(i + 1) == QLatin1Char('*')) {
        const qsizetype j = text.indexOf(QStringLiteral("*/"), i + 2);
        return j < 0 ? n : j + 2;
    }
    // A $tag$ or $$ quote runs to the next copy of the same tag; a tag starting with a digit is
    // refused so a parameter such as $1 is not read as a quote.
    if (dollarQuotes && c == QLatin1Char('$')) {
        qsizetype j = i + 1;
        while (j < n && (text.at(j).isLetterOrNumber() || text.at(j) == QLatin1Char('_'))) ++j;
        if (j < n && text.at(j) == QLatin1Char('$') && !(j > i + 1 && text.at(i + 1).isDigit())) {
            const QString tag = text.mid(i, j - i + 1);
            const qsizetype close = text.indexOf(tag, j + 1);
            return close < 0 ? n : close + tag.size();
        }
    }
    return -1;
}

// The number of arguments of the call whose "(" is at `open`: top-level commas plus one.
int argumentCount(const QString& text, qsizetype open)
{
    // The first "(" raises depth to 1, so only commas directly inside the call count: "max(a, f(b,
    // c))" gives 2. Quoted pieces are skipped, so a comma in a literal does not count; "max()"
    // still gives 1.
    int depth = 0, commas = 0;
    for (qsizetype i = open; i < text.size(); ++i) {
        if (const qsizetype end = quotedEnd(text, i, false); end > 0) {
            i = end - 1;
            continue;
        }
        const QChar c = text.at(i);
        if (c == QLatin1Char('(')) ++depth;
        else if (c == QLatin1Char(')') && --depth == 0) break;
        else if (c == QLatin1Char(',') && depth == 1) ++commas;
    }
    return commas + 1;
}

}  // namespace

// Rewrites one SQL text for the dialect in a single left-to-right pass, copying everything it does
// not recognize. On both dialects "dbo." prefixes are dropped; SQLite gets vm_left, vm_right and
// ifnull for left, right and isnull calls; PostgreSQL gets named FROM subqueries, bytea hex
// literals, double-quoted names, ILIKE, coalesce, greatest and least, numbered $n parameters and
// ON CONFLICT DO NOTHING for INSERT OR IGNORE. previousToken carries the one token of context each
// rule needs.
QString TranslateSql(const QString& text, Dialect dialect)
{
    const bool pg = dialect == Dialect::Postgres;
    QString out;
    out.reserve(text.size() + 16);
    const qsizetype n = text.size();
    qsizetype i = 0;
    QString previousToken;  // last identifier or punctuation outside literals
    int parameter = 0;      // the last parameter number given to a "?"
    bool ignoreConflicts = false;
    // Counter for the generated names vm_q1, vm_q2 …, unique within one call.
    int aliases = 0;
    QList<qsizetype> subqueryEnds;  // where a subquery in FROM or JOIN ends that needs a name
    while (i < n) {
        const QChar c = text.at(i);
        // A subquery in FROM must be named on PostgreSQL: one that is not gets a name of its own.
        if (pg && !subqueryEnds.isEmpty() && i == subqueryEnds.last()) {
            subqueryEnds.removeLast();
            out += c;  // the closing parenthesis
            ++i;
            // Looks at the first word after the closing parenthesis: if there is none (end of
            // text, a comma or another ')') or it opens a clause, the subquery has no name and
            // gets one. "from (select 1) where x" becomes "from (select 1) AS vm_q1 where x",
            // while "(select 1) q" and "(select 1) as q" are left alone.
            qsizetype k = i;
            while (k < n && text.at(k).isSpace()) ++k;
            qsizetype e = k;
            while (e < n && isIdentChar(text.at(e))) ++e;
            static const QStringList clauses = {
                QStringLiteral("where"), QStringLiteral("group"),  QStringLiteral("order"),   QStringLiteral("limit"),
                QStringLiteral("union"), QStringLiteral("except"), QStringLiteral("intersect"), QStringLiteral("join"),
                QStringLiteral("inner"), QStringLiteral("left"),   QStringLiteral("right"),   QStringLiteral("full"),
                QStringLiteral("cross"), QStringLiteral("on"),     QStringLiteral("having"),  QStringLiteral("window"),
                QStringLiteral("offset"), QStringLiteral("natural"), QStringLiteral("using")};
            const QString next = text.mid(k, e - k).toLower();
            if (e == k || clauses.contains(next)) out += QStringLiteral(" AS vm_q%1").arg(++aliases);
            previousToken = QStringLiteral(")");
            continue;
        }
        // Comments and blanks do not change previousToken, so a comment between FROM and the
        // parenthesis does not hide the subquery.
        if (pg && c == QLatin1Char('(') && (previousToken == QLatin1String("from") || previousToken == QLatin1String("join"))) {
            qsizetype k = i + 1;
            while (k < n && text.at(k).isSpace()) ++k;
            qsizetype e = k;
            while (e < n && isIdentChar(text.at(e))) ++e;
            const QString first = text.mid(k, e - k).toLower();
            // Only a parenthesis that opens a query is tracked; "(a join b)" after FROM is not.
            if (first == QLatin1String("select") || first == QLatin1String("with") || first == QLatin1String("values")) {
                // The matching parenthesis, literals and comments skipped.
                int depth = 0;
                // The matching ')' is found in the input ahead of time and pushed; inner
                // subqueries are found later and close earlier, so the last entry is always the
                // nearest closing to come.
                for (qsizetype j = i; j < n; ++j) {
                    if (const qsizetype q = quotedEnd(text, j, false); q > 0) {
                        j = q - 1;
                        continue;
                    }
                    if (text.at(j) == QLatin1Char('(')) ++depth;
                    else if (text.at(j) == QLatin1Char(')') && --depth == 0) {
                        subqueryEnds.append(j);
                        break;
                    }
                }
            }
        }
        // A blob literal X'..' is PostgreSQL's bytea written in hex.
        if (pg && (c == QLatin1Char('x') || c == QLatin1Char('X')) && i + 1 < n && text.at(i + 1) == QLatin1Char('\'') &&
            !(i > 0 && isIdentChar(text.at(i - 1)))) {
            const qsizetype j = quotedEnd(text, i + 1, false);
            out += QStringLiteral("'\\x") + text.mid(i + 2, j - i - 3) + QStringLiteral("'::bytea");
            previousToken = QStringLiteral("literal");
            i = j;
            continue;
        }
        // Literals, quoted identifiers and comments are copied unchanged (names in brackets or
        // backquotes become standard quoted names on PostgreSQL).
        if (const qsizetype j = quotedEnd(text, i, false); j > 0) {
            // [order] or `order` becomes "order", with any double quote inside doubled.
            if (pg && (c == QLatin1Char('[') || c == QLatin1Char('`'))) {
                const qsizetype inner = std::max<qsizetype>(0, j - i - 2);
                out += QLatin1Char('"') + text.mid(i + 1, inner).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
                       QLatin1Char('"');
            } else {
                out += QStringView(text).mid(i, j - i);
            }
            // Comments leave previousToken as it was, so the rules that look back see the last
            // real token.
            if (c != QLatin1Char('-') && c != QLatin1Char('/')) previousToken = QStringLiteral("literal");
            i = j;
            continue;
        }
        if (isIdentChar(c) && !c.isDigit()) {
            qsizetype j = i;
            while (j < n && isIdentChar(text.at(j))) ++j;
            const QString word = text.mid(i, j - i);
            const QString lower = word.toLower();
            qsizetype k = j;
            while (k < n && text.at(k).isSpace()) ++k;
            const QChar next = k < n ? text.at(k) : QChar();
            const bool qualified = previousToken == QLatin1String(".");
            // "dbo.t_card" becomes "t_card"; a dbo that itself follows a dot is kept, as is a dbo
            // not followed by a dot.
            if (lower == QLatin1String("dbo") && next == QLatin1Char('.') && !qualified) {
                i = k + 1;  // drop "dbo." (and blanks before the dot)
                continue;
            }
            // "insert or ignore into" loses "or ignore" here, and the conflict clause is added
            // once at the end of the whole output.
            if (pg && lower == QLatin1String("or") && previousToken == QLatin1String("insert")) {
                qsizetype e = k;
                while (e < n && isIdentChar(text.at(e))) ++e;
                if (text.mid(k, e - k).toLower() == QLatin1String("ignore")) {
                    ignoreConflicts = true;
                    previousToken = QStringLiteral("ignore");
                    i = e;
                    continue;
                }
            }
            // SQLite's LIKE ignores the case of ASCII letters; PostgreSQL's ILIKE is that LIKE.
            if (pg && lower == QLatin1String("like") && !qualified && next != QLatin1Char('(')) {
                out += QStringLiteral("ILIKE");
                previousToken = lower;
                i = j;
                continue;
            }
            // Renames apply only to a call that is not qualified. On PostgreSQL max and min become
            // greatest and least only with more than one argument: "max(a, b)" is rewritten, the
            // aggregate "max(a)" is not.
            if (next == QLatin1Char('(') && !qualified) {
                if (!pg && lower == QLatin1String("left")) out += QStringLiteral("vm_left");
                else if (!pg && lower == QLatin1String("right")) out += QStringLiteral("vm_right");
                else if (!pg && lower == QLatin1String("isnull")) out += QStringLiteral("ifnull");
                else if (pg && (lower == QLatin1String("isnull") || lower == QLatin1String("ifnull")))
                    out += QStringLiteral("coalesce");
                else if (pg && lower == QLatin1String("max") && argumentCount(text, k) > 1) out += QStringLiteral("greatest");
                else if (pg && lower == QLatin1String("min") && argumentCount(text, k) > 1) out += QStringLiteral("least");
                else out += word;
            } else {
                out += word;
            }
            // Stored lower-cased so later checks against "from", "join", "insert" and the like
            // ignore case.
            previousToken = lower;
            i = j;
            continue;
        }
        // A number is copied whole, including dots and letters such as in 1.5e3, so its letters
        // are never read as a name.
        if (c.isDigit()) {
            qsizetype j = i;
            while (j < n && (isIdentChar(text.at(j)) || text.at(j) == QLatin1Char('.'))) ++j;
            out += QStringView(text).mid(i, j - i);
            previousToken = QStringLiteral("number");
            i = j;
            continue;
        }
        // A unary plus keeps SQLite's planner off an index ("order by +dh"); PostgreSQL has no
        // plus for texts, and its planner needs no such hint.
        if (pg && c == QLatin1Char('+')) {
            static const QStringList before = {
                QStringLiteral("by"),   QStringLiteral("where"), QStringLiteral("and"),  QStringLiteral("or"),
                QStringLiteral("not"),  QStringLiteral("select"), QStringLiteral("on"),  QStringLiteral("when"),
                QStringLiteral("then"), QStringLiteral("else"),  QStringLiteral("having"), QStringLiteral("("),
                QStringLiteral(","),    QStringLiteral("="),     QStringLiteral("<"),    QStringLiteral(">")};
            qsizetype k = i + 1;
            while (k < n && text.at(k).isSpace()) ++k;
            // The plus is dropped only where it cannot be binary and a name follows: "order by
            // +dh" becomes "order by dh", while "a + b" and "= +5" keep it.
            if (before.contains(previousToken) && k < n &&
                ((isIdentChar(text.at(k)) && !text.at(k).isDigit()) || text.at(k) == QLatin1Char('"'))) {
                ++i;
                continue;
            }
        }
        if (pg && c == QLatin1Char('?')) {
            qsizetype j = i + 1;
            while (j < n && text.at(j).isDigit()) ++j;
            // A bare "?" takes the next number after the last one given: "?, ?" gives $1, $2, and
            // "?3, ?" gives $3, $4. Question marks inside literals never get here.
            parameter = j > i + 1 ? text.mid(i + 1, j - i - 1).toInt() : parameter + 1;
            out += QLatin1Char('$') + QString::number(parameter);
            previousToken = QStringLiteral("parameter");
            i = j;
            continue;
        }
        // Blanks are copied but do not replace previousToken, so "from   (" still counts as a
        // parenthesis after FROM.
        out += c;
        if (!c.isSpace()) previousToken = QString(c);
        ++i;
    }
    if (ignoreConflicts) {
        while (!out.isEmpty() && (out.back().isSpace() || out.back() == QLatin1Char(';'))) out.chop(1);
        out += QStringLiteral(" ON CONFLICT DO NOTHING");
    }
    return out;
}

namespace {

// One word, name, literal or mark of a statement, for reading its outline.
struct Token {
    // Word for bare words, Name for quoted names, Literal for string and dollar-quoted literals
    // (text dropped), Mark for any other single character.
    enum Kind { Word, Name, Literal, Mark } kind;
    QString text;  // words lower case; names without their quotes
};

// Comments are skipped without a token; a quoted name loses its quotes and has doubled quote
// characters undone, so "a""b" reads as a"b; dollar quotes are recognized here as literals.
QList<Token> tokens(const QString& text)
{
    QList<Token> out;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = text.at(i);
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (const qsizetype end = quotedEnd(text, i, true); end > 0) {
            if (c == QLatin1Char('"') || c == QLatin1Char('[') || c == QLatin1Char('`'))
                out.append({Token::Name, text.mid(i + 1, end - i - 2).replace(QString(2, c), QString(c))});
            else if (c == QLatin1Char('\'') || c == QLatin1Char('$'))
                out.append({Token::Literal, QString()});
            i = end;
            continue;
        }
        if (isIdentChar(c)) {
            qsizetype j = i;
            while (j < n && isIdentChar(text.at(j))) ++j;
            out.append({Token::Word, text.mid(i, j - i).toLower()});
            i = j;
            continue;
        }
        out.append({Token::Mark, QString(c)});
        ++i;
    }
    return out;
}

bool isMark(const QList<Token>& t, qsizetype i, char mark)
{
    // Bounds-checked, so callers may test indexes past the end without their own checks.
    return i < t.size() && t.at(i).kind == Token::Mark && t.at(i).text == QLatin1Char(mark);
}

bool isWord(const QList<Token>& t, qsizetype i, const char* word)
{
    return i < t.size() && t.at(i).kind == Token::Word && t.at(i).text == QLatin1String(word);
}

// A quoted name always counts, even a reserved word; a bare word counts unless it starts with a
// digit or is a clause keyword, which keeps alias reading from swallowing WHERE, JOIN and the
// like.
bool isNameToken(const QList<Token>& t, qsizetype i)
{
    static const QStringList reserved = {
        QStringLiteral("where"),  QStringLiteral("group"),     QStringLiteral("order"),   QStringLiteral("join"),
        QStringLiteral("left"),   QStringLiteral("right"),     QStringLiteral("inner"),   QStringLiteral("outer"),
        QStringLiteral("cross"),  QStringLiteral("full"),      QStringLiteral("natural"), QStringLiteral("on"),
        QStringLiteral("using"),  QStringLiteral("limit"),     QStringLiteral("offset"),  QStringLiteral("union"),
        QStringLiteral("except"), QStringLiteral("intersect"), QStringLiteral("having"),  QStringLiteral("window"),
        QStringLiteral("from"),   QStringLiteral("as"),        QStringLiteral("select")};
    if (i >= t.size()) return false;
    if (t.at(i).kind == Token::Name) return true;
    return t.at(i).kind == Token::Word && !t.at(i).text.at(0).isDigit() && !reserved.contains(t.at(i).text);
}

// The index past the parenthesis that closes the one at `open`.
qsizetype pastClose(const QList<Token>& t, qsizetype open)
{
    int depth = 0;
    for (qsizetype i = open; i < t.size(); ++i) {
        if (isMark(t, i, '('))
            ++depth;
        else if (isMark(t, i, ')') && --depth == 0)
            return i + 1;
    }
    return t.size();
}

// A table named at `i` (schema.table read as table) with its alias; the index after them.
qsizetype readTable(const QList<Token>& t, qsizetype i, QString* table, QString* alias)
{
    if (!isNameToken(t, i)) return -1;
    *table = t.at(i).text;
    ++i;
    if (isMark(t, i, '.') && isNameToken(t, i + 1)) {
        *table = t.at(i + 1).text;
        i += 2;
    }
    *alias = *table;
    if (isWord(t, i, "as")) ++i;
    if (isNameToken(t, i)) *alias = t.at(i++).text;
    return i;
}

// The inner part of "(select col from ...)" between `from` and `to`: its column and tables.
std::optional<SubqueryColumn> subqueryColumn(const QList<Token>& t, qsizetype from, qsizetype to)
{
    qsizetype i = from;
    if (!isWord(t, i++, "select")) return std::nullopt;
    if (!isNameToken(t, i)) return std::nullopt;
    QString qualifier, column = t.at(i++).text;
    if (isMark(t, i, '.') && isNameToken(t, i + 1)) {
        qualifier = column;
        column = t.at(i + 1).text;
        i += 2;
    }
    if (!isWord(t, i++, "from")) return std::nullopt;
    // The FROM list: tables after FROM, after commas and after JOIN, at the subquery's own depth.
    QList<std::pair<QString, QString>> tables;
    bool expectTable = true;
    for (int depth = 0; i < to; ++i) {
        if (isMark(t, i, '(')) {
            if (depth == 0 && expectTable) return std::nullopt;  // a derived table: no plain origin
            ++depth;
        } else if (isMark(t, i, ')')) {
            --depth;
        } else if (depth == 0 && (isMark(t, i, ',') || isWord(t, i, "join"))) {
            expectTable = true;
        } else if (depth == 0 && expectTable) {
            QString table, alias;
            const qsizetype next = readTable(t, i, &table, &alias);
            if (next < 0) return std::nullopt;
            tables.append({table, alias});
            expectTable = false;
            // Minus one because the loop's ++i moves past the table and alias.
            i = next - 1;
        } else if (depth == 0 && (isWord(t, i, "union") || isWord(t, i, "except") || isWord(t, i, "intersect"))) {
            return std::nullopt;
        }
    }
    // The name is left empty; selectListColumns fills it from the alias.
    SubqueryColumn out{QString(), column, {}};
    for (const auto& [table, alias] : tables)
        if (qualifier.isEmpty() || qualifier == alias) out.tables << table;
    if (out.tables.isEmpty()) return std::nullopt;
    return out;
}

}  // namespace

namespace {

// The scalar subquery columns of the SELECT whose keyword is at `i`, and, when its list takes
// every column of a derived table ("select * from (select ...) q", a paged list's outline), the
// derived table's too.
void selectListColumns(const QList<Token>& t, qsizetype i, QList<SubqueryColumn>* out)
{
    if (!isWord(t, i++, "select")) return;
    // A leading DISTINCT or ALL is not part of the first item.
    if (isWord(t, i, "distinct") || isWord(t, i, "all")) ++i;
    bool star = false;
    // Each item of the list: from its start to the comma or FROM at depth 0.
    while (i < t.size()) {
        const qsizetype start = i;
        int depth = 0;
        while (i < t.size()) {
            if (isMark(t, i, '('))
                ++depth;
            else if (isMark(t, i, ')'))
                --depth;
            else if (depth == 0 && (isMark(t, i, ',') || isWord(t, i, "from") || isMark(t, i, ';')))
                break;
            // A ')' below depth 0 closes an enclosing parenthesis, which ends the list.
            if (depth < 0) break;
            ++i;
        }
        const qsizetype end = i;
        // An item ending in '*' ("*" or "q.*") marks the list as taking every column of its
        // source.
        if (isMark(t, end - 1, '*')) star = true;
        if (isMark(t, start, '(') && isWord(t, start + 1, "select")) {
            const qsizetype close = pastClose(t, start);
            qsizetype j = close;
            QString name;
            if (isWord(t, j, "as")) ++j;
            if (j < end && isNameToken(t, j)) name = t.at(j++).text;
            // Besides an optional AS and name, nothing may follow the subquery in its item, so
            // "(select …) + 1" is not taken; close - 1 passes the tokens between the parentheses.
            if (j == end && close <= end) {
                if (auto c = subqueryColumn(t, start + 1, close - 1)) {
                    c->name = name.isEmpty() ? c->column : name;
                    *out << *c;
                }
            }
        }
        if (!isMark(t, i, ',')) break;
        ++i;
    }
    // "select * from (select (select mc from t_card) as card, id from t) q" finds card through
    // this step; extra opening parentheses before the inner SELECT are skipped.
    if (star && isWord(t, i, "from") && isMark(t, i + 1, '(')) {
        qsizetype inner = i + 1;
        while (isMark(t, inner, '(')) ++inner;
        selectListColumns(t, inner, out);
    }
}

}  // namespace

QList<SubqueryColumn> ScalarSubqueryColumns(const QString& statement)
{
    const QList<Token> t = tokens(statement);
    qsizetype i = 0;
    while (isMark(t, i, '(')) ++i;
    QList<SubqueryColumn> out;
    selectListColumns(t, i, &out);
    return out;
}

QString FirstKeyword(const QString& statement)
{
    static const QRegularExpression re(QStringLiteral(R"(^(?:\s+|--[^\n]*(?:\n|$)|/\*.*?\*/|\()*([A-Za-z_]+))"),
                                       QRegularExpression::DotMatchesEverythingOption);
    const auto m = re.match(statement);
    return m.hasMatch() ? m.captured(1).toLower() : QString();
}

// Each piece the pattern matches (quoted literals, quoted names, comments) becomes one space, so
// searching the result for keywords cannot match inside them; an unterminated literal is not
// matched and stays.
QString CodeOnly(const QString& statement)
{
    static const QRegularExpression noise(
        QStringLiteral(R"('(?:[^']|'')*'|"(?:[^"]|"")*"|--[^\n]*|/\*.*?\*/|\$([A-Za-z_]\w*)?\$.*?\$\1\$)"),
        QRegularExpression::DotMatchesEverythingOption);
    QString t = statement;
    t.replace(noise, QStringLiteral(" "));
    return t;
}

// Splits at semicolons outside literals, quoted names, comments and dollar quotes; pieces holding
// only blanks and comments are dropped and kept pieces are trimmed, without their semicolon. "a;
// ;-- c\n b" gives "a" and "-- c\n b": a comment stays with the statement after it.
QStringList SplitStatements(const QString& text)
{
    QStringList out;
    QString current;
    bool meaningful = false;  // the piece holds more than blanks and comments
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = text.at(i);
        if (const qsizetype j = quotedEnd(text, i, true); j > 0) {
            const bool comment = c == QLatin1Char('-') || c == QLatin1Char('/');
            if (!comment) meaningful = true;
            current += QStringView(text).mid(i, j - i);
            i = j;
            continue;
        }
        if (c == QLatin1Char(';')) {
            if (meaningful) out << current.trimmed();
            current.clear();
            meaningful = false;
            ++i;
            continue;
        }
        if (!c.isSpace()) meaningful = true;
        current += c;
        ++i;
    }
    if (meaningful) out << current.trimmed();
    return out;
}

}  // namespace sqlcompat
