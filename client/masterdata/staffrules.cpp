/*
 * Chooses the password digest for a staff save and builds the statement texts for saving and
 * listing staff. The stored default digest feeds StaffPasswordDigest, whose result StaffSaveSql
 * writes.
 */
#include "client/masterdata/staffrules.h"

#include <QRegularExpression>

#include "client/masterdata/permissions.h"
#include "common/password.h"
#include "common/quoting.h"

namespace client {

using common::QuoteSql;

QString DefaultPasswordDigest(const QString& storedParam)
{
    // Only exactly 32 lowercase hex characters after trimming count as a digest. Empty, uppercase
    // or shorter text falls back to the digest of the built-in default.
    static const QRegularExpression digest(QStringLiteral("^[0-9a-f]{32}$"));
    const QString stored = storedParam.trimmed();
    if (digest.match(stored).hasMatch()) return stored;
    return common::PasswordDigest(QString::fromLatin1(kDefaultOperatorPassword));
}

std::optional<QString> StaffPasswordDigest(int mode, const QString& typed, const QString& defaultDigest)
{
    const QString password = typed.trimmed();
    // Whitespace alone counts as nothing typed.
    if (!password.isEmpty()) return common::PasswordDigest(password);
    if (mode == 1) return defaultDigest;
    return std::nullopt;
}

QString StaffSaveSql(const QString& rowStatement, const QString& code, const std::optional<QString>& digest,
                     bool isOperator, const QStringList& permissions)
{
    QStringList statements{rowStatement};
    if (digest)
        statements << QStringLiteral("update s_czy set mm=%1 where bh=%2").arg(QuoteSql(*digest), QuoteSql(code));
    if (isOperator) statements << PermissionRewriteSql(code, permissions);
    // The parts are joined with ';' in a fixed order: first the row, then the password, then the
    // permissions.
    return statements.join(QLatin1Char(';'));
}

QString StaffListSql()
{
    return QStringLiteral("select * from v_s_czy  where bh<>'admin' order by bh");
}

QString StaffBranchSql(const QString& branchCode)
{
    return QStringLiteral("select * from v_s_czy where gsbh=%1 and bh<>'admin'").arg(QuoteSql(branchCode));
}

QString StaffSearchSql(const QString& text)
{
    // The text is wrapped in % for a substring match on zjm or mch, and any wildcards the text
    // itself contains stay active.
    const QString pattern = QuoteSql(QLatin1Char('%') + text + QLatin1Char('%'));
    return QStringLiteral("select * from v_s_czy where ((zjm like %1) or (mch like %1)) and bh<>'admin'").arg(pattern);
}

}  // namespace client
