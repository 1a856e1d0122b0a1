#pragma once

#include <QString>

namespace client {

// Typed passwords are checked by the server (p_czy_mm, p_card_mm): no window can read a stored
// digest. Each call sends one query; failing to reach the server shows "网络异常不能提取数据！"
// and abandons the action.

// Whether `typed` is operator `code`'s password: an operator without password accepts any,
// unless `required`. An operator that does not exist never matches.
bool OperatorPasswordMatches(const QString& code, const QString& typed, bool required = false);
// Whether `typed` is the password of card `number`: a card without password accepts any; a card
// that does not exist never matches.
bool CardPasswordMatches(const QString& number, const QString& typed);
// Whether card `number` asks for a password (an empty one is not accepted).
bool CardHasPassword(const QString& number);
// The logged-in operator changes his own password; false when `oldTyped` is not his password.
bool ChangeOwnPassword(const QString& oldTyped, const QString& newTyped);

}  // namespace client
