#pragma once

#include <QByteArray>
#include <QCborMap>
#include <QString>

#include <QByteArrayView>

#include <functional>
#include <optional>

#include "common/dataset.h"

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

// One result read row by row, whichever engine produced it. Values keep the storage class
// they have in the database (an exact decimal may come as text).
class RowCursor {
public:
    enum class Storage { Null, Integer, Real, Text, Blob };
    struct Column {
        QString name;
        QString declaredType;           // empty for a column of an expression
        std::optional<bool> nullable;  // known for a plain column of a table
    };
    virtual ~RowCursor() = default;
    virtual int columnCount() const = 0;
    virtual Column column(int c) const = 0;
    // Moves to the next row: false at the end and when reading failed (see failed()).
    virtual bool next() = 0;
    virtual bool failed() const = 0;
    virtual Storage storage(int c) const = 0;
    virtual qint64 integer(int c) const = 0;
    virtual double real(int c) const = 0;
    // The UTF-8 text of a Text value, the bytes of a Blob; valid until the next move.
    virtual QByteArrayView bytes(int c) const = 0;
};

// Reads `rows` to its end and streams an open's answer: an indefinite-length map of the entries
// of `head` (the id), `fields`, `rows` (an indefinite-length array) and then `ok`. Pieces of
// about kPieceBytes leave while the rows are read, so the server holds one piece, never the
// result. Columns with a declared type are typed by it; a column of an expression takes the type
// its values share in the first kSettleRows rows (integer, float, text, binary) and later values
// are converted to it (NULL when they do not convert). `failure` gives the message of a failed
// read.
StreamOutcome StreamResult(RowCursor& rows, const QCborMap& head, const PieceSink& sink, const std::function<QString()>& failure);

}  // namespace server
