#pragma once

#include <QString>
#include <QStringList>

namespace server {

// What a client's command text may not touch, and who may write what. The authorizer of client
// texts (clientauthorizer.cpp) and the procedure runner (procedures.cpp) read these lists; the
// server's own procedures and the database's triggers are not limited by them.
// docs/security.md states the same rules for readers.

// Password digests: read as NULL by every command text (s_czy.mm, s_card.mm).
bool IsSecretColumn(const QString& table, const QString& column);

// Balances a command text never writes: the card's stored value, wallet, points and their
// opening figures, and every column of the package balances and reservations (t_spxc).
bool IsBalanceColumn(const QString& table, const QString& column);

// Documents and money rows (sales, recharges, points, wallet, package purchases, withdrawals,
// gift exchanges, shift handovers): never updated or deleted by a command text, except the
// columns MayUpdateMoneyColumn names.
bool IsMoneyRowTable(const QString& table);
// The stock documents (t_jxc_cgd, t_jxc_thd, t_jxc_xsthd, t_jxc_dbd, t_jxc_pdd): money rows that
// only the save procedures write; a command text may not even insert them, only mark one printed.
bool IsStockDocumentTable(const QString& table);
// The menu entries of the five stock document windows, by kind code 1 to 5.
const QStringList& StockWindowRights();
bool MayUpdateMoneyColumn(const QString& table, const QString& column);

// The rights that let an operator other than admin write a table (any one of them); empty when
// anyone logged in may write it.
QStringList RightsToWrite(const QString& table);

// Tables the server keeps by its triggers and procedures alone (the search grams, the leave
// log): no command text writes them.
bool IsServerKeptTable(const QString& table);

// Tables only admin writes (cash withdrawals).
bool AdminOnlyTable(const QString& table);

// The rights that let an operator other than admin call a procedure (any one of them); empty
// when anyone logged in may call it.
QStringList RightsToCall(const QString& procedure);

// The argument (0-based) of a procedure that names the operator the work is booked for; -1 when
// it names none. Such an argument must be the connection's logged-in operator.
int OperatorArgument(const QString& procedure);

}  // namespace server
