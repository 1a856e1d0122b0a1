#pragma once

#include <QCborMap>
#include <QList>
#include <QString>

#include "server/commandtext.h"

namespace server {

class Database;

// One balance the ledger audit checks. `sql` answers one row per balance held, with the columns
// bh (card), spbh (goods, '' for a card's own balances), zhye (the balance as held, in cents) and
// mxye (the balance that follows from the rows, in cents). docs/ledger.md states each rule.
struct LedgerSection {
    QString kind;  // what the balance is: "ye", "dzye", "jf", "ljjf", "spxc", ...
    QString sql;
};

// Every balance the audit checks, one section per balance, in one place: a piece of work that
// moves a new balance adds its section here (and its rule to docs/ledger.md).
const QList<LedgerSection>& LedgerSections();

// exec p_ledger_audit: the balances whose figure differs from their rows, one row each with
// lx (the section), bh, spbh, zhye (held), mxye (from rows) and ce (held − rows), amounts as
// decimals. No rows: every balance follows from its rows.
QCborMap p_ledger_audit(Database& db, const ExecCall& call);

}  // namespace server
