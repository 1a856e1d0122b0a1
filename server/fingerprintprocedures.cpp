/*
 * Checks the template's shape, that the member exists and the five-template cap, then inserts the
 * template into t_hand; any failed check throws ProcedureRefused. With replace 1 the member's rows
 * are deleted before the cap is counted, so the cap check then always passes.
 */
#include "server/fingerprintprocedures.h"

#include "server/database.h"
#include "server/procedures.h"

namespace server {

namespace {

constexpr int kTemplateLength = 342;
constexpr int kMaxTemplates = 5;

// Template texts use letters, digits and "+" "-" only; nothing else may be stored as one.
bool IsTemplateText(const QString& text)
{
    // The length is checked first, so the character loop only runs on exactly 342 characters.
    if (text.size() != kTemplateLength) return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool ok =
            (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+' || u == '-';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

QString p_save_zw(Database& db, const ExecCall& call)
{
    const QString member = Arg(call, 0).trimmed();
    const QString text = Arg(call, 1).trimmed();
    const qint64 replace = IntArg(call, 2);
    if (member.isEmpty()) throw ProcedureRefused("member expected");
    if (replace != 0 && replace != 1) throw ProcedureRefused("replace is 0 or 1");
    if (!IsTemplateText(text)) throw ProcedureRefused("not a template");
    if (db.scalar(QStringLiteral("SELECT count(*) FROM s_hy_ren WHERE bh = ?1"), {member}).toLongLong() == 0)
        throw ProcedureRefused("no such member");
    if (replace == 1) db.run(QStringLiteral("DELETE FROM t_hand WHERE bh = ?1"), {member});
    const qint64 kept = db.scalar(QStringLiteral("SELECT count(*) FROM t_hand WHERE bh = ?1"), {member}).toLongLong();
    // Counted after the optional delete, so at most five rows are kept per member.
    if (kept >= kMaxTemplates) throw ProcedureRefused("five templates kept");
    db.run(QStringLiteral("INSERT INTO t_hand (bh, zw) VALUES (?1, ?2)"), {member, text});
    return QStringLiteral("1");
}

}  // namespace server
