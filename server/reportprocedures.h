#pragma once

#include <QCborMap>
#include <QList>
#include <QString>

#include "server/commandtext.h"

namespace server {

class Database;

// The report procedures of the member and sales reports. Each only reads: it runs in a read
// transaction that is rolled back when it ends (RunProcedure), gathers its rows in a TEMP table
// of this connection whose declared column types type the answer (an empty result still has
// typed fields), and answers that table. docs/reports.md states what every figure means.
//
// Periods: "yyyy-mm-dd", "yyyy-mm-dd hh:mm" or "yyyy-mm-dd hh:mm:ss"; an end without seconds
// takes its whole minute, an end without time its whole day. Branch: a code, or "" / "所有" for
// every branch. A malformed period fails with a message naming it.

// p_xfhz start, end, operator, branch [, card, member, member name]: per goods sold in the period
// (every kind of sale line) bh, mch, lbmch (category name), sl, je.
QCborMap p_xfhz(Database& db, const ExecCall& call);
// p_xjhzb start, end, operator, branch: per day rq: xj (cash kept, xj − zhl), yinlian, yhq, ssje
// (their sum), chzhje (recharges paid), qxje (withdrawals), xckje, xskje (packages bought with
// money, not from the stored value), hj = ssje + chzhje − qxje + xckje + xskje.
QCborMap p_xjhzb(Database& db, const ExecCall& call);
// p_sp_khlx_hz start, end, branch, 0: per goods bh, mch, sl, je, then members' (card sales)
// hysl, hyje and walk-in customers' sksl, skje.
QCborMap p_sp_khlx_hz(Database& db, const ExecCall& call);
// p_sp_khlx_zhz start, end, branch, 0: the chart's two rows lx "会员" and "散客" with sl, je.
QCborMap p_sp_khlx_zhz(Database& db, const ExecCall& call);
// p_tch_Card start, end, branch: cards issued in the period per branch and seller: gsbh,
// gsbhmch, bh (seller), mch, then per card type T (in name order) "sl"T, "dj"T (the type's
// commission per card) and "je"T, and je, the seller's whole commission. The columns are built
// here from s_card_type with quoted names; no column text comes from the caller.
QCborMap p_tch_Card(Database& db, const ExecCall& call);
// p_tch_sp start, end, branch: goods commission per branch and salesperson: gsbh, gsbhmch, bh,
// mch, sl, je, tch (goods with tchflag 1 earn je × tch, the others sl × tch).
QCborMap p_tch_sp(Database& db, const ExecCall& call);
// p_b_sptch start, end, branch, salesperson ("" for all): the sale lines behind p_tch_sp.
QCborMap p_b_sptch(Database& db, const ExecCall& call);

// True for the report procedures above (any case): they only read, so they may run on a standby.
bool IsReportProcedure(const QString& name);

// The statements the report procedures run over large tables, named, for the query-plan check.
struct ReportStatement {
    QString name;
    QString sql;
};
QList<ReportStatement> ReportProcedureStatements();

// p_jxc_spml start, end, branch: gross margin per goods: bh, mch, lbmch, dw, sl, je (sales),
// cbje (their cost at the time of sale), ml = je − cbje; sales returns of the period's days count
// against them (docs/stock.md).
QCborMap p_jxc_spml(Database& db, const ExecCall& call);

}  // namespace server
