#include "common/searchgrams.h"

#include "common/quoting.h"

namespace common {
namespace {

// "like" folds ASCII letters only; the grams do the same, so a gram of the text is a gram of
// every row the like accepts.
QChar Fold(QChar c)
{
    return c.unicode() < 128 ? c.toLower() : c;
}

}  // namespace

QStringList SearchGrams(const QStringList& texts)
{
    QStringList grams;
    for (const QString& text : texts) {
        QStringList chars;
        for (const uint c : text.toUcs4()) {
            const char32_t u = c;
            const QString one = QString::fromUcs4(&u, 1);
            chars << (one.size() == 1 ? QString(Fold(one.at(0))) : one);
        }
        for (int length : {2, 3, 4})
            for (qsizetype i = 0; i + length <= chars.size(); ++i) {
                const QString gram = chars.mid(i, length).join(QString());
                if (!grams.contains(gram)) grams << gram;
            }
    }
    return grams;
}

QString SearchGramKeys(const QString& gramTable, const QString& text)
{
    // Longer pieces are far more selective (among digits above all: a three-digit piece is held
    // by thousands of a million cards, a four-digit one by hundreds); shorter ones serve a short
    // text, or one whose longer pieces all hold a wildcard.
    QStringList literal[5];
    for (const QString& g : SearchGrams({text}))
        if (!g.contains(QLatin1Char('%')) && !g.contains(QLatin1Char('_')))
            literal[QStringView(g).toUcs4().size()] << g;
    const QStringList& usable = !literal[4].isEmpty() ? literal[4] : !literal[3].isEmpty() ? literal[3] : literal[2];
    if (usable.isEmpty()) return {};
    if (usable.size() == 1)
        return QStringLiteral("select bh from %1 where gram=%2").arg(gramTable, QuoteSql(usable.first()));
    // The two rarest pieces by the server's counts (a piece no key holds counts 0 and empties
    // the search at once).
    QStringList values;
    for (const QString& g : usable) values << QStringLiteral("(%1)").arg(QuoteSql(g));
    const QString rarest = QStringLiteral(
                               "(select v.column1 from (values %1) v left join %2_n c on c.gram=v.column1 "
                               "order by ifnull(c.n,0),v.column1 limit 1 offset %3)")
                               .arg(values.join(QLatin1Char(',')), gramTable);
    return QStringLiteral("select bh from %1 where gram=%2 intersect select bh from %1 where gram=%3")
        .arg(gramTable, rarest.arg(0), rarest.arg(1));
}

QString SearchGramCondition(const QString& keyColumn, const QString& gramTable, const QString& text)
{
    const QString keys = SearchGramKeys(gramTable, text);
    return keys.isEmpty() ? QString() : QStringLiteral("%1 in (%2)").arg(keyColumn, keys);
}

}  // namespace common
