#pragma once

#include <QString>

#include "server/procedures.h"

namespace server {

// Custom member fields (`s_zdy_xm` → columns of `s_hy_ren`) and follow-up items
// (`s_zdy_hy_gzk` → columns of `s_hy_gzk`): the definitions the administrator edits are applied
// to the data tables by these procedures, each all or nothing.

// A name that can be a column: not empty, not starting with a digit, only letters, digits,
// underscores and Chinese characters.
bool IsValidFieldName(const QString& name);

QString p_crt_gz_table(Database& db, const ExecCall& call);  // apply member-field definitions
QString p_crt_hy_gzk(Database& db, const ExecCall& call);    // apply follow-up item definitions
QString p_del_zd(Database& db, const ExecCall& call);        // name, first name: drop a member field
QString p_del_gzk(Database& db, const ExecCall& call);       // the same for a follow-up item

}  // namespace server
