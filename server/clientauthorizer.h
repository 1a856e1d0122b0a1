#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

struct sqlite3;

namespace server {

// Who runs a client's command text, and why the statement being compiled was refused. One per
// connection.
struct ClientContext {
    QString operatorCode;   // the operator the connection logged in as
    QSet<QString> rights;   // that operator's rights (s_czy_qx), read before each writing request
    QSet<QString> mainNames;  // lower-case names of the database's tables, views and triggers
    QString refusal;        // the reason of the last refusal; empty when nothing was refused
    QSet<QString> written;  // lower-case tables the statement being compiled inserts into or updates

    bool isAdmin() const { return operatorCode == QLatin1String("admin"); }
    // Admin, or an operator holding one of `rights` (an empty list: anyone).
    bool holdsAny(const QStringList& rights) const;
};

// The limits on what a client's command text may do, checked as each statement is compiled:
// no ATTACH or DETACH, no transaction control (BEGIN, COMMIT, ROLLBACK, SAVEPOINT, RELEASE),
// no pragma outside a short list of read-only ones, no extension loading or tokenizer pointers,
// no schema change (TEMP tables, views and indexes excepted, under names of their own), and the
// protected data of protecteddata.h: digests read as NULL, balances and money rows not written,
// operators, rights and parameters written only by those whose rights open their windows.
// Statements of the database's own triggers are not limited. The server's own statements
// (procedures, transactions, backup, start-up) run outside it.
class ClientAuthorizer {
public:
    // Installs the rules on `db` for the life of this object; `context` outlives it.
    ClientAuthorizer(sqlite3* db, ClientContext* context);
    ~ClientAuthorizer();
    ClientAuthorizer(const ClientAuthorizer&) = delete;
    ClientAuthorizer& operator=(const ClientAuthorizer&) = delete;

    // What the compile-time rules cannot see (VACUUM has no action of its own): the reason a
    // prepared client statement (its text) is refused, also recorded in the context; empty when allowed.
    QString checkStatement(const QByteArray& text);

    // The decision for one action (the arguments of sqlite3_set_authorizer's callback).
    static int decide(ClientContext& context, int action, const char* a, const char* b, const char* database,
                      const char* inner);

private:
    sqlite3* m_db;
    ClientContext* m_context;
};

}  // namespace server
