#pragma once

#include <QByteArray>
#include <QCborMap>
#include <QString>

#include "common/dataset.h"

struct sqlite3_stmt;

namespace server {

// The field a declared column type becomes on the channel: type, size and scale.
common::FieldDef FieldOfDeclaredType(const QString& name, const QString& declaredType);

// Steps a prepared statement to its end and encodes its rows as the body of an open's
// answer: the entries of `head` (id, ok) followed by `fields` and `rows`. Columns with a
// declared type are typed by it and streamed straight into the encoding; when some column is
// an expression, the rows are collected first and such a column takes the type its values
// share (integer, float, text, binary). Returns false when stepping fails (the database's
// message is then on the statement's connection).
bool EncodeResult(sqlite3_stmt* st, const QCborMap& head, QByteArray* body);

}  // namespace server
