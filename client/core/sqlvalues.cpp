/*
 * Turns operator texts and stored field values into canonical number texts for statements.
 * CanonicalNumber and CanonicalInteger give nothing for a refused text. NumberForSql and
 * IntegerForSql wrap them, showing the window's message and abandoning through
 * common::AbandonWith. FieldNumberForSql works from a held QVariant according to the field's type.
 */
#include "client/core/sqlvalues.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

#include "common/dialogs.h"
#include "common/money.h"

namespace client {
namespace {

// An exact decimal as the data set holds it: sign, digits, optional fraction.
bool isDecimalText(const QString& text)
{
    // Allows only an optional minus, digits and an optional fraction with digits: "-12.50" passes,
    // while "+1", ".5", "1." and "1e3" do not.
    static const QRegularExpression re(QStringLiteral(R"(^-?[0-9]+(\.[0-9]+)?$)"));
    return re.match(text).hasMatch();
}

}  // namespace

std::optional<QString> CanonicalNumber(const QString& text)
{
    const auto money = common::Money::parse(text);
    if (!money) return std::nullopt;
    return money->toPlainString();
}

std::optional<QString> CanonicalInteger(const QString& text)
{
    // Surrounding blanks and one sign are allowed. toLongLong then refuses values beyond qint64,
    // and QString::number drops the plus and leading zeros: " +007 " gives "7".
    static const QRegularExpression re(QStringLiteral(R"(^\s*[+-]?[0-9]+\s*$)"));
    if (!re.match(text).hasMatch()) return std::nullopt;
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return QString::number(value);
}

QString NumberForSql(const QString& text, const QString& message)
{
    const auto number = CanonicalNumber(text);
    // AbandonWith shows the message and abandons the action, so the dereference below is reached
    // only with a number.
    if (!number) common::AbandonWith(message);
    return *number;
}

QString IntegerForSql(const QString& text, const QString& message)
{
    const auto number = CanonicalInteger(text);
    if (!number) common::AbandonWith(message);
    return *number;
}

std::optional<QString> FieldNumberForSql(const common::FieldDef& field, const QVariant& value)
{
    // Invalid and NULL values become the SQL word null for every numeric type.
    if (!value.isValid() || value.isNull()) return QStringLiteral("null");
    switch (field.type) {
        case common::FieldType::Integer: {
            bool ok = false;
            const qint64 v = value.toLongLong(&ok);
            if (!ok) return std::nullopt;
            return QString::number(v);
        }
        case common::FieldType::Decimal: {
            const QString text = value.toString();
            // A Decimal value is sent as its own text, so it must already be in plain decimal
            // form.
            if (!isDecimalText(text)) return std::nullopt;
            return text;
        }
        case common::FieldType::Float: {
            bool ok = false;
            const double v = value.toDouble(&ok);
            if (!ok || !std::isfinite(v)) return std::nullopt;
            // Infinite and NaN values are refused; other values print as the shortest text that
            // reads back as the same double.
            return QString::number(v, 'g', QLocale::FloatingPointShortest);
        }
        default:
            // Non-numeric field types have no number text.
            return std::nullopt;
    }
}

}  // namespace client
