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
        const QList<uint> chars = text.toUcs4();
        for (qsizetype i = 0; i + 1 < chars.size(); ++i) {
            QString gram;
            for (const uint c : {chars.at(i), chars.at(i + 1)}) {
                const char32_t u = c;
                const QString one = QString::fromUcs4(&u, 1);
                gram += one.size() == 1 ? QString(Fold(one.at(0))) : one;
            }
            if (!grams.contains(gram)) grams << gram;
        }
    }
    return grams;
}

QString SearchGramCondition(const QString& keyColumn, const QString& gramTable, const QString& text)
{
    QStringList literal;
    for (const QString& g : SearchGrams({text}))
        if (!g.contains(QLatin1Char('%')) && !g.contains(QLatin1Char('_'))) literal << g;
    if (literal.isEmpty()) return {};
    QStringList picks{literal.first()};
    if (literal.last() != literal.first()) picks << literal.last();
    QStringList selects;
    for (const QString& g : picks)
        selects << QStringLiteral("select bh from %1 where gram=%2").arg(gramTable, QuoteSql(g));
    return QStringLiteral("%1 in (%2)").arg(keyColumn, selects.join(QStringLiteral(" intersect ")));
}

}  // namespace common
