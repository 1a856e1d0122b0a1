#pragma once

#include <QString>

#include <optional>

#include "common/money.h"

namespace client {

// The quick channel's items (t_kstd_sp) and lines, without widgets. Names are compared without
// regard to letter case; every name goes into a statement quoted.

inline constexpr char kItemEmpty[] = "项目不能为空！";
inline constexpr char kAmountWrong[] = "请输入正确的金额";

// Every item most-used first, or those whose mnemonic or name holds `text`.
QString QuickItemsSql(const QString& text = QString());
// Adds the item when no item has that name (any letter case); then counts one sale of it.
QString AddQuickItemSql(const QString& name, const QString& mnemonic);
QString CountQuickItemSql(const QString& name);

// The amount as typed: empty, "." or no number is refused (nothing).
std::optional<common::Money> QuickAmount(const QString& text);

}  // namespace client
