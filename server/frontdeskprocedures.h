#pragma once

#include <QString>

#include "server/commandtext.h"

namespace server {

class Database;

// Gift exchange and the cashier's shift handover. Each runs inside the caller's BEGIN IMMEDIATE
// transaction and refuses ("0", nothing written) when a check fails. docs/ledger.md and
// docs/frontdesk.md state the rules.

// p_save_th_lp gsbh, cardbh, czy, total, hybh, hyzjm, cardzjm, stock
//
// Books the operator's gift lines (t_th_lp_tmp) for the card as one t_th_lp document under a new
// number and answers that number. The points are recomputed from the booked lines, each at its
// gift's points per piece in the catalogue; the window's total is not trusted. Refused without
// lines, for a card that is missing or not in use, for points below the total, a gift that is no
// longer offered, or a quantity that is not a whole number above 0. Lowers the card's `jf`
// (`ljjf` keeps what was ever earned), lowers the branch's stock of the gifts when parameter 33
// makes exchanged goods part of the stock (the last argument must agree with it), and removes the
// booked lines.
QString p_save_th_lp(Database& db, const ExecCall& call);

// p_save_jbgl czy, gsbh, xj, chzh, yinlian, yhq, jck, xsk, qd, zje, sjje, xfje, sbrq, IP, lastid
//
// Books the cashier's handover: the sums of the cashier's documents not yet handed over
// (jbflag 0) up to the row `lastid` of t_sale_hz that the window read when it opened, computed
// here (cash is xj − zhl), marks exactly those documents handed over, writes the t_jbgl row and
// starts the cashier's next shift. The figures the window passes are not trusted; the handed-in
// and left-over cash (sjje, xfje) are the cashier's and must be amounts not below 0. Answers the
// new row's id.
QString p_save_jbgl(Database& db, const ExecCall& call);

// The next gift document number of a branch on a day: "LP", the branch code, the day as yyyyMMdd
// and a sequence of at least four digits.
QString NextGiftDocumentNumber(Database& db, const QString& branch, const QDate& day);

}  // namespace server
