#pragma once

#include <QString>

#include "server/procedures.h"

namespace server {

// Passwords are checked here, on the server: no command text can read a digest
// (protecteddata.h), so the windows ask these procedures instead. Each answers "1" when the
// password is right and "0" when it is not (or the operator or card does not exist).

// p_czy_mm code, password [, required]: the operator's password. An operator without password
// accepts any, unless `required` is 1 (a signer must have one).
QString p_czy_mm(Database& db, const ExecCall& call);
// p_card_mm card, password: the card's password; a card without password accepts any.
QString p_card_mm(Database& db, const ExecCall& call);
// p_czy_xgmm old, new: the logged-in operator changes his own password; "0" when the old one is
// wrong. The new one is stored as the digest of its trimmed text (empty gives the digest of the
// empty text).
QString p_czy_xgmm(Database& db, const ExecCall& call);

}  // namespace server
