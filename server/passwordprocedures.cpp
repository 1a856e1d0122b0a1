/*
 * Checks operator and card passwords against their stored digests on the server, and lets the
 * logged-in operator change his own. Each procedure fetches the trimmed digest, compares it with
 * common::PasswordMatches, and either returns "1" or throws ProcedureRefused with its reason.
 */
#include "server/passwordprocedures.h"

#include "common/password.h"
#include "server/database.h"

namespace server {
namespace {

// The stored digest of `code` in `table` (trimmed); nothing when there is no such row.
std::optional<QString> storedDigest(Database& db, const QString& sql, const QString& code)
{
    const auto rows = db.rows(sql, {code});
    // An empty result becomes nullopt, so callers can tell an unknown code from a row whose digest
    // is empty.
    if (rows.isEmpty()) return std::nullopt;
    return rows.first().value(0).toString().trimmed();
}

QString answer(bool right)
{
    return right ? QStringLiteral("1") : QStringLiteral("0");
}

}  // namespace

QString p_czy_mm(Database& db, const ExecCall& call)
{
    const auto digest = storedDigest(db, QStringLiteral("SELECT mm FROM s_czy WHERE bh = ?1"), Arg(call, 0).trimmed());
    if (!digest) throw ProcedureRefused("no such operator");
    // Only a third argument that trims to "1" demands a password; a missing or other value skips
    // this check.
    const bool required = Arg(call, 2).trimmed() == QLatin1String("1");
    if (required && digest->isEmpty()) throw ProcedureRefused("the operator has no password");
    if (!common::PasswordMatches(Arg(call, 1), *digest)) throw ProcedureRefused("wrong password");
    return answer(true);
}

QString p_card_mm(Database& db, const ExecCall& call)
{
    const auto digest = storedDigest(db, QStringLiteral("SELECT mm FROM s_card WHERE bh = ?1"), Arg(call, 0).trimmed());
    if (!digest) throw ProcedureRefused("no such card");
    if (!common::PasswordMatches(Arg(call, 1), *digest)) throw ProcedureRefused("wrong password");
    return answer(true);
}

QString p_czy_xgmm(Database& db, const ExecCall& call)
{
    // The operator is taken from the session, not the arguments, so one can change only his own
    // password.
    if (call.caller.isEmpty()) throw ProcedureRefused("no logged-in operator");
    const auto digest = storedDigest(db, QStringLiteral("SELECT mm FROM s_czy WHERE bh = ?1"), call.caller);
    if (!digest) throw ProcedureRefused("no such operator");
    if (!common::PasswordMatches(Arg(call, 0), *digest)) throw ProcedureRefused("wrong password");
    // Reached only after the old password matched.
    db.run(QStringLiteral("UPDATE s_czy SET mm = ?1 WHERE bh = ?2"), {common::PasswordDigest(Arg(call, 1)), call.caller});
    return answer(true);
}

}  // namespace server
