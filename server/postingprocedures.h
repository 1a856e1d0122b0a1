#pragma once

#include <QDate>
#include <QString>

#include "server/commandtext.h"

namespace server {

class Database;

// p_save_jzh czy, gsbh, xj, chzh, yinlian, yhq, jck, xsk, qd, ysje, ssje, dzje, jckje, qdr,
//            cardbh, hybh, hyzjm, cardzjm, cardjsr, bs, jsr, zhl
//
// Posts the operator's pending lines of window `bs` as one sales document and answers its number;
// refuses (answers "0", nothing written) when a check fails. Everything is read and written inside
// the caller's BEGIN IMMEDIATE transaction, so two counters posting against one card are applied one
// after the other and the second sees what the first spent. docs/posting.md states the rules.
QString p_save_jzh(Database& db, const ExecCall& call);

// The next document number of a branch on a day: the branch code, the day as yyyyMMdd and a
// sequence of at least four digits, one more than the largest of that branch and day so far.
// Costs a few index probes however many documents there are; must run inside the posting's
// transaction (it advances the day's counter row).
QString NextDocumentNumber(Database& db, const QString& branch, const QDate& day);

}  // namespace server
