#pragma once

#include <QByteArray>
#include <QVariant>
#include <QVariantList>

namespace common {

// A row of held values packed into one byte array: a tag byte per value (NULL, 64-bit integer,
// double, false, true, UTF-8 text, bytes) followed by its payload. A data set keeps the rows it
// read this way, so a large result costs about its size on the wire rather than a QVariant and
// a heap block per cell. Only the held types (qint64, double, bool, QString, QByteArray) pack.
namespace packedrow {

// False, with `out` unspecified, when a value is of another type.
bool Pack(const QVariantList& values, QByteArray* out);
// One value after those already in `out`, as Pack writes it; false when of another type.
bool Append(const QVariant& value, QByteArray* out);
// A NULL, or a text given as its UTF-8 bytes, after those already in `out`.
void AppendNull(QByteArray* out);
void AppendText(QByteArrayView utf8, QByteArray* out);
// The value at `column`; NULL past the end.
QVariant Cell(const QByteArray& packed, int column);
// The first `count` values (NULL for missing ones).
QVariantList Values(const QByteArray& packed, int count);

}  // namespace packedrow
}  // namespace common
