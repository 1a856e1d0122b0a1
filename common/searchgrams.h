#pragma once

#include <QString>
#include <QStringList>

#include "common/export.h"

namespace common {

// Substring searches ("like '%text%'") over a million cards or members cannot use an ordinary
// index. The server keeps, per searchable row, the distinct two- to four-character pieces ("grams") of its
// searched texts in a table of (gram, key) (t_search_card, t_search_member); a search first takes
// the rows holding the text's grams, through that table's key, and then applies its "like" to them.
//
// The grams of `texts`: every two, three and four consecutive characters of each text, ASCII
// letters folded to lower case as "like" compares them, without repeats. A text shorter than two
// characters gives none.
VMCOMMON_EXPORT QStringList SearchGrams(const QStringList& texts);

// The condition limiting `keyColumn` to the keys (`bh`) whose grams in `gramTable` include the two
// rarest longest grams of `text` (four characters; three or two for a shorter text), rarest by the counts
// the server keeps in `gramTable`_n; empty when the text has no gram that "like" reads literally
// (shorter than two characters, or only pieces holding '%' or '_'): the search then reads the
// table. The grams are quoted.
VMCOMMON_EXPORT QString SearchGramCondition(const QString& keyColumn, const QString& gramTable, const QString& text);
// The same keys as a query of one column `bh` ("select bh from ..."), for a condition that adds
// other keys to them with a union; empty as above.
VMCOMMON_EXPORT QString SearchGramKeys(const QString& gramTable, const QString& text);

}  // namespace common
