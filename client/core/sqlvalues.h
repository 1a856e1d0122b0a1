#pragma once

#include <QString>
#include <QVariant>

#include <optional>

#include "common/dataset.h"

namespace client {

// Numbers that reach a command text are always sent in canonical form, never as the text an
// operator typed: number-only fields still let "-" through anywhere ("2-1", "-"), and such a
// text placed unquoted in a statement would be an expression or a syntax error.

// An amount, price, quantity or rate as canonical text ("12.50" -> "12.5", " 3 " -> "3");
// nothing for an empty text or anything that is not one number.
std::optional<QString> CanonicalNumber(const QString& text);
// A whole number as canonical text ("007" -> "7"); nothing otherwise.
std::optional<QString> CanonicalInteger(const QString& text);

// The same for a window's action: on a refused text, shows `message` (the window's own text
// for an empty or wrong value) and abandons the action.
QString NumberForSql(const QString& text, const QString& message);
QString IntegerForSql(const QString& text, const QString& message);

// A held value of a numeric field (Integer, Decimal, Float) as canonical number text, "null"
// for NULL; nothing when the value is not a finite number of that type.
std::optional<QString> FieldNumberForSql(const common::FieldDef& field, const QVariant& value);

}  // namespace client
