/*
 * Reads a client's command text: it strips the fixed prefix, checks that the SQL's quotes and
 * block comments close, recognises a T-SQL style procedure call with its argument list, and finds
 * the table a SELECT reads from. Every scan walks a QString by index, treating quoted literals and
 * names as opaque through skipQuoted and finding word boundaries through isIdentChar. Only
 * ParseExecCall throws (DbError); the other functions report through their return value.
 */
#include "server/commandtext.h"

#include "server/database.h"

#include <QRegularExpression>

namespace server {
namespace {

// Word characters for these scans are letters, digits, and the underscore, @, # and $, so "@x" or
// "#t" reads as one word.
bool isIdentChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('@') || c == QLatin1Char('#') || c == QLatin1Char('$');
}

// Index after a quoted literal or identifier starting at i (doubled closers stay inside).
qsizetype skipQuoted(const QString& s, qsizetype i)
{
    const QChar open = s.at(i);
    // A bracket opens with [ and closes with ]; every other quote closes with itself.
    const QChar close = open == QLatin1Char('[') ? QLatin1Char(']') : open;
    qsizetype j = i + 1;
    while (j < s.size()) {
        if (s.at(j) == close) {
            // Two closers in a row, as in 'it''s', are an escaped quote and the scan goes on. For
            // ] this is not done, so "[a]]b]" ends right after its first ].
            if (close != QLatin1Char(']') && j + 1 < s.size() && s.at(j + 1) == close) {
                j += 2;
                continue;
            }
            return j + 1;
        }
        ++j;
    }
    // With no closer the rest of the text counts as the literal, and the returned index is the
    // string's end.
    return s.size();
}

QString unquoteIdentifier(QString name)
{
    // One character is cut from each end when the name starts with [, " or `. The last character
    // is not checked, and doubled quotes inside are left as they are.
    if (name.size() >= 2 && (name.startsWith(QLatin1Char('[')) || name.startsWith(QLatin1Char('"')) || name.startsWith(QLatin1Char('`'))))
        name = name.mid(1, name.size() - 2);
    return name;
}

}  // namespace

CommandText ParseCommandText(const QString& text)
{
    CommandText c;
    if (text.isEmpty()) return c;
    const QString prefix = QString::fromLatin1(kCommandPrefix);
    // The match is case-sensitive, so "MY@SQL@%select 1" is NoPrefix. The rest is kept untrimmed:
    // "my@sql@% select 1" gives " select 1".
    if (text.startsWith(prefix, Qt::CaseSensitive)) {
        c.kind = CommandText::Kind::Sql;
        c.sql = text.mid(prefix.size());
    } else {
        c.kind = CommandText::Kind::NoPrefix;
    }
    return c;
}

QString SqlTextProblem(const QString& sql)
{
    if (sql.contains(QChar(u'\0'))) return QStringLiteral("命令文本含有 NUL 字符");
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('[') || c == QLatin1Char('`')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            qsizetype j = i + 1;
            while (j < n && sql.at(j) != close) ++j;
            if (j >= n) return QStringLiteral("命令文本中的引号 %1 没有结束").arg(c);
            i = j + 1;  // a doubled quote is two literals back to back here, which is the same
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            // A line comment runs to the newline or, without one, to the end of the text, so it
            // can never be left open.
            const qsizetype j = sql.indexOf(QLatin1Char('\n'), i);
            i = j < 0 ? n : j + 1;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            const qsizetype j = sql.indexOf(QStringLiteral("*/"), i + 2);
            if (j < 0) return QStringLiteral("命令文本中的注释 /* 没有结束");
            i = j + 2;
        } else {
            ++i;
        }
    }
    return {};
}

std::optional<ExecCall> ParseExecCall(const QString& sql)
{
    const QString t = sql.trimmed();
    qsizetype i = 0;
    while (i < t.size() && isIdentChar(t.at(i))) ++i;
    // The verb is the leading run of word characters, lower-cased, so "EXEC p_x" and "execute p_x"
    // are calls and "select 1" gives nothing.
    const QString verb = t.left(i).toLower();
    if (verb != QLatin1String("exec") && verb != QLatin1String("execute")) return std::nullopt;
    while (i < t.size() && t.at(i).isSpace()) ++i;
    qsizetype start = i;
    while (i < t.size() && (isIdentChar(t.at(i)) || t.at(i) == QLatin1Char('.'))) ++i;
    ExecCall call;
    call.name = t.mid(start, i - start);
    if (call.name.startsWith(QLatin1String("dbo."), Qt::CaseInsensitive)) call.name = call.name.mid(4);
    // This is reached only after exec or execute, so "exec" alone, or "exec (...)", throws instead
    // of being taken as plain SQL.
    if (call.name.isEmpty()) throw DbError(QStringLiteral("exec 后缺少存储过程名"));

    // Arguments, separated by commas; an empty place is an empty text.
    bool expectArg = true;
    // any marks that the list has begun. expectArg is true where an argument may stand: before the
    // first one and after each comma.
    bool any = false;
    while (true) {
        while (i < t.size() && t.at(i).isSpace()) ++i;
        if (i >= t.size() || t.at(i) == QLatin1Char(';')) {
            // A list that ends on a comma gets one more empty argument. "exec p" has no arguments,
            // "exec p 1," has "1" and "", and "exec p ," has two empty ones.
            if (any && expectArg) {
                call.args << QString();
                call.argIsNull << false;
            }
            // Only blanks, semicolons and comments may follow the call.
            QString rest = t.mid(i);
            // Only blanks, semicolons, line comments and closed block comments may follow. "exec p
            // 1; select 2" fails here, and the error shows up to 40 characters of what follows.
            static const QRegularExpression trailing(QStringLiteral(R"(^(?:\s|;|--[^\n]*(?:\n|$)|/\*.*?\*/)*$)"),
                                                     QRegularExpression::DotMatchesEverythingOption);
            if (!trailing.match(rest).hasMatch())
                throw DbError(QStringLiteral("存储过程调用之后不能再有语句：%1").arg(rest.mid(0, 40).trimmed()));
            break;
        }
        if (!expectArg) {
            // After an argument only a comma may come, so "exec p 'a' 'b'" stops here.
            if (t.at(i) != QLatin1Char(',')) throw DbError(QStringLiteral("存储过程参数格式错误：%1").arg(t.mid(i, 20)));
            ++i;
            expectArg = true;
            any = true;
            continue;
        }
        const QChar c = t.at(i);
        if (c == QLatin1Char(',')) {
            call.args << QString();
            call.argIsNull << false;
            ++i;
            any = true;
            continue;
        }
        qsizetype q = i;
        // An N directly before the quote is accepted and dropped, so N'abc' and 'abc' give the
        // same text.
        if ((c == QLatin1Char('N') || c == QLatin1Char('n')) && i + 1 < t.size() && t.at(i + 1) == QLatin1Char('\'')) q = i + 1;
        if (t.at(q) == QLatin1Char('\'')) {
            const qsizetype end = skipQuoted(t, q);
            // end - q < 2 catches a text whose only quote is the last character. An unclosed 'abc
            // fails because its last character is no quote.
            if (end > t.size() || t.at(end - 1) != QLatin1Char('\'') || end - q < 2)
                throw DbError(QStringLiteral("存储过程参数的引号不完整"));
            // This is the text between the quotes with each doubled quote made single, so 'it''s'
            // gives it's.
            QString v = t.mid(q + 1, end - q - 2);
            v.replace(QStringLiteral("''"), QStringLiteral("'"));
            call.args << v;
            call.argIsNull << false;
            i = end;
        } else {
            qsizetype j = i;
            while (j < t.size() && t.at(j) != QLatin1Char(',') && t.at(j) != QLatin1Char(';')) ++j;
            const QString word = t.mid(i, j - i).trimmed();
            const bool isNull = word.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0;
            bool number = false;
            word.toDouble(&number);
            if (!isNull && !number) throw DbError(QStringLiteral("存储过程参数格式错误：%1").arg(word));
            call.args << (isNull ? QString() : word);
            call.argIsNull << isNull;
            i = j;
        }
        expectArg = false;
        any = true;
    }
    return call;
}

QString TableOfSelect(const QString& sql)
{
    // depth counts parentheses outside quotes, so a FROM inside a subquery in the column list is
    // passed over.
    int depth = 0;
    qsizetype i = 0;
    const qsizetype n = sql.size();
    while (i < n) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('[') || c == QLatin1Char('`')) {
            i = skipQuoted(sql, i);
            continue;
        }
        if (c == QLatin1Char('(')) ++depth;
        else if (c == QLatin1Char(')')) --depth;
        // A word begins only where the character before it is not a word character. Each whole
        // word is compared with from and then skipped.
        if (depth == 0 && isIdentChar(c) && (i == 0 || !isIdentChar(sql.at(i - 1)))) {
            qsizetype j = i;
            while (j < n && isIdentChar(sql.at(j))) ++j;
            if (sql.mid(i, j - i).compare(QLatin1String("from"), Qt::CaseInsensitive) == 0) {
                while (j < n && sql.at(j).isSpace()) ++j;
                // A quoted name after FROM is returned unquoted, so "from [my table]" gives "my
                // table".
                if (j < n && (sql.at(j) == QLatin1Char('[') || sql.at(j) == QLatin1Char('"') || sql.at(j) == QLatin1Char('`')))
                    return unquoteIdentifier(sql.mid(j, skipQuoted(sql, j) - j));
                qsizetype k = j;
                while (k < n && (isIdentChar(sql.at(k)) || sql.at(k) == QLatin1Char('.'))) ++k;
                // An unquoted name may carry dots; dbo. is removed as in ParseExecCall. A FROM
                // with nothing after it yields an empty name.
                QString name = sql.mid(j, k - j);
                if (name.startsWith(QLatin1String("dbo."), Qt::CaseInsensitive)) name = name.mid(4);
                return name;
            }
            i = j;
            continue;
        }
        ++i;
    }
    return {};
}

}  // namespace server
