#include "server/clientauthorizer.h"

#include <sqlite3.h>

#include <QRegularExpression>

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

// The first keyword of a statement's text, comments and blanks skipped.
QString firstKeyword(const char* sql)
{
    static const QRegularExpression re(QStringLiteral(R"(^(?:\s+|--[^\n]*(?:\n|$)|/\*.*?\*/)*([A-Za-z_]+))"),
                                       QRegularExpression::DotMatchesEverythingOption);
    const auto m = re.match(QString::fromUtf8(sql ? sql : ""));
    return m.hasMatch() ? m.captured(1).toLower() : QString();
}

}  // namespace

int ClientAuthorizer::decide(ClientContext& context, int action, const char* a, const char* b, const char*, const char*)
{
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
            return refuse(context, QStringLiteral("命令文本不能执行 PRAGMA %1").arg(QString::fromUtf8(a ? a : "")));
        case SQLITE_FUNCTION:
            if (isOneOf(b, kRefusedFunctions))
                return refuse(context, QStringLiteral("命令文本不能调用函数 %1").arg(QString::fromUtf8(b)));
            return SQLITE_OK;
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

QString ClientAuthorizer::checkStatement(sqlite3_stmt* st)
{
    if (firstKeyword(sqlite3_sql(st)) == QLatin1String("vacuum"))
        refuse(*m_context, QStringLiteral("命令文本不能执行 VACUUM"));
    return m_context->refusal;
}

}  // namespace server
