#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace server {

inline constexpr char kCommandPrefix[] = "my@sql@%";

// What a command text does to the connection's SQL.
struct CommandText {
    enum class Kind { Empty, Sql, NoPrefix } kind = Kind::Empty;
    QString sql;  // for Sql: everything after the eight prefix characters, blanks included
};

// The command-text rule: empty is ignored, the exact (case-sensitive) prefix takes the rest as
// SQL, anything else is not taken.
CommandText ParseCommandText(const QString& text);

// Why an SQL text cannot be split into statements safely: a NUL character, a literal or quoted
// name without its closing quote, a block comment without its end. Empty when it can.
QString SqlTextProblem(const QString& sql);

// A procedure call "exec name arg, arg, ..." with T-SQL arguments: quoted texts (quotes doubled,
// an N in front allowed), numbers, NULL, or nothing between two commas (an empty text).
struct ExecCall {
    QString name;
    QStringList args;       // texts as written inside the quotes, numbers as written
    QList<bool> argIsNull;  // NULL arguments
    QString caller;         // the logged-in operator of the connection that calls; empty: the server
    QString backupFile;     // where a procedure that backs the database up first writes it; empty: none
};
// Nothing when the SQL is not a call; throws DbError on a malformed argument list or on any
// statement after the call.
std::optional<ExecCall> ParseExecCall(const QString& sql);

// The table named after the first top-level FROM of a SELECT (subqueries in the column list
// and literals skipped); empty when there is none.
QString TableOfSelect(const QString& sql);

}  // namespace server
