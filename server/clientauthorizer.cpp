#include "server/clientauthorizer.h"

#include <sqlite3.h>

#include <QRegularExpression>

#include "server/protecteddata.h"
#include "server/sql/compat.h"

namespace server {
namespace {

// Pragmas that only read, whatever their argument: the column catalogue and checks.
constexpr const char* kReadOnlyPragmas[] = {"table_info",        "table_xinfo",     "index_list",
                                            "index_info",        "index_xinfo",     "foreign_key_list",
                                            "foreign_key_check", "integrity_check", "quick_check"};

// Functions no client may call even where the configuration already disables them.
constexpr const char* kRefusedFunctions[] = {"load_extension", "fts3_tokenizer"};

template <size_t N>
bool isOneOf(const char* name, const char* const (&list)[N])
{
    const QByteArray n = QByteArray(name ? name : "").toLower();
    for (const char* item : list)
        if (n == item) return true;
    return false;
}

int callback(void* context, int action, const char* a, const char* b, const char* database, const char* inner)
{
    return ClientAuthorizer::decide(*static_cast<ClientContext*>(context), action, a, b, database, inner);
}

int refuse(ClientContext& context, const QString& why)
{
    if (context.refusal.isEmpty()) context.refusal = why;
    return SQLITE_DENY;
}

// Whether a statement resolves conflicts by replacing rows: REPLACE INTO, INSERT OR REPLACE,
// UPDATE OR REPLACE (also after a WITH clause); literals and comments are left out of the search.
bool replaces(const char* sql)
{
    static const QRegularExpression re(QStringLiteral(R"(\b(?:or\s+replace|replace\s+into)\b)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(sqlcompat::CodeOnly(QString::fromUtf8(sql ? sql : ""))).hasMatch();
}

QString text(const char* s)
{
    return QString::fromUtf8(s ? s : "");
}

// Who may write `table`, for this connection's operator.
int checkWriteRights(ClientContext& context, const QString& table)
{
    if (IsServerKeptTable(table)) return refuse(context, QStringLiteral("%1 由服务器维护，不能直接写入").arg(table));
    if (AdminOnlyTable(table) && !context.isAdmin())
        return refuse(context, QStringLiteral("只有 admin 可以写入 %1").arg(table));
    const QStringList rights = RightsToWrite(table);
    if (context.holdsAny(rights)) return SQLITE_OK;
    return refuse(context, QStringLiteral("没有权限修改 %1：需要 admin 或权限“%2”").arg(table, rights.join(QStringLiteral("”或“"))));
}

const QString& schemaRefusal()
{
    static const QString why = QStringLiteral("命令文本不能修改数据库结构（建表、删表、改表、索引、视图、触发器），"
                                              "自定义字段请在相应窗口中设置");
    return why;
}

}  // namespace

bool ClientContext::holdsAny(const QStringList& wanted) const
{
    if (wanted.isEmpty() || isAdmin()) return true;
    for (const QString& r : wanted)
        if (rights.contains(r)) return true;
    return false;
}

int ClientAuthorizer::decide(ClientContext& context, int action, const char* a, const char* b, const char*,
                             const char* inner)
{
    // The database's own triggers keep the ledger: what they write is theirs to write. (A client
    // can create no trigger, so every trigger here is the server's.)
    const bool byTrigger = inner != nullptr;
    switch (action) {
        case SQLITE_ATTACH:
        case SQLITE_DETACH:
            return refuse(context, QStringLiteral("命令文本不能附加或分离数据库（ATTACH/DETACH）"));
        case SQLITE_TRANSACTION:
        case SQLITE_SAVEPOINT:
            return refuse(
                context,
                QStringLiteral(
                    "命令文本不能控制事务（BEGIN/COMMIT/ROLLBACK/SAVEPOINT/RELEASE）：服务器为每个请求开启并结束事务"));
        case SQLITE_PRAGMA:
            if (isOneOf(a, kReadOnlyPragmas)) return SQLITE_OK;
            return refuse(context, QStringLiteral("命令文本不能执行 PRAGMA %1").arg(text(a)));
        case SQLITE_FUNCTION:
            if (isOneOf(b, kRefusedFunctions))
                return refuse(context, QStringLiteral("命令文本不能调用函数 %1").arg(text(b)));
            return SQLITE_OK;

        case SQLITE_READ:
            // Digests read as NULL, through views too, so "select *" keeps working.
            return IsSecretColumn(text(a), text(b)) ? SQLITE_IGNORE : SQLITE_OK;
        case SQLITE_INSERT:
            if (byTrigger) return SQLITE_OK;
            context.written.insert(text(a).toLower());
            if (IsBalanceColumn(text(a), QString()))
                return refuse(context, QStringLiteral("%1 由业务记录计算，不能直接写入").arg(text(a)));
            if (IsStockDocumentTable(text(a)))
                return refuse(context, QStringLiteral("进销存单据 %1 只能由保存单据的存储过程写入").arg(text(a)));
            return checkWriteRights(context, text(a));
        case SQLITE_UPDATE:
            if (byTrigger) return SQLITE_OK;
            context.written.insert(text(a).toLower());
            if (IsBalanceColumn(text(a), text(b)))
                return refuse(context, QStringLiteral("不能直接修改余额 %1.%2：余额只随充值、消费等业务记录变化").arg(text(a), text(b)));
            if (IsMoneyRowTable(text(a)) && !MayUpdateMoneyColumn(text(a), text(b)))
                return refuse(context, QStringLiteral("单据和资金记录 %1 不能修改").arg(text(a)));
            return checkWriteRights(context, text(a));
        case SQLITE_DELETE:
            if (byTrigger) return SQLITE_OK;
            if (IsMoneyRowTable(text(a)) || IsBalanceColumn(text(a), QString()))
                return refuse(context, QStringLiteral("单据和资金记录 %1 不能删除（清除营业数据请用数据管理）").arg(text(a)));
            return checkWriteRights(context, text(a));

        case SQLITE_CREATE_TEMP_TABLE:
        case SQLITE_CREATE_TEMP_VIEW:
        case SQLITE_CREATE_TEMP_INDEX:
            // A temporary object named like one of the database's would stand in for it, also in
            // the server's procedures on this connection.
            if (context.mainNames.contains(text(a).toLower()))
                return refuse(context, QStringLiteral("临时表或视图不能与数据库中的对象同名：%1").arg(text(a)));
            return SQLITE_OK;
        case SQLITE_CREATE_TEMP_TRIGGER:
            // It would fire inside the server's own procedures, outside these rules.
            return refuse(context, QStringLiteral("命令文本不能创建触发器（包括临时触发器）"));
        case SQLITE_DROP_TEMP_TABLE:
        case SQLITE_DROP_TEMP_VIEW:
        case SQLITE_DROP_TEMP_INDEX:
        case SQLITE_DROP_TEMP_TRIGGER:
            return SQLITE_OK;
        case SQLITE_CREATE_TABLE:
        case SQLITE_CREATE_INDEX:
        case SQLITE_CREATE_VIEW:
        case SQLITE_CREATE_TRIGGER:
        case SQLITE_CREATE_VTABLE:
        case SQLITE_DROP_TABLE:
        case SQLITE_DROP_INDEX:
        case SQLITE_DROP_VIEW:
        case SQLITE_DROP_TRIGGER:
        case SQLITE_DROP_VTABLE:
        case SQLITE_ALTER_TABLE:
        case SQLITE_REINDEX:
        case SQLITE_ANALYZE:
            return refuse(context, schemaRefusal());
        default:
            return SQLITE_OK;
    }
}

ClientAuthorizer::ClientAuthorizer(sqlite3* db, ClientContext* context) : m_db(db), m_context(context)
{
    m_context->refusal.clear();
    sqlite3_set_authorizer(m_db, callback, m_context);
}

ClientAuthorizer::~ClientAuthorizer()
{
    sqlite3_set_authorizer(m_db, nullptr, nullptr);
}

QString ClientAuthorizer::checkStatement(const QByteArray& text)
{
    const QString keyword = sqlcompat::FirstKeyword(QString::fromUtf8(text));
    if (keyword == QLatin1String("vacuum")) refuse(*m_context, QStringLiteral("命令文本不能执行 VACUUM"));
    // REPLACE removes the row it collides with without its delete rules: a card holding value,
    // or a money row, would go (and come back with other figures) unseen.
    if (replaces(text.constData())) {
        for (const QString& table : std::as_const(m_context->written))
            if (table == QLatin1String("s_card") || IsMoneyRowTable(table) || IsBalanceColumn(table, QString()))
                refuse(*m_context, QStringLiteral("不能用 REPLACE 覆盖 %1 的记录").arg(table));
    }
    m_context->written.clear();
    return m_context->refusal;
}

}  // namespace server
