#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "common/export.h"

namespace common {

// The numbers of a batch of cards: every integer from `start` to `end` (inclusive; none when
// start > end), each padded with leading zeros to the length of the start text, between the
// trimmed prefix and suffix. A number is skipped when one of the comma-separated digit groups
// of `skip` matches it: at its end with `tailOnly`, anywhere otherwise (an empty skip list
// skips nothing).
struct BatchNumbering {
    QString prefix;
    QString suffix;
    QString start;  // digits
    QString end;    // digits, as many as the start
    QString skip;   // digit groups separated by ","; empty: no skipping
    bool tailOnly = false;
};

// The most cards one batch may issue.
inline constexpr qint64 kMaxBatchCards = 100000;

// Why a numbering cannot be used (empty or non-digit start or end, different lengths, a skip
// list with anything but digits and commas, more than kMaxBatchCards numbers); nothing when it
// can. The texts are the batch window's messages.
VMCOMMON_EXPORT std::optional<QString> BatchNumberingProblem(const BatchNumbering& numbering);
// The card numbers in order (empty when the numbering has a problem).
VMCOMMON_EXPORT QStringList BatchCardNumbers(const BatchNumbering& numbering);

}  // namespace common
