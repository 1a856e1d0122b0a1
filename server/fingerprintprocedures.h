#pragma once

#include <QString>

#include "server/commandtext.h"

namespace server {

class Database;

// p_save_zw bh, zw, replace
//
// Stores one enrolment template for member `bh` in t_hand, inside the caller's transaction.
// With `replace` 1 (the first save of an enrolment) the member's earlier templates go first, so
// the replacement is whole or not at all. Refused ("0", nothing written) for a member that does
// not exist, a text that is not a template (342 characters of the template alphabet), `replace`
// other than 0 or 1, and a sixth template.
QString p_save_zw(Database& db, const ExecCall& call);

}  // namespace server
