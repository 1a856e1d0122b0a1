#pragma once

#include <QByteArray>
#include <QString>

#include "client/core/gridactions.h"

class QWidget;

namespace client {

// Routines the member windows share.

// True for "admin", otherwise when the operator holds the named right in S_czy_qx. A failing
// query reports and abandons.
bool OperatorHasRight(const QString& right);

// A column or table name as an SQL identifier: between double quotes, inner quotes doubled.
// Custom member fields and follow-up items carry names the administrator typed.
QString QuoteIdentifier(const QString& name);

// An SQL blob literal X'..' of the bytes; null for none.
QString BlobLiteral(const QByteArray& bytes);

// What a photo file's extension says about its bytes: the last four characters of the stored
// name, ".bmp" for a bitmap, anything else a JPEG. Used as a hint; the picture is decoded from its
// content when the hint does not fit it.
const char* PhotoFormatHint(const QString& storedName);


}  // namespace client
