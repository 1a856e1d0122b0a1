#pragma once

#include <QCborMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

#include "common/money.h"
#include "server/commandtext.h"

namespace server {

class Database;

// Thrown by a procedure that refuses its work (not enough stored value, a bad argument...):
// everything it did is rolled back and it answers "0".
class ProcedureRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A database procedure: runs inside one BEGIN IMMEDIATE transaction and answers the text of
// its `result` column. It re-checks inside the transaction whatever it spends.
using Procedure = std::function<QString(Database& db, const ExecCall& call)>;

// Runs a call: one transaction, one row with the column `result`; any failure inside rolls
// everything back and answers "0". An unknown or not yet available procedure throws DbError.
QCborMap RunProcedure(Database& db, const ExecCall& call);

// The answer of a procedure: one row with the column `result`; `reason` (why it answered "0") for
// logs and tools.
QCborMap ProcedureAnswer(const QString& result, const QString& reason = QString());

// Names of the procedures built so far (lower case).
QStringList BuiltProcedures();

// The argument at `index` (empty when missing); an integer argument, refusing anything else.
QString Arg(const ExecCall& call, int index);
qint64 IntArg(const ExecCall& call, int index);
// A number argument (an amount, a count), refusing anything that is no number.
common::Money MoneyArg(const ExecCall& call, int index);
// An amount argument: a number of whole cents within ±kMaxTypedAmount; anything else (a fraction
// of a cent, an exponent text, no number) is refused, so the check, the balance and the document
// all use the value as the caller wrote it.
common::Money CentsArg(const ExecCall& call, int index);

// A number read from the database by its stored type (INTEGER or REAL; a text is parsed as a
// number, NULL and anything else count as 0), never through a double's text.
common::Money StoredMoney(const QVariant& value);

}  // namespace server
