#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace client {

// What saving staff and changing passwords decide without widgets.

// The password a new operator gets when none is typed.
inline constexpr char kDefaultOperatorPassword[] = "730264";
// The parameter row that holds the digest of that default; a shop may change it.
inline constexpr int kDefaultPasswordParam = 47;
// The stored default digest when it is a digest, else the digest of kDefaultOperatorPassword.
QString DefaultPasswordDigest(const QString& storedParam);

// The digest to write for a staff member: adding (mode 1) takes the typed password or, when
// nothing is typed, the default; editing writes a digest only when something was typed, so an
// edit that leaves the field empty keeps the stored one (nothing returned).
std::optional<QString> StaffPasswordDigest(int mode, const QString& typed, const QString& defaultDigest);

// The statements that follow the staff row's insert or update, in one command text with it so
// that they all happen or none: the password, and the permission rows when the staff member is
// an operator. The operator's rows move with a changed code and go with a deleted operator in
// the database itself.
QString StaffSaveSql(const QString& rowStatement, const QString& code, const std::optional<QString>& digest,
                     bool isOperator, const QStringList& permissions);

// The staff list queries; "admin" is never listed, also not by the search.
QString StaffListSql();
QString StaffBranchSql(const QString& branchCode);
QString StaffSearchSql(const QString& text);

}  // namespace client
