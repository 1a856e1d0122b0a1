#pragma once

#include "server/clientauthorizer.h"
#include "server/database.h"

namespace server {

class PgDatabase;

// The client rules on PostgreSQL. While one lives, the connection acts as the role
// `vmhygl_client`, whose grants (PgGrantClientRole) keep balances, money rows and password
// digests out of a client's reach; each statement is checked before it runs: only queries,
// inserts, updates, deletes and temporary tables and views, no transaction control, settings,
// copying or functions that change the session; what a statement writes (PostgreSQL's plan of
// it, so nothing a trigger writes) is weighed against the operator's rights as on SQLite.
class PgClientRules final : public ClientRules {
public:
    PgClientRules(PgDatabase& db, ClientContext* context);
    ~PgClientRules() override;
    QString checkStatement(const QByteArray& text) override;
    QString checkWrite(const QString& operation, const QString& table) override;

private:
    QString refuse(const QString& why);
    QString checkWrites(const QByteArray& text);
    // Why the rules refuse one write ("Insert", "Update", "Delete") to a table; empty when they allow it.
    QString writeRefusal(const QString& operation, const QString& relation);

    PgDatabase& m_db;
    ClientContext* m_context;
};

// The role client texts run as, its grants, and the views that show password digests as NULL,
// made again from the tables the database has now (at start-up, and after a procedure changed
// the schema). Throws DbError.
void PgGrantClientRole(PgDatabase& db);

}  // namespace server
