#pragma once

#include <QList>
#include <QString>

namespace server {

// Every procedure, function and view of the database that the clients call or read, with the
// piece of work that builds it. A procedure listed here but not yet registered answers an error
// naming it; a view not yet created fails as an unknown table, naming it too.
enum class ObjectKind { Procedure, Function, View };

struct CatalogueEntry {
    QString name;  // as the callers spell it
    ObjectKind kind;
    QString builtBy;  // the work that builds it (or "built" pieces' home)
};

const QList<CatalogueEntry>& DatabaseObjects();
// The entry of `name` (compared without regard to case), or null.
const CatalogueEntry* FindDatabaseObject(const QString& name);

}  // namespace server
