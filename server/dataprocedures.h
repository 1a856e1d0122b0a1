#pragma once

#include <QString>

namespace server {

class Database;
struct ExecCall;

// The data-management and import procedures. Both back the database up (into the day's backup
// file of back/) before they delete anything and refuse, deleting nothing, when the backup fails.
// docs/ledger.md says how the card balances stay justified by their rows afterwards.

// exec p_del_Data all, period, allBusiness, shifts, points, accumulated, 'businessFrom',
// 'businessTo', 'shiftFrom', 'shiftTo', 'pointsFrom', 'pointsTo': flags 1 or 0, dates
// "yyyy-MM-dd" (both ends included). Admin only.
QString p_del_Data(Database& db, const ExecCall& call);

// exec p_dr_data 'table', reimport, 'branch', fieldCount, 'field', ..., 'cell', ...: appends
// sheet rows (row-major, the first being sheet row 2) to s_hy_ren or s_card, every cell parsed
// by its column's declared type; fields that are no column of the table are skipped. With
// reimport 1 the table is emptied first (cards with every row of their balances). A bad row
// refuses the whole import, naming its sheet row. Admin or the list window's right.
QString p_dr_data(Database& db, const ExecCall& call);

}  // namespace server
