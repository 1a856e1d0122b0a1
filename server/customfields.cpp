#include "server/customfields.h"

#include "server/database.h"

namespace server {
namespace {

struct Definitions {
    const char* definitions;  // the definition table
    const char* data;         // the table whose columns they are
    const char* view;         // a view of every column of the data table ("select *"), or none
};

constexpr Definitions kMemberFields{"s_zdy_xm", "s_hy_ren", "v_hy_ren"};
constexpr Definitions kFollowUpItems{"s_zdy_hy_gzk", "s_hy_gzk", nullptr};

// PostgreSQL fixes the columns of a view's "*" when the view is made (SQLite reads them each
// time), and will not drop a column a view shows: the data table's view goes before its columns
// change and comes again after, over the columns as they are then.
class ViewOver {
public:
    ViewOver(Database& db, const Definitions& d) : m_db(db), m_d(d) {}
    void drop()
    {
        if (!m_d.view || m_db.engine() != Engine::Postgres || m_dropped) return;
        m_db.run(QStringLiteral("DROP VIEW IF EXISTS %1").arg(QLatin1String(m_d.view)));
        m_dropped = true;
    }
    void restore()
    {
        if (!m_dropped) return;
        m_db.run(
            QStringLiteral("CREATE VIEW %1 AS SELECT * FROM %2").arg(QLatin1String(m_d.view), QLatin1String(m_d.data)));
        m_dropped = false;
    }

private:
    Database& m_db;
    const Definitions& m_d;
    bool m_dropped = false;
};

QString quoteIdent(const QString& name)
{
    QString n = name;
    n.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

QStringList columnsOf(Database& db, const QString& table)
{
    QStringList names;
    for (const ColumnInfo& c : db.tableColumns(table)) names << c.name;
    return names;
}

bool hasColumn(const QStringList& columns, const QString& name)
{
    for (const QString& c : columns)
        if (c.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// New definitions become columns, renamed ones rename their column; every name is checked
// first, and any failure undoes everything (the caller's transaction).
QString apply(Database& db, const Definitions& d)
{
    const QString defs = QString::fromLatin1(d.definitions);
    const QString data = QString::fromLatin1(d.data);
    QStringList columns = columnsOf(db, data);
    if (columns.isEmpty()) throw ProcedureRefused("data table missing");
    const auto rows = db.rows(QStringLiteral("SELECT mch, ifnull(oldmch, ''), editflag, cjflag FROM %1").arg(quoteIdent(defs)));
    ViewOver view(db, d);
    for (const auto& r : rows) {
        const QString name = r[0].toString().trimmed();
        const QString old = r[1].toString().trimmed();
        const bool created = r[3].toInt() != 0;
        const bool renamed = r[2].toInt() != 0;
        if (!IsValidFieldName(name)) throw ProcedureRefused("bad field name");
        if (!created) {
            if (hasColumn(columns, name)) throw ProcedureRefused("column exists");
            view.drop();
            db.run(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 varchar(100) NULL").arg(quoteIdent(data), quoteIdent(name)));
            columns << name;
        } else if (renamed && old.compare(name, Qt::CaseSensitive) != 0) {
            if (!hasColumn(columns, old)) throw ProcedureRefused("renamed column missing");
            if (old.compare(name, Qt::CaseInsensitive) != 0 && hasColumn(columns, name)) throw ProcedureRefused("column exists");
            view.drop();
            db.run(QStringLiteral("ALTER TABLE %1 RENAME COLUMN %2 TO %3").arg(quoteIdent(data), quoteIdent(old), quoteIdent(name)));
            columns.removeAll(old);
            columns << name;
        }
    }
    view.restore();
    db.run(QStringLiteral("UPDATE %1 SET oldmch = mch, editflag = 0, cjflag = 1").arg(quoteIdent(defs)));
    db.schemaChanged();
    return QStringLiteral("1");
}

// Drops a definition and its column (the column carries the name last applied).
QString drop(Database& db, const Definitions& d, const ExecCall& call)
{
    const QString defs = QString::fromLatin1(d.definitions);
    const QString data = QString::fromLatin1(d.data);
    const QString name = Arg(call, 0).trimmed();
    const auto rows = db.rows(QStringLiteral("SELECT ifnull(oldmch, ''), cjflag FROM %1 WHERE mch = ?1").arg(quoteIdent(defs)), {name});
    if (rows.isEmpty()) throw ProcedureRefused("no such definition");
    const QString column = rows.first()[0].toString().trimmed();
    const bool created = rows.first()[1].toInt() != 0;
    db.run(QStringLiteral("DELETE FROM %1 WHERE mch = ?1").arg(quoteIdent(defs)), {name});
    if (created && hasColumn(columnsOf(db, data), column)) {
        ViewOver view(db, d);
        view.drop();
        db.run(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(quoteIdent(data), quoteIdent(column)));
        view.restore();
        db.schemaChanged();
    }
    return QStringLiteral("1");
}

}  // namespace

bool IsValidFieldName(const QString& name)
{
    if (name.isEmpty() || name.at(0).isDigit()) return false;
    for (const QChar c : name) {
        const bool chinese = c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF;
        const bool ascii = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
        if (!chinese && !ascii) return false;
    }
    return true;
}

QString p_crt_gz_table(Database& db, const ExecCall&)
{
    return apply(db, kMemberFields);
}

QString p_crt_hy_gzk(Database& db, const ExecCall&)
{
    return apply(db, kFollowUpItems);
}

QString p_del_zd(Database& db, const ExecCall& call)
{
    return drop(db, kMemberFields, call);
}

QString p_del_gzk(Database& db, const ExecCall& call)
{
    return drop(db, kFollowUpItems, call);
}

}  // namespace server
