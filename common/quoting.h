#pragma once

#include <QObject>
#include <QString>

#include "common/export.h"

namespace common {

// The one quoting routine for values in command texts: the value between single quotes,
// inner single quotes doubled. Every operator-entered text goes through it.
VMCOMMON_EXPORT QString QuoteSql(const QString& value);

// True for the single-quote character that fields feeding statements refuse.
VMCOMMON_EXPORT bool IsQuoteChar(QChar c);

// Refuses the single-quote key on a field: shows "禁止输入单引号" and drops the key.
// Install with `widget->installEventFilter(QuoteRefusal::instance())`.
class VMCOMMON_EXPORT QuoteRefusal : public QObject {
    Q_OBJECT
public:
    static QuoteRefusal* instance();
    bool eventFilter(QObject* watched, QEvent* event) override;
};

inline constexpr char kQuoteRefusedText[] = "禁止输入单引号";

}  // namespace common
