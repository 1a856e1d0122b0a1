#pragma once

#include <QString>

#include "server/commandtext.h"

namespace server {

class Database;

// Pending sale lines of the counter windows (t_sale_mx_tmp) and the counts they reserve.
//
// A line is named by its operator, its window kind (bs: 0 checkout, 1 quick channel) and its
// number among that operator's pending lines of that window; no call touches another
// operator's or another window's lines. The reserved count of a limited-count package
// (t_spxc.tmpsl) has one owner: it is always the sum of the pending limited-count lines (flag 1)
// of that card and goods, recomputed in the same transaction as the change of lines.

// p_sale_tmp_add czy, bs, cardbh, hybh, hyzjm, cardzjm, gsbh, bh, mch, dj, sl, zhl, je, flag,
//                bzh, xsy, xsymch
// Inserts a pending line with the next free number and, for a limited-count line, reserves its
// count. Answers the new line's number. Refused (0) for a number that is not one, a kind other
// than 0-3, a limited-count line without a card or without that card's package, a checkout line
// without goods, or a quick-channel line (bs 1) without a name or of a kind other than 0.
QString p_sale_tmp_add(Database& db, const ExecCall& call);
// p_sale_tmp_del czy, bs, id: removes that pending line and releases what it reserved; refused
// when there is no such line.
QString p_sale_tmp_del(Database& db, const ExecCall& call);
// p_sale_tmp_void czy, bs: removes every pending line of the operator's window and releases
// their reservations. Answers the number of lines removed plus one.
QString p_sale_tmp_void(Database& db, const ExecCall& call);
// p_sale_tmp_reserve cardbh: sets every reserved count of the card to what its pending lines
// hold (when a card is identified).
QString p_sale_tmp_reserve(Database& db, const ExecCall& call);

// Sets t_spxc.tmpsl of the card (of one goods, or of all when `goods` is empty) to the sum of the
// pending limited-count lines. Nothing when the package table does not exist.
void RecomputeReservations(Database& db, const QString& card, const QString& goods = QString());

}  // namespace server
