#include "server/connectionhandler.h"

#include <QCborArray>
#include <QHostInfo>
#include <QSysInfo>
#include <QTcpSocket>

#include "common/datetext.h"
#include "common/password.h"
#include "common/version.h"
#include "server/applyupdates.h"
#include "server/backup.h"
#include "server/channel.h"
#include "server/commandtext.h"
#include "server/connectionregistry.h"
#include "server/database.h"
#include "server/procedures.h"
#include "server/serverstate.h"

namespace server {
namespace {

const QString kOk = QStringLiteral("ok");
const QString kError = QStringLiteral("error");

QCborMap okAnswer()
{
    QCborMap a;
    a[kOk] = true;
    return a;
}

QCborMap errorAnswer(const QString& message)
{
    QCborMap a;
    a[kOk] = false;
    a[kError] = message;
    return a;
}

QString peerHost(const QHostAddress& address)
{
    if (address.isLoopback()) return QSysInfo::machineHostName();
    const QHostInfo info = QHostInfo::fromName(address.toString());
    return info.hostName().isEmpty() ? address.toString() : info.hostName();
}

}  // namespace

ConnectionHandler::ConnectionHandler(qintptr descriptor, const ServerContext* context)
    : m_descriptor(descriptor), m_context(context)
{
}

ConnectionHandler::~ConnectionHandler()
{
    if (m_registryId) m_context->registry->remove(m_registryId);
    m_db.reset();
    if (m_counted) m_context->state->clientDisconnected();
}

void ConnectionHandler::start()
{
    m_socket = std::make_unique<QTcpSocket>();
    if (!m_socket->setSocketDescriptor(m_descriptor)) {
        emit finished();
        return;
    }
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);

    ConnectionEntry entry;
    entry.port = m_socket->peerPort();
    QHostAddress address = m_socket->peerAddress();
    if (auto v4 = address.toIPv4Address(); address.protocol() == QAbstractSocket::IPv6Protocol && v4) address = QHostAddress(v4);
    entry.ip = address.toString();
    entry.host = m_context->settings.showHost ? peerHost(address) : QString::fromLatin1(kHostNotShown);
    m_registryId = m_context->registry->add(entry, this);

    m_frameTimer.setSingleShot(true);
    m_frameTimer.setInterval(m_context->settings.frameTimeoutSec * 1000);
    connect(&m_frameTimer, &QTimer::timeout, this, [this] { m_socket->abort(); });
    if (m_context->settings.idleTimeoutMin > 0) {
        m_idleTimer.setSingleShot(true);
        m_idleTimer.setInterval(m_context->settings.idleTimeoutMin * 60 * 1000);
        connect(&m_idleTimer, &QTimer::timeout, this, &ConnectionHandler::closeConnection);
        m_idleTimer.start();
    }
    connect(m_socket.get(), &QTcpSocket::readyRead, this, &ConnectionHandler::onReadyRead);
    connect(m_socket.get(), &QTcpSocket::disconnected, this, [this] {
        if (!m_finished) {
            m_finished = true;
            emit finished();
        }
    });
    if (m_socket->bytesAvailable() > 0) onReadyRead();
}

void ConnectionHandler::closeConnection()
{
    if (!m_socket) return;
    m_socket->disconnectFromHost();
    if (m_socket->state() == QAbstractSocket::UnconnectedState && !m_finished) {
        m_finished = true;
        emit finished();
    }
}

void ConnectionHandler::onReadyRead()
{
    m_reader.append(m_socket->readAll());
    while (m_socket->state() == QAbstractSocket::ConnectedState) {
        QByteArray body;
        const auto status = m_reader.next(&body);
        if (status == common::FrameReader::Status::NeedMore) break;
        if (status == common::FrameReader::Status::TooLarge) {
            m_socket->abort();
            return;
        }
        const auto request = common::DecodeMessage(body);
        if (!request || !request->value(QLatin1String("op")).isString()) {
            m_socket->abort();
            return;
        }
        handle(*request);
    }
    // A frame that has begun must be completed in time.
    if (m_reader.hasPartial()) {
        if (!m_frameTimer.isActive()) m_frameTimer.start();
    } else {
        m_frameTimer.stop();
    }
}

void ConnectionHandler::handle(const QCborMap& request)
{
    m_context->registry->touch(m_registryId);
    if (m_idleTimer.interval() > 0) m_idleTimer.start();
    bool closeAfter = false;
    Answer answer = dispatch(request, &closeAfter);
    if (closeAfter) {
        m_socket->abort();
        return;
    }
    if (answer.body.isEmpty()) {
        answer.map[QLatin1String("id")] = request.value(QLatin1String("id"));
        answer.body = QCborValue(answer.map).toCbor();
    }
    send(answer.body);
}

void ConnectionHandler::send(const QByteArray& body)
{
    // One write, so the frame leaves in as few segments as it can.
    m_socket->write(common::FrameLength(body) + body);
    m_socket->flush();  // now, not on the next turn of the event loop
}

Database& ConnectionHandler::database()
{
    if (m_context->state->stopped()) throw DbError(QStringLiteral("服务已停止"));
    if (!m_db) {
        auto db = Database::open(m_context->config.databasePath());
        if (!m_context->state->clientConnected()) throw DbError(QStringLiteral("服务已停止"));
        m_counted = true;
        m_db = std::move(db);
    }
    return *m_db;
}

ConnectionHandler::Answer ConnectionHandler::dispatch(const QCborMap& request, bool* closeAfter)
{
    const QString op = request.value(QLatin1String("op")).toString();
    try {
        if (op == QLatin1String("login")) return {login(request)};
        if (op == QLatin1String("method")) return {method(request, closeAfter)};
        if (op != QLatin1String("open") && op != QLatin1String("execute") && op != QLatin1String("apply")) {
            *closeAfter = true;  // an unknown request: the peer does not speak this protocol
            return {};
        }
        if (!m_loggedIn) return {errorAnswer(QStringLiteral("未登录，拒绝执行"))};
        if (op == QLatin1String("open")) return open(request);
        if (op == QLatin1String("execute")) return {execute(request)};
        return {apply(request)};
    } catch (const DbError& e) {
        return {errorAnswer(e.message())};
    }
}

QCborMap ConnectionHandler::login(const QCborMap& request)
{
    const QString user = request.value(QLatin1String("user")).toString();
    const QString password = request.value(QLatin1String("password")).toString();
    QCborMap a;
    try {
        const auto rows = database().rows(QStringLiteral("SELECT mm FROM s_czy WHERE bh = ?1"), {user});
        if (rows.isEmpty()) {
            a = errorAnswer(QStringLiteral("用户编号不存在！"));
            a[QLatin1String("code")] = QLatin1String("no_user");
        } else if (!common::PasswordMatches(password, rows.first().value(0).toString())) {
            a = errorAnswer(QStringLiteral("密码错误"));
            a[QLatin1String("code")] = QLatin1String("bad_password");
        } else {
            m_loggedIn = true;
            m_operator = user;
            a = okAnswer();
        }
    } catch (const DbError& e) {
        a = errorAnswer(e.message());
        a[QLatin1String("code")] = QLatin1String("db_error");
    }
    return a;
}

ConnectionHandler::Answer ConnectionHandler::open(const QCborMap& request)
{
    const CommandText c = ParseCommandText(request.value(QLatin1String("text")).toString());
    if (c.kind == CommandText::Kind::Empty) return {errorAnswer(QStringLiteral("命令文本为空"))};
    if (c.kind == CommandText::Kind::NoPrefix) return {errorAnswer(QStringLiteral("命令文本缺少前缀 my@sql@%"))};
    Database& db = database();
    m_lastOpenSql = c.sql;
    if (const auto call = ParseExecCall(c.sql)) {
        QCborMap result = RunProcedure(db, *call);
        result[kOk] = true;
        return {result};
    }
    QCborMap head;
    head[QLatin1String("id")] = request.value(QLatin1String("id"));
    head[kOk] = true;
    return Answer(db.queryAnswer(c.sql, head));
}

QCborMap ConnectionHandler::execute(const QCborMap& request)
{
    const CommandText c = ParseCommandText(request.value(QLatin1String("text")).toString());
    QCborMap a = okAnswer();
    if (c.kind == CommandText::Kind::Empty) {
        a[QLatin1String("affected")] = 0;
        return a;
    }
    if (c.kind == CommandText::Kind::NoPrefix) return errorAnswer(QStringLiteral("命令文本缺少前缀 my@sql@%"));
    Database& db = database();
    if (const auto call = ParseExecCall(c.sql)) {
        RunProcedure(db, *call);
        a[QLatin1String("affected")] = 0;
        return a;
    }
    // All statements of one text, or none of them.
    qint64 affected;
    if (db.inTransaction()) {
        affected = db.execute(c.sql);
    } else {
        Transaction tx(db);
        affected = db.execute(c.sql);
        tx.commit();
    }
    a[QLatin1String("affected")] = affected;
    return a;
}

QCborMap ConnectionHandler::apply(const QCborMap& request)
{
    QString sql = m_lastOpenSql;
    if (request.contains(QLatin1String("text"))) {
        const CommandText c = ParseCommandText(request.value(QLatin1String("text")).toString());
        if (c.kind != CommandText::Kind::Sql) return errorAnswer(QStringLiteral("命令文本缺少前缀 my@sql@%"));
        sql = c.sql;
    }
    const qint64 applied = ApplyUpdates(database(), TableOfSelect(sql), request.value(QLatin1String("fields")).toArray(),
                                        request.value(QLatin1String("changes")).toArray());
    QCborMap a = okAnswer();
    a[QLatin1String("applied")] = applied;
    return a;
}

QCborMap ConnectionHandler::method(const QCborMap& request, bool* closeAfter)
{
    const QString name = request.value(QLatin1String("name")).toString();
    const QCborArray args = request.value(QLatin1String("args")).toArray();
    if (name == QLatin1String("getmaxcount")) {
        QCborMap a = okAnswer();
        a[QLatin1String("version")] = QString::fromLatin1(common::kVersionText);
        a[QLatin1String("count")] = m_context->state->sessionListCount();
        return a;
    }
    if (name == QLatin1String("sock_del")) {
        m_context->registry->sockDel(args.at(0).toString());
        return okAnswer();
    }
    if (name == QLatin1String("back_sj")) {
        if (!m_loggedIn) return errorAnswer(QStringLiteral("未登录，拒绝执行"));
        const bool flag = BackupDatabase(m_context->config.databasePath(),
                                         DailyBackupPath(m_context->config.backDir(), QDate::currentDate()));
        QCborMap a = okAnswer();
        a[QLatin1String("flag")] = flag;
        return a;
    }
    *closeAfter = true;
    return {};
}

}  // namespace server
