/*
 * Chooses which card types may have their own commission columns: a type is skipped when any of
 * its three column names collides with a name already taken.
 */
#include "common/commissioncolumns.h"

#include <QSet>

namespace common {

QStringList CommissionCardTypes(const QStringList& types)
{
    // The names are lower-cased, and each kept type adds its three names to this set.
    QSet<QString> taken{QStringLiteral("gsbh"), QStringLiteral("gsbhmch"), QStringLiteral("bh"), QStringLiteral("mch"),
                        QStringLiteral("je")};
    QStringList kept;
    for (const QString& type : types) {
        const QStringList names{QStringLiteral("sl") + type, QStringLiteral("dj") + type, QStringLiteral("je") + type};
        bool clash = false;
        // For the types "A" then "a", A takes slA, djA and jeA. For "a", "sla" is already taken,
        // so it gets no columns. An empty type would make "je", which the fixed columns already
        // hold.
        for (const QString& n : names) clash = clash || taken.contains(n.toLower());
        if (clash) continue;
        for (const QString& n : names) taken.insert(n.toLower());
        kept << type;
    }
    return kept;
}

}  // namespace common
