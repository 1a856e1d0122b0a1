/*
 * Implements the engine-independent parts of Database. Opening delegates to SQLite, and a
 * failure's message prefers the connection's explainer. Whole answers are gathered from stream().
 * Transaction and ReadTransaction begin in their constructors and roll back in their destructors,
 * the write one unless commit() ran.
 */
#include "server/database.h"

#include "common/frame.h"
#include "server/sqlitedatabase.h"

namespace server {

std::unique_ptr<Database> Database::open(const QString& path)
{
    return SqliteDatabase::open(path);
}

QString Database::failure() const
{
    if (m_explain) {
        // An explainer that returns empty falls back to the engine's message.
        if (const QString reason = m_explain(); !reason.isEmpty()) return reason;
    }
    return engineMessage();
}

QByteArray Database::queryAnswer(const QString& sql, const QCborMap& head)
{
    QByteArray body;
    // The sink keeps every piece and always returns true, so streaming never stops early.
    stream(sql, head, [&body](const QByteArray& piece, bool) {
        body += piece;
        return true;
    });
    return body;
}

QCborMap Database::query(const QString& sql)
{
    // An answer that does not decode yields an empty map.
    return common::DecodeMessage(queryAnswer(sql, {})).value_or(QCborMap());
}

QVariant Database::scalar(const QString& sql, const QVariantList& params)
{
    const auto r = rows(sql, params);
    // No row, or a row without columns, gives a null QVariant.
    return r.isEmpty() || r.first().isEmpty() ? QVariant() : r.first().first();
}

QString DuplicateKeyMessage(const QString& columns)
{
    return QStringLiteral("记录重复（UNIQUE）：%1 已有相同的值").arg(columns);
}

bool Database::hasTable(const QString& name)
{
    // The catalogue view both engines serve.
    return scalar(QStringLiteral("SELECT count(*) FROM sysobjects WHERE xtype = 'U' AND lower(name) = lower(?1)"), {name})
               .toLongLong() > 0;
}

Transaction::Transaction(Database& db) : m_db(db)
{
    m_db.begin(Database::Begin::Write);
}

Transaction::~Transaction()
{
    // Rollback errors are swallowed because a destructor must not throw.
    if (!m_done && m_db.inTransaction()) {
        try {
            m_db.rollback();
        } catch (const DbError&) {
        }
    }
}

void Transaction::commit()
{
    m_db.commit();
    m_done = true;
}

ReadTransaction::ReadTransaction(Database& db) : m_db(db)
{
    m_db.begin(Database::Begin::Read);
}

ReadTransaction::~ReadTransaction()
{
    // Always rolled back, so nothing written inside outlives the transaction.
    if (!m_db.inTransaction()) return;
    try {
        m_db.rollback();
    } catch (const DbError&) {
    }
}

}  // namespace server
