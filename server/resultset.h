#pragma once

#include <QByteArray>
#include <QCborMap>
#include <QString>

#include <functional>

#include "common/dataset.h"

struct sqlite3_stmt;

namespace server {

// The field a declared column type becomes on the channel: type, size and scale.
common::FieldDef FieldOfDeclaredType(const QString& name, const QString& declaredType);

// Receives an answer piece by piece as it is encoded; `last` marks its final piece. Returning
// false stops the encoding (the client is gone).
using PieceSink = std::function<bool(const QByteArray& piece, bool last)>;
// The size a piece grows to before it leaves (a few hundred rows of a wide table).
inline constexpr qsizetype kPieceBytes = 256 * 1024;
// Rows an expression column's type is settled from.
inline constexpr int kSettleRows = 1000;

enum class StreamOutcome {
    Done,          // the whole answer left
    FailedUnsent,  // stepping failed before anything left: the caller answers the error
    FailedSent,    // stepping failed later: the answer ended with `ok` false and the error
    Stopped,       // the sink refused a piece
};

// Steps a prepared statement to its end and streams an open's answer: an indefinite-length map
// of the entries of `head` (the id), `fields`, `rows` (an indefinite-length array) and then
// `ok`. Pieces of about kPieceBytes leave while the statement steps, so the server holds one
// piece, never the result. Columns with a declared type are typed by it; a column of an
// expression takes the type its values share in the first kSettleRows rows (integer, float,
// text, binary) and later values are converted to it (NULL when they do not convert).
// `failure` gives the message of a failed step.
StreamOutcome StreamResult(sqlite3_stmt* st, const QCborMap& head, const PieceSink& sink, const std::function<QString()>& failure);

}  // namespace server
