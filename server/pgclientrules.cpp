#include "server/pgclientrules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "server/pgdatabase.h"
#include "server/protecteddata.h"
#include "server/sql/compat.h"

namespace server {
namespace {

const QString kClientRole = QStringLiteral("vmhygl_client");
const QString kClientSchema = QStringLiteral("vmclient");

// The text of a statement with its literals and comments blanked out, lower case.
QString codeOnly(const QString& text)
{
    return sqlcompat::CodeOnly(text).toLower();
}

// Functions that change the session, take the writers' lock or run a query text of their own
// (which would pass by these checks).
bool callsRefusedFunction(const QString& code, QString* name)
{
    static const QRegularExpression re(QStringLiteral(
        R"(\b(set_config|pg_advisory\w*|pg_try_advisory\w*|query_to_xml\w*|cursor_to_xml\w*|dblink\w*|lo_\w+|)"
        R"(pg_reload_conf|pg_rotate_logfile|pg_switch_wal|pg_create\w*|pg_drop\w*|pg_logical\w*)\s*\()"));
    const auto m = re.match(code);
    if (m.hasMatch() && name) *name = m.captured(1);
    return m.hasMatch();
}

// The ModifyTable nodes of a plan: what the statement itself writes.
void collectWrites(const QJsonObject& node, QList<std::pair<QString, QString>>* out)
{
    if (node.value(QLatin1String("Node Type")).toString() == QLatin1String("ModifyTable"))
        out->append({node.value(QLatin1String("Operation")).toString(), node.value(QLatin1String("Relation Name")).toString()});
    for (const QJsonValue& child : node.value(QLatin1String("Plans")).toArray()) collectWrites(child.toObject(), out);
}

}  // namespace

PgClientRules::PgClientRules(PgDatabase& db, ClientContext* context) : m_db(db), m_context(context)
{
    m_context->refusal.clear();
    // One round trip for both settings: every client request pays for it.
    m_db.runScript(QStringLiteral("SET ROLE %1; SET search_path = %2, public, pg_catalog, pg_temp")
                       .arg(kClientRole, kClientSchema));
}

PgClientRules::~PgClientRules()
{
    try {
        m_db.runScript(QStringLiteral("RESET ROLE; SET search_path = public, pg_catalog, pg_temp"));
    } catch (const DbError&) {
        // In a failed transaction: its rollback undoes both settings.
    }
}

QString PgClientRules::refuse(const QString& why)
{
    if (m_context->refusal.isEmpty()) m_context->refusal = why;
    return m_context->refusal;
}

QString PgClientRules::checkStatement(const QByteArray& text)
{
    const QString code = codeOnly(QString::fromUtf8(text));
    static const QRegularExpression keywordRe(QStringLiteral(R"(^[\s(]*([a-z_]+)(?:\s+([a-z_]+))?(?:\s+([a-z_]+))?)"));
    const auto m = keywordRe.match(code);
    const QString first = m.captured(1), second = m.captured(2), third = m.captured(3);
    static const QStringList transactions = {QStringLiteral("begin"),    QStringLiteral("start"),   QStringLiteral("commit"),
                                             QStringLiteral("end"),      QStringLiteral("rollback"), QStringLiteral("abort"),
                                             QStringLiteral("savepoint"), QStringLiteral("release"), QStringLiteral("prepare")};
    if (transactions.contains(first))
        return refuse(QStringLiteral(
            "命令文本不能控制事务（BEGIN/COMMIT/ROLLBACK/SAVEPOINT/RELEASE）：服务器为每个请求开启并结束事务"));
    QString function;
    if (callsRefusedFunction(code, &function)) return refuse(QStringLiteral("命令文本不能调用函数 %1").arg(function));
    static const QStringList plain = {QStringLiteral("select"), QStringLiteral("with"),   QStringLiteral("values"),
                                      QStringLiteral("table"),  QStringLiteral("insert"), QStringLiteral("update"),
                                      QStringLiteral("delete"), QStringLiteral("show")};
    if (plain.contains(first)) {
        // Only a statement that names a writing command can write a table: a query without one
        // needs no plan to be checked (planning a wide view costs as much as running it).
        static const QRegularExpression writingRe(QStringLiteral(R"(\b(insert|update|delete|merge)\b)"));
        if (!writingRe.match(code).hasMatch()) {
            m_context->written.clear();
            return {};
        }
        return checkWrites(text);
    }
    if (first == QLatin1String("explain")) {
        if (code.contains(QLatin1String("analyze")) || code.contains(QLatin1String("analyse")))
            return refuse(QStringLiteral("命令文本不能执行 EXPLAIN ANALYZE"));
        return {};
    }
    const bool temporary = second == QLatin1String("temp") || second == QLatin1String("temporary");
    if (first == QLatin1String("create") && temporary &&
        (third == QLatin1String("table") || third == QLatin1String("view"))) {
        // A temporary object under a name of the database's would confuse the client's own texts.
        static const QRegularExpression nameRe(
            QStringLiteral(R"(^[\s(]*create\s+temp(?:orary)?\s+(?:table|view)\s+(?:if\s+not\s+exists\s+)?([a-z_][\w]*))"));
        const QString name = nameRe.match(code).captured(1);
        if (!name.isEmpty() &&
            m_db.scalar(QStringLiteral("SELECT to_regclass(?1) IS NOT NULL"), {QStringLiteral("public.") + name}).toLongLong())
            return refuse(QStringLiteral("临时表或视图不能与数据库中的对象同名：%1").arg(name));
        return {};
    }
    if (first == QLatin1String("drop") && (second == QLatin1String("table") || second == QLatin1String("view")))
        return {};  // only the owner drops: a client's own temporary objects
    if (first == QLatin1String("vacuum")) return refuse(QStringLiteral("命令文本不能执行 VACUUM"));
    if (first == QLatin1String("attach") || first == QLatin1String("detach"))
        return refuse(QStringLiteral("命令文本不能附加或分离数据库（ATTACH/DETACH）"));
    if (first == QLatin1String("set") || first == QLatin1String("reset"))
        return refuse(QStringLiteral("命令文本不能修改连接的设置（SET/RESET）"));
    if (first == QLatin1String("create") && second == QLatin1String("trigger"))
        return refuse(QStringLiteral("命令文本不能创建触发器（包括临时触发器）"));
    static const QStringList schema = {QStringLiteral("create"), QStringLiteral("alter"), QStringLiteral("drop"),
                                       QStringLiteral("truncate"), QStringLiteral("comment"), QStringLiteral("reindex"),
                                       QStringLiteral("analyze"), QStringLiteral("analyse"), QStringLiteral("cluster"),
                                       QStringLiteral("grant"), QStringLiteral("revoke"), QStringLiteral("refresh")};
    if (schema.contains(first))
        return refuse(QStringLiteral("命令文本不能修改数据库结构（建表、删表、改表、索引、视图、触发器），"
                                     "自定义字段请在相应窗口中设置"));
    return refuse(QStringLiteral("命令文本不能执行 %1 语句").arg(first.toUpper()));
}

QString PgClientRules::checkWrites(const QByteArray& text)
{
    // The plan names every table the statement itself writes; a write the role's grants forbid
    // fails here already, before anything runs.
    // A plan that fails leaves the transaction as it was (a savepoint), so the statement itself
    // fails with its own message, not with that of an aborted transaction.
    QList<std::pair<QString, QString>> writes;
    const bool inTransaction = m_db.inTransaction();
    try {
        if (inTransaction) m_db.run(QStringLiteral("SAVEPOINT vm_plan"));
        const auto plan = m_db.rows(QStringLiteral("EXPLAIN (FORMAT JSON) ") + QString::fromUtf8(text));
        if (inTransaction) m_db.run(QStringLiteral("RELEASE SAVEPOINT vm_plan"));
        if (plan.isEmpty()) return {};
        const QJsonArray top = QJsonDocument::fromJson(plan.first().first().toString().toUtf8()).array();
        for (const QJsonValue& v : top) collectWrites(v.toObject().value(QLatin1String("Plan")).toObject(), &writes);
    } catch (const DbError& e) {
        const QString failure = m_db.failure();
        if (inTransaction) {
            try {
                m_db.run(QStringLiteral("ROLLBACK TO SAVEPOINT vm_plan"));
            } catch (const DbError&) {
            }
        }
        if (failure.contains(QLatin1String("permission denied"))) {
            // The rules' own reason where the statement's kind and the table say which.
            static const QRegularExpression tableRe(QStringLiteral(R"(permission denied for (?:table|view) (\S+))"));
            static const QRegularExpression kindRe(QStringLiteral(R"(^[\s(]*(insert|update|delete)\b)"),
                                                   QRegularExpression::CaseInsensitiveOption);
            const QString table = tableRe.match(failure).captured(1);
            QString kind = kindRe.match(codeOnly(QString::fromUtf8(text))).captured(1).toLower();
            if (!table.isEmpty() && !kind.isEmpty()) {
                kind[0] = kind[0].toUpper();
                if (const QString why = writeRefusal(kind, table); !why.isEmpty()) return refuse(why);
            }
            return refuse(QStringLiteral("没有权限执行该语句：余额、单据、资金记录和密码只由服务器的存储过程修改（%1）")
                              .arg(e.message()));
        }
        return {};  // the statement itself will fail with the database's message
    }
    for (const auto& [operation, relation] : writes) {
        if (const QString why = writeRefusal(operation, relation); !why.isEmpty()) return refuse(why);
    }
    m_context->written.clear();
    return {};
}

QString PgClientRules::checkWrite(const QString& operation, const QString& table)
{
    // A data set's statements carry parameters, which a plan cannot be made for: the rules are
    // asked for the table directly.
    if (const QString why = writeRefusal(operation, table); !why.isEmpty()) return refuse(why);
    m_context->written.clear();
    return {};
}

QString PgClientRules::writeRefusal(const QString& operation, const QString& relation)
{
    const QString table = relation.toLower();
    const bool insert = operation == QLatin1String("Insert");
    const bool remove = operation == QLatin1String("Delete");
    if (insert) m_context->written.insert(table);
    if (IsServerKeptTable(table)) return QStringLiteral("%1 由服务器维护，不能直接写入").arg(table);
    if (insert && IsBalanceColumn(table, QString())) return QStringLiteral("%1 由业务记录计算，不能直接写入").arg(table);
    if (insert && IsStockDocumentTable(table)) return QStringLiteral("进销存单据 %1 只能由保存单据的存储过程写入").arg(table);
    if (remove && (IsMoneyRowTable(table) || IsBalanceColumn(table, QString())))
        return QStringLiteral("单据和资金记录 %1 不能删除（清除营业数据请用数据管理）").arg(table);
    if (AdminOnlyTable(table) && !m_context->isAdmin()) return QStringLiteral("只有 admin 可以写入 %1").arg(table);
    const QStringList rights = RightsToWrite(table);
    if (!m_context->holdsAny(rights))
        return QStringLiteral("没有权限修改 %1：需要 admin 或权限“%2”").arg(table, rights.join(QStringLiteral("”或“")));
    return {};
}

void PgGrantClientRole(PgDatabase& db)
{
    db.run(QStringLiteral("DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '%1') THEN "
                          "CREATE ROLE %1 NOLOGIN; END IF; END$$")
               .arg(kClientRole));
    if (!db.scalar(QStringLiteral("SELECT rolsuper FROM pg_roles WHERE rolname = current_user")).toLongLong())
        db.run(QStringLiteral("GRANT %1 TO current_user").arg(kClientRole));
    db.run(QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1").arg(kClientSchema));
    db.run(QStringLiteral("GRANT USAGE ON SCHEMA public, %1 TO %2").arg(kClientSchema, kClientRole));
    db.run(QStringLiteral("REVOKE CREATE ON SCHEMA public, %1 FROM PUBLIC").arg(kClientSchema));
    db.run(QStringLiteral("REVOKE ALL ON ALL TABLES IN SCHEMA public FROM %1").arg(kClientRole));
    // Tables the server makes later (custom fields, a maintenance script) are the client's to use
    // until the next start sets their grants by the rules.
    db.run(QStringLiteral("ALTER DEFAULT PRIVILEGES IN SCHEMA public GRANT SELECT, INSERT, UPDATE, DELETE ON TABLES TO %1")
               .arg(kClientRole));
    db.run(QStringLiteral("GRANT USAGE, SELECT ON ALL SEQUENCES IN SCHEMA public TO %1").arg(kClientRole));
    db.run(QStringLiteral("GRANT TEMPORARY ON DATABASE %1 TO %2")
               .arg(db.scalar(QStringLiteral("SELECT quote_ident(current_database())")).toString(), kClientRole));

    // The database's triggers keep the ledger and the search grams: what they write is theirs to
    // write, whoever's statement fired them (a client's role has no right to those tables).
    for (const auto& r : db.rows(QStringLiteral("SELECT p.oid::regprocedure::text FROM pg_proc p WHERE p.prorettype = "
                                                "'trigger'::regtype AND p.pronamespace = 'public'::regnamespace "
                                                "AND NOT p.prosecdef")))
        db.run(QStringLiteral("ALTER FUNCTION %1 SECURITY DEFINER SET search_path = public, pg_catalog, pg_temp")
                   .arg(r.at(0).toString()));

    QMap<QString, QList<std::pair<QString, QString>>> tables;  // name -> (column, type)
    QSet<QString> views;
    for (const auto& r : db.rows(QStringLiteral(
             "SELECT c.relname, c.relkind, a.attname, format_type(a.atttypid, a.atttypmod) FROM pg_class c "
             "JOIN pg_attribute a ON a.attrelid = c.oid WHERE c.relnamespace = 'public'::regnamespace "
             "AND c.relkind IN ('r', 'v', 'p') AND a.attnum > 0 AND NOT a.attisdropped ORDER BY c.relname, a.attnum"))) {
        const QString name = r.at(0).toString();
        tables[name].append({r.at(2).toString(), r.at(3).toString()});
        if (r.at(1).toString() == QLatin1String("v")) views.insert(name);
    }
    // A view's column of the same name as a digest it reads (through other views too) is one: a
    // view reads as its owner, so the client's view of it shows NULL there as well.
    QSet<QString> viewSecrets;
    const auto viewReads = db.rows(QStringLiteral("SELECT lower(view_name), lower(table_name), lower(column_name) FROM "
                                                  "information_schema.view_column_usage WHERE view_schema = 'public'"));
    for (bool more = true; more;) {
        more = false;
        for (const auto& r : viewReads) {
            const QString view = r.at(0).toString(), table = r.at(1).toString(), column = r.at(2).toString();
            const QString key = view + QLatin1Char('.') + column;
            if (!viewSecrets.contains(key) && (IsSecretColumn(table, column) || viewSecrets.contains(table + QLatin1Char('.') + column))) {
                viewSecrets.insert(key);
                more = true;
            }
        }
    }
    const auto quoted = [](const QString& n) { return QLatin1Char('"') + QString(n).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"'); };
    for (auto it = tables.cbegin(); it != tables.cend(); ++it) {
        const QString& table = it.key();
        QStringList readable, updatable, all, shown;
        bool secret = false;
        for (const auto& [column, type] : it.value()) {
            all << quoted(column);
            if (IsSecretColumn(table, column) || viewSecrets.contains(table.toLower() + QLatin1Char('.') + column.toLower())) {
                secret = true;
                shown << QStringLiteral("NULL::%1 AS %2").arg(type, quoted(column));
                continue;
            }
            shown << quoted(column);
            readable << quoted(column);
            const bool mayUpdate =
                IsMoneyRowTable(table) ? MayUpdateMoneyColumn(table, column) : !IsBalanceColumn(table, column);
            if (mayUpdate && !IsServerKeptTable(table)) updatable << quoted(column);
        }
        const bool isView = views.contains(table);
        const bool mayInsert = !isView && !IsServerKeptTable(table) && !IsStockDocumentTable(table) &&
                               !IsBalanceColumn(table, QString());
        const bool mayDelete = !isView && !IsServerKeptTable(table) && !IsMoneyRowTable(table) &&
                               !IsBalanceColumn(table, QString()) && !IsStockDocumentTable(table);
        // Whole-table grants where nothing is held back, so columns added later (custom fields)
        // are the client's too; lists of columns only where some are not.
        const auto grant = [&](const QString& target) {
            if (secret)
                db.run(QStringLiteral("GRANT SELECT (%1) ON %2 TO %3").arg(readable.join(QLatin1Char(',')), target, kClientRole));
            else
                db.run(QStringLiteral("GRANT SELECT ON %1 TO %2").arg(target, kClientRole));
            if (isView) return;
            if (mayInsert) db.run(QStringLiteral("GRANT INSERT ON %1 TO %2").arg(target, kClientRole));
            if (updatable.size() == all.size())
                db.run(QStringLiteral("GRANT UPDATE ON %1 TO %2").arg(target, kClientRole));
            else if (!updatable.isEmpty())
                db.run(QStringLiteral("GRANT UPDATE (%1) ON %2 TO %3").arg(updatable.join(QLatin1Char(',')), target, kClientRole));
            if (mayDelete) db.run(QStringLiteral("GRANT DELETE ON %1 TO %2").arg(target, kClientRole));
        };
        grant(QStringLiteral("public.") + quoted(table));
        // Digests read as NULL through a view of the same name that client texts find first;
        // what a client writes through it goes to the table (a digest left NULL is kept), as the
        // server's owner, so the function itself refuses a changed balance. An insert that ignores
        // conflicts (vm.ignore_conflicts, set by the server for it) ignores them in the table too.
        const QString shadow = kClientSchema + QLatin1Char('.') + quoted(table);
        if (!secret) continue;
        db.run(QStringLiteral("CREATE OR REPLACE VIEW %1 AS SELECT %2 FROM public.%3")
                   .arg(shadow, shown.join(QLatin1Char(',')), quoted(table)));
        db.run(QStringLiteral("GRANT SELECT ON %1 TO %2").arg(shadow, kClientRole));
        if (isView) continue;
        // A column a client leaves out gets the table's default, as an insert into the table would.
        for (const auto& r : db.rows(QStringLiteral("SELECT a.attname, pg_get_expr(d.adbin, d.adrelid) FROM pg_attrdef d "
                                                    "JOIN pg_attribute a ON a.attrelid = d.adrelid AND a.attnum = d.adnum "
                                                    "WHERE d.adrelid = to_regclass(?1)"),
                                     {QStringLiteral("public.") + quoted(table)}))
            db.run(QStringLiteral("ALTER VIEW %1 ALTER COLUMN %2 SET DEFAULT %3")
                       .arg(shadow, quoted(r.at(0).toString()), r.at(1).toString()));
        QStringList keys;
        for (const auto& r : db.rows(QStringLiteral("SELECT a.attname FROM pg_index i JOIN pg_attribute a ON a.attrelid = "
                                                    "i.indrelid AND a.attnum = ANY(i.indkey) WHERE i.indrelid = "
                                                    "to_regclass(?1) AND i.indisprimary"),
                                     {QStringLiteral("public.") + quoted(table)}))
            keys << quoted(r.at(0).toString());
        if (keys.isEmpty()) continue;
        QStringList insertValues, sets, refusals, where;
        for (const auto& [column, type] : it.value()) {
            const QString c = quoted(column);
            insertValues << QStringLiteral("NEW.") + c;
            if (IsSecretColumn(table, column)) sets << QStringLiteral("%1 = coalesce(NEW.%1, t.%1)").arg(c);
            else if (updatable.contains(c)) sets << QStringLiteral("%1 = NEW.%1").arg(c);
            else
                refusals << QStringLiteral("IF NEW.%1 IS DISTINCT FROM OLD.%1 THEN RAISE EXCEPTION '%2'; END IF;")
                                .arg(c, QStringLiteral("不能直接修改余额 %1.%2：余额只随充值、消费等业务记录变化").arg(table, column));
        }
        for (const QString& k : std::as_const(keys)) where << QStringLiteral("t.%1 = OLD.%1").arg(k);
        const QString function = kClientSchema + QStringLiteral(".\"w_") + table + QLatin1Char('"');
        db.run(QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER "
                              "SET search_path = public, pg_catalog, pg_temp AS $f$ BEGIN "
                              "IF TG_OP = 'INSERT' THEN IF current_setting('vm.ignore_conflicts', true) = 'on' THEN "
                              "INSERT INTO public.%2 (%3) VALUES (%4) ON CONFLICT DO NOTHING; ELSE "
                              "INSERT INTO public.%2 (%3) VALUES (%4); END IF; RETURN NEW; "
                              "ELSIF TG_OP = 'UPDATE' THEN %5 UPDATE public.%2 AS t SET %6 WHERE %7; RETURN NEW; "
                              "ELSE DELETE FROM public.%2 AS t WHERE %7; RETURN OLD; END IF; END $f$")
                   .arg(function, quoted(table), all.join(QLatin1Char(',')), insertValues.join(QLatin1Char(',')),
                        refusals.join(QLatin1Char(' ')), sets.join(QLatin1Char(',')),
                        where.join(QStringLiteral(" AND "))));
        db.run(QStringLiteral("CREATE OR REPLACE TRIGGER w INSTEAD OF INSERT OR UPDATE OR DELETE ON %1 FOR EACH ROW "
                              "EXECUTE FUNCTION %2()")
                   .arg(shadow, function));
        if (mayInsert) db.run(QStringLiteral("GRANT INSERT ON %1 TO %2").arg(shadow, kClientRole));
        if (!updatable.isEmpty()) db.run(QStringLiteral("GRANT UPDATE ON %1 TO %2").arg(shadow, kClientRole));
        if (mayDelete) db.run(QStringLiteral("GRANT DELETE ON %1 TO %2").arg(shadow, kClientRole));
    }
}

}  // namespace server
