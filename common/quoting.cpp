/*
 * Quotes values for SQL command texts and keeps single quotes out of watched widgets through one
 * shared event filter that shows a message and drops the key.
 */
#include "common/quoting.h"

#include <QKeyEvent>

#include "common/dialogs.h"

namespace common {

// For example, O'Neil becomes 'O''Neil', and an empty value becomes ''.
QString QuoteSql(const QString& value)
{
    QString doubled = value;
    doubled.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + doubled + QLatin1Char('\'');
}

bool IsQuoteChar(QChar c)
{
    return c == QLatin1Char('\'');
}

QuoteRefusal* QuoteRefusal::instance()
{
    static QuoteRefusal filter;
    return &filter;
}

// Only a key press whose text is exactly one quote character is consumed, because returning true
// stops its delivery. Every other event goes on to the base filter.
bool QuoteRefusal::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->text().size() == 1 && IsQuoteChar(key->text().at(0))) {
            Dialogs::message(QString::fromUtf8(kQuoteRefusedText));
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace common
