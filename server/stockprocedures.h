#pragma once

#include <QCborMap>
#include <QString>

#include <optional>

#include "common/money.h"
#include "server/commandtext.h"

namespace server {

class Database;

// The stock documents and the stock balance t_jxc_spye (docs/stock.md). Every procedure runs in
// the caller's BEGIN IMMEDIATE transaction: a refusal (ProcedureRefused) leaves no trace.

// p_jxc_save_cgd    state,'gsbh','dh','rq','gys','jbr','bzh','czy'
// p_jxc_save_cgthd  state,'gsbh','dh','rq','gys','jbr','bzh','czy'
// p_jxc_save_xsthd  state,'gsbh','dh','rq','jbr','bzh','czy'
// p_jxc_save_dbd    state,'gsbh','dh','drgsbh','rq','jbr','bzh','czy'
// p_jxc_save_pdd    state,'gsbh','dh','rq','bzh','czy'
// state 1 books a new document, 2 replaces the lines of document dh (its old effect on the balance
// is reversed first). The lines are the operator's work rows of the kind in t_jxc_tmp; amounts are
// recomputed from quantity and price. Answers the document number.
QString p_jxc_save_cgd(Database& db, const ExecCall& call);
QString p_jxc_save_cgthd(Database& db, const ExecCall& call);
QString p_jxc_save_xsthd(Database& db, const ExecCall& call);
QString p_jxc_save_dbd(Database& db, const ExecCall& call);
QString p_jxc_save_pdd(Database& db, const ExecCall& call);

// p_jxc_del kind,'dh','czy': deletes a posted document, reversing its effect. Answers dh.
QString p_jxc_del(Database& db, const ExecCall& call);

// p_jxc_sub_cgd 'dh','czy' (and _cgthd, _xsthd, _dbd, _pdd): replaces the operator's work rows of
// the kind by the document's lines (none for a number that matches no document) and answers them,
// every column of t_jxc_tmp. Writes, so it runs in a write transaction.
QCborMap p_jxc_sub_cgd(Database& db, const ExecCall& call);
QCborMap p_jxc_sub_cgthd(Database& db, const ExecCall& call);
QCborMap p_jxc_sub_xsthd(Database& db, const ExecCall& call);
QCborMap p_jxc_sub_dbd(Database& db, const ExecCall& call);
QCborMap p_jxc_sub_pdd(Database& db, const ExecCall& call);

// A sale or a gift exchange taking `quantity` of goods `bh` at branch `gsbh` (a negative quantity
// puts it back). Answers the unit cost the goods left at when `bh` is a stock goods
// (s_goods.flag 1), nothing (and moves nothing) otherwise. A missing balance row counts as 0; the
// balance may go below 0 (the counter never refuses a sale for the books).
std::optional<common::Money> TakeSoldStock(Database& db, const QString& bh, const QString& gsbh,
                                           common::Money quantity);

}  // namespace server
