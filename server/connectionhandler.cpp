/*
 * Serves one client connection. It takes over the socket, tells TLS clients from plain ones by
 * their first byte, reads length-framed CBOR requests one at a time, and answers each with the
 * request's id. handle filters out unknown operations and then dispatch routes the request to
 * login, open, execute, apply or method; only login and getmaxcount work before a successful
 * login. The database is opened on first use and kept for the connection's life. m_client holds
 * the operator and the rights and database names that are refreshed before writes, m_watch times
 * each statement, and report procedures may run on a standby PostgreSQL server, falling back to
 * the main database.
 */
#include "server/connectionhandler.h"

#include <QCborArray>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QHostInfo>
#include <QSysInfo>
#include <QSslSocket>
#include <QTcpSocket>

#include "common/channeltls.h"
#include "common/datetext.h"
#include "common/password.h"
#include "common/version.h"
#include "server/applyupdates.h"
#include "server/backup.h"
#include "server/channel.h"
#include "server/commandtext.h"
#include "server/connectionregistry.h"
#include "server/attach.h"
#include "server/database.h"
#include "server/loginthrottle.h"
#include "server/procedures.h"
#include "server/reportprocedures.h"
#include "server/serverlog.h"
#include "server/serverstate.h"

namespace server {
namespace {

// These are the keys of the answer maps built here: ok is always present, error only when ok is
// false.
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

// The text field `name` of a request; throws naming it when it is missing or no text.
QString textField(const QCborMap& request, const char* name)
{
    const QCborValue v = request.value(QLatin1String(name));
    if (!v.isString()) throw DbError(QStringLiteral("请求的字段 %1 缺少或不是文本").arg(QLatin1String(name)));
    return v.toString();
}

// This works like textField but for an array field. An absent field throws too, so callers test
// contains first when the field is optional.
QCborArray arrayField(const QCborMap& request, const char* name)
{
    const QCborValue v = request.value(QLatin1String(name));
    if (!v.isArray()) throw DbError(QStringLiteral("请求的字段 %1 缺少或不是数组").arg(QLatin1String(name)));
    return v.toArray();
}

// One mebibyte is both the most read from the socket at once and the size of the socket's read
// buffer.
constexpr qint64 kReadChunk = 1 << 20;
constexpr char kTlsHandshakeRecord = 0x16;  // the first byte a TLS client sends

// A loopback peer is named after this machine. Any other peer is looked up from its address text,
// which blocks this thread; when no name comes back, the address itself is used.
QString peerHost(const QHostAddress& address)
{
    if (address.isLoopback()) return QSysInfo::machineHostName();
    const QHostInfo info = QHostInfo::fromName(address.toString());
    return info.hostName().isEmpty() ? address.toString() : info.hostName();
}

}  // namespace

// The constructor only stores its arguments; start creates the socket. m_watch gets the configured
// command timeout and the shared stop flag.
ConnectionHandler::ConnectionHandler(qintptr descriptor, const ServerContext* context, const std::atomic<bool>* stopping)
    : m_descriptor(descriptor), m_context(context), m_stopping(stopping), m_watch(context->config.commandTimeoutSec, stopping)
{
}

// The destructor leaves the registry first, then closes the report database and then the main one.
// The client count is given back only if database() had taken it.
ConnectionHandler::~ConnectionHandler()
{
    if (m_registryId) m_context->registry->remove(m_registryId);
    m_reportDb.reset();
    m_db.reset();
    if (m_counted) m_context->state->clientDisconnected();
}

void ConnectionHandler::start()
{
    // With TLS configured, the socket is a QSslSocket that starts unencrypted, and onReadyRead
    // decides from the first byte whether to start the handshake.
    if (m_context->tls) {
        // The first byte tells a TLS client (a handshake record) from a plain one.
        auto ssl = std::make_unique<QSslSocket>();
        ssl->setSslConfiguration(*m_context->tls);
        m_socket = std::move(ssl);
        m_awaitingFirstByte = true;
    } else {
        m_socket = std::make_unique<QTcpSocket>();
    }
    // If the socket cannot take the descriptor, the connection ends at once and nothing is
    // registered.
    if (!m_socket->setSocketDescriptor(m_descriptor)) {
        emit finished();
        return;
    }
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // Requests are taken one at a time: what a client sends ahead waits in the system's buffers.
    m_socket->setReadBufferSize(kReadChunk);
    m_watch.setSocket(static_cast<int>(m_socket->socketDescriptor()));

    ConnectionEntry entry;
    entry.port = m_socket->peerPort();
    QHostAddress address = m_socket->peerAddress();
    // toIPv4Address is non-zero for an IPv4-mapped IPv6 peer, which is then registered, and
    // logged, in dotted IPv4 form.
    if (auto v4 = address.toIPv4Address(); address.protocol() == QAbstractSocket::IPv6Protocol && v4) address = QHostAddress(v4);
    entry.ip = address.toString();
    m_peerAddress = entry.ip;
    // When showHost is off, no name lookup is made at all.
    entry.host = m_context->settings.showHost ? peerHost(address) : QString::fromLatin1(kHostNotShown);
    m_registryId = m_context->registry->add(entry, this);

    m_frameTimer.setSingleShot(true);
    // This timer is started in onReadyRead when a frame has only partly arrived. When it expires,
    // the socket is aborted without an answer.
    m_frameTimer.setInterval(m_context->settings.frameTimeoutSec * 1000);
    connect(&m_frameTimer, &QTimer::timeout, this, [this] { m_socket->abort(); });
    // A non-positive idle timeout leaves the timer unset with interval zero, and handle's interval
    // test reads that as disabled.
    if (m_context->settings.idleTimeoutMin > 0) {
        m_idleTimer.setSingleShot(true);
        m_idleTimer.setInterval(m_context->settings.idleTimeoutMin * 60 * 1000);
        connect(&m_idleTimer, &QTimer::timeout, this, &ConnectionHandler::closeConnection);
        m_idleTimer.start();
    }
    connect(m_socket.get(), &QTcpSocket::readyRead, this, &ConnectionHandler::onReadyRead);
    // m_finished makes finished fire only once, whether this signal or closeConnection sees the
    // close first.
    connect(m_socket.get(), &QTcpSocket::disconnected, this, [this] {
        if (!m_finished) {
            m_finished = true;
            emit finished();
        }
    });
    // Bytes that arrived before readyRead was connected raise no signal, so they are read now.
    if (m_socket->bytesAvailable() > 0) onReadyRead();
}

void ConnectionHandler::closeConnection()
{
    if (!m_socket) return;
    m_socket->disconnectFromHost();
    // disconnectFromHost can close at once when nothing is waiting to be written. In that case
    // finished is emitted here; otherwise the disconnected signal emits it later.
    if (m_socket->state() == QAbstractSocket::UnconnectedState && !m_finished) {
        m_finished = true;
        emit finished();
    }
}

void ConnectionHandler::onReadyRead()
{
    if (m_busy) return;  // the request being answered takes the rest when it is done
    if (m_awaitingFirstByte) {
        char first = 0;
        // peek leaves the byte in the socket, so the handshake or the frame reader still sees it.
        // With no byte yet, the decision waits for the next readyRead.
        if (m_socket->peek(&first, 1) < 1) return;
        m_awaitingFirstByte = false;
        if (first == kTlsHandshakeRecord) {
            auto* ssl = static_cast<QSslSocket*>(m_socket.get());
            connect(ssl, &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
                QStringList why;
                for (const QSslError& e : errors) why << e.errorString();
                ServerLog(QStringLiteral("加密连接握手失败：地址 %1，%2").arg(m_peerAddress, why.join(QStringLiteral("；"))));
            });
            // The handshake runs on later events. Decrypted requests come back through readyRead,
            // and since m_awaitingFirstByte is already false they go straight to the frame loop.
            ssl->startServerEncryption();
            return;
        }
        // A plain client: its first request is answered, in plain, that TLS is required.
        m_plainRefused = true;
    }
    // m_busy also covers everything handle does inside the loop. A readyRead raised while an
    // answer is being written returns at once, and this loop then picks up the data.
    m_busy = true;
    while (m_socket->state() == QAbstractSocket::ConnectedState) {
        QByteArray body;
        // Each call yields at most one complete frame. On NeedMore, up to one more chunk is read
        // and the reader tries again; the loop stops only when the socket has nothing left.
        const auto status = m_reader.next(&body);
        if (status == common::FrameReader::Status::NeedMore) {
            if (m_socket->bytesAvailable() <= 0) break;
            m_reader.append(m_socket->read(kReadChunk));
            continue;
        }
        // An oversized frame, a body that does not decode, or a request without a text op ends the
        // connection without an answer.
        if (status == common::FrameReader::Status::TooLarge) {
            m_socket->abort();
            break;
        }
        const auto request = common::DecodeMessage(body);
        if (!request || !request->value(QLatin1String("op")).isString()) {
            m_socket->abort();
            break;
        }
        handle(*request);
    }
    m_busy = false;
    // A frame that has begun must be completed in time.
    if (m_socket->state() == QAbstractSocket::ConnectedState && m_reader.hasPartial()) {
        // The timer is started only when it is not already running. Its time therefore counts from
        // when the partial frame was first seen, so a frame trickling in slowly is still cut off.
        if (!m_frameTimer.isActive()) m_frameTimer.start();
    } else {
        m_frameTimer.stop();
    }
}

void ConnectionHandler::handle(const QCborMap& request)
{
    // Each request marks the connection as in use and restarts the idle timer, and it begins with
    // no refusal and a fresh watch.
    m_context->registry->touch(m_registryId);
    if (m_idleTimer.interval() > 0) m_idleTimer.start();
    m_client.refusal.clear();
    m_watch.clear();
    m_watch.restart();
    // A peer that asks for what this protocol does not have is no client of ours.
    const QString op = request.value(QLatin1String("op")).toString();
    // An operation outside this list, or a method whose text name is not one of these three,
    // aborts the connection at once. A method whose name is not text passes this check and gets
    // the error from textField.
    static const QStringList kOps{QStringLiteral("login"), QStringLiteral("open"), QStringLiteral("execute"),
                                  QStringLiteral("apply"), QStringLiteral("method")};
    static const QStringList kMethods{QStringLiteral("getmaxcount"), QStringLiteral("back_sj"), QStringLiteral("sock_del")};
    const QCborValue name = request.value(QLatin1String("name"));
    if (!kOps.contains(op) || (op == QLatin1String("method") && name.isString() && !kMethods.contains(name.toString()))) {
        m_socket->abort();
        return;
    }
    const QCborValue id = request.value(QLatin1String("id"));
    // Without an integer id the error cannot be matched to its request, so it is sent without one.
    if (!id.isInteger()) {
        send(QCborValue(errorAnswer(QStringLiteral("请求的字段 id 缺少或不是整数"))).toCbor());
        return;
    }
    // A plain client on a TLS server gets one answer, in plain, with code tls_required.
    // disconnectFromHost then lets that answer reach the client before the connection closes.
    if (m_plainRefused) {
        QCborMap a = errorAnswer(QString::fromUtf8(common::kTlsRequiredText));
        a[QLatin1String("id")] = id.toInteger();
        a[QLatin1String("code")] = QLatin1String("tls_required");
        send(QCborValue(a).toCbor());
        ServerLog(QStringLiteral("拒绝未加密的连接：地址 %1（服务器要求 TLS）").arg(m_peerAddress));
        m_socket->disconnectFromHost();
        return;
    }
    bool closeAfter = false;
    Answer answer = dispatch(request, &closeAfter);
    // dispatch sets closeAfter for an unknown operation or method, and the peer is dropped without
    // an answer.
    if (closeAfter) {
        m_socket->abort();
        return;
    }
    // open streams its rows itself through sendPiece, with the id in the head it builds.
    if (answer.sent) return;
    QCborMap map;
    map[QLatin1String("id")] = id.toInteger();
    // The id goes in first, and the answer's keys are added after it.
    for (auto it = answer.map.cbegin(); it != answer.map.cend(); ++it) map.insert(it.key(), it.value());
    send(QCborValue(map).toCbor());
}

void ConnectionHandler::send(const QByteArray& body)
{
    // The frame is a length prefix from common::FrameLength followed by the body, written as one
    // buffer.
    writeBounded(common::FrameLength(body) + body);
}

bool ConnectionHandler::sendPiece(const QByteArray& piece, bool last)
{
    // Each piece has its own length prefix, whose flag says whether more pieces follow. The result
    // is false when the write did not go through.
    return writeBounded(common::PieceLength(piece.size(), !last) + piece);
}

bool ConnectionHandler::writeBounded(const QByteArray& bytes)
{
    if (m_socket->state() != QAbstractSocket::ConnectedState) return false;
    m_socket->write(bytes);
    m_socket->flush();  // now, not on the next turn of the event loop
    // The wait happens only while more than kMaxPendingAnswer bytes are unsent, and it lasts at
    // most frameTimeoutSec without progress.
    const int patienceMs = m_context->settings.frameTimeoutSec * 1000;
    QDeadlineTimer deadline(patienceMs);
    qint64 pending = m_socket->bytesToWrite();
    while (pending > kMaxPendingAnswer) {
        // The connection is aborted, and false returned, when the server stops, the peer goes
        // away, or no byte has left the buffer for the whole patience period.
        if (m_stopping->load() || m_socket->state() != QAbstractSocket::ConnectedState || deadline.hasExpired()) {
            m_socket->abort();
            return false;
        }
        m_socket->waitForBytesWritten(50);
        const qint64 now = m_socket->bytesToWrite();
        // Progress restarts the deadline. A client that reads slowly but steadily keeps its
        // connection; one that stops reading is cut off after frameTimeoutSec.
        if (now < pending) deadline.setRemainingTime(patienceMs);  // the client reads: be patient again
        pending = now;
    }
    return true;
}

Database& ConnectionHandler::database()
{
    // A stopped server refuses every request that needs the database, even when a connection is
    // already open.
    if (m_context->state->stopped()) throw DbError(QStringLiteral("服务已停止"));
    if (m_db && m_db->engine() == Engine::Postgres && static_cast<PgDatabase&>(*m_db).idleConnectionLost()) {
        // The database server went away (stopped, failed over): connect afresh, which with
        // several hosts configured finds the one taking writes now. Between requests no
        // transaction is open, so nothing of the client's is lost.
        ServerLog(QStringLiteral("数据库连接已断开，重新连接：%1").arg(m_context->config.databaseLabel()));
        m_db.reset();
    }
    if (!m_db) {
        auto db = OpenDatabase(m_context->config);
        // The connection is counted once, after its first successful open. If the state refuses
        // the count, the newly opened database is dropped as the exception leaves this scope.
        if (!m_counted && !m_context->state->clientConnected()) throw DbError(QStringLiteral("服务已停止"));
        m_counted = true;
        db->watch(&m_watch);
        // When a statement fails, the client rules' refusal explains the error if there is one;
        // otherwise the watch's message does.
        db->setExplainer([this] {
            if (!m_client.refusal.isEmpty()) return m_client.refusal;
            return m_watch.message();
        });
        m_db = std::move(db);
    }
    return *m_db;
}

ConnectionHandler::Answer ConnectionHandler::dispatch(const QCborMap& request, bool* closeAfter)
{
    const QString op = request.value(QLatin1String("op")).toString();
    try {
        // login and method are taken before login, and each checks for itself what it needs.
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

Database::Hooks ConnectionHandler::clientHooks(ClientRules& rules)
{
    Database::Hooks hooks;
    // rules is captured by reference, so the hooks may run only while the caller's rules object
    // lives. In open and execute, both sit in the same scope.
    hooks.check = [&rules](const QByteArray& statement) {
        const QString refusal = rules.checkStatement(statement);
        if (!refusal.isEmpty()) throw DbError(refusal);
    };
    // Each statement starts with the full command timeout.
    hooks.starting = [this] { m_watch.restart(); };
    return hooks;
}

QCborMap ConnectionHandler::runCall(Database& db, ExecCall& call)
{
    // The procedure is told who calls it and the path of the day's backup file in the server's
    // back folder.
    call.caller = m_client.operatorCode;
    call.backupFile = DailyBackupPath(m_context->config.backDir(), QDate::currentDate());
    // A password checked by a procedure is a guess like a login: slowed the same way, per
    // operator or card guessed at.
    const QString name = call.name.toLower();
    QString guessed;
    // The throttle key is czy: or card: followed by the trimmed first argument; for p_czy_xgmm it
    // is czy: followed by the calling operator. Checking operator 001's password, for example,
    // uses the key czy:001.
    if (name == QLatin1String("p_czy_mm")) guessed = QStringLiteral("czy:") + Arg(call, 0).trimmed();
    else if (name == QLatin1String("p_card_mm")) guessed = QStringLiteral("card:") + Arg(call, 0).trimmed();
    else if (name == QLatin1String("p_czy_xgmm")) guessed = QStringLiteral("czy:") + call.caller;
    LoginThrottle* throttle = guessed.isEmpty() ? nullptr : m_context->throttle;
    if (throttle) {
        // While the key is held back, the procedure does not run; the answer is result 0 with the
        // wait in its message.
        if (const int wait = throttle->guessWaitSeconds(guessed); wait > 0) {
            ServerLog(QStringLiteral("密码核对暂缓：%1，操作员 %2，地址 %3，%4 秒后才可再试").arg(guessed, call.caller, m_peerAddress).arg(wait));
            return ProcedureAnswer(QStringLiteral("0"), QStringLiteral("密码错误次数过多，请 %1 秒后再试").arg(wait));
        }
    }
    QCborMap answer = IsReportProcedure(name) ? runReport(db, call) : RunProcedure(db, call);
    if (throttle) {
        // A guess counts as right only when the first column of the first row reads 1. Any other
        // answer, including an empty one, counts as a failure, and a procedure that throws records
        // neither.
        if (answer.value(QLatin1String("rows")).toArray().at(0).toArray().at(0).toString() == QLatin1String("1")) {
            throttle->guessSucceeded(guessed);
        } else {
            throttle->guessFailed(guessed);
            ServerLog(QStringLiteral("密码核对失败：%1，操作员 %2，地址 %3").arg(guessed, call.caller, m_peerAddress));
        }
    }
    return answer;
}

QCborMap ConnectionHandler::runReport(Database& db, const ExecCall& call)
{
    // Without a usable standby, the report runs on the main database.
    PgDatabase* standby = reportDatabase();
    if (!standby) return RunProcedure(db, call);
    try {
        return RunProcedure(*standby, call);
    } catch (const DbError& e) {
        // Only a lost connection sends the report back to the main database. Any other error
        // belongs to the report and reaches the client.
        if (!standby->connectionLost()) throw;  // the report's own failure, as on the primary
        reportStandbyFailed(e.message());
        return RunProcedure(db, call);
    }
}

PgDatabase* ConnectionHandler::reportDatabase()
{
    // The standby is used only when configured. A live standby connection is reused, and after a
    // failure no new connection is tried until m_reportRetry expires.
    if (!m_context->config.reportsOnStandby()) return nullptr;
    if (m_reportDb) return m_reportDb.get();
    if (!m_reportRetry.hasExpired()) return nullptr;
    try {
        m_reportDb = PgDatabase::connect(m_context->config.reportPgSettings());
        m_reportDb->watch(&m_watch);
        // Unlike the main database's explainer, this one consults no refusal, only the watch.
        m_reportDb->setExplainer([this] { return m_watch.message(); });
        return m_reportDb.get();
    } catch (const DbError& e) {
        reportStandbyFailed(e.message());
        return nullptr;
    }
}

void ConnectionHandler::reportStandbyFailed(const QString& why)
{
    // The standby's host and port are logged, its connection is dropped, and no reconnection is
    // tried for a minute.
    const PgSettings s = m_context->config.reportPgSettings();
    ServerLog(QStringLiteral("报表备用库 %1:%2 不可用，报表改在主库上运行：%3").arg(s.host, s.port, why));
    m_reportDb.reset();
    m_reportRetry.setRemainingTime(60000);
}

void ConnectionHandler::readClientRules(Database& db)
{
    // Rights as they are now: a right taken away holds from the next request on.
    m_client.rights.clear();
    // Rights are read fresh before every execute and apply, so rights granted or taken since the
    // last request already count.
    for (const auto& row : db.rows(QStringLiteral("SELECT mch FROM s_czy_qx WHERE bh = ?1"), {m_client.operatorCode}))
        m_client.rights.insert(row.value(0).toString());
    // Only SQLite needs the database's names, for ClientAuthorizer's rule against temporary
    // objects that share a database object's name.
    if (db.engine() != Engine::Sqlite) return;
    // The database's own names change only when the server's procedures change the schema.
    const qint64 version = db.scalar(QStringLiteral("PRAGMA main.schema_version")).toLongLong();
    if (version != m_schemaVersion) {
        m_client.mainNames.clear();
        for (const auto& row : db.rows(QStringLiteral("SELECT lower(name) FROM main.sqlite_master")))
            m_client.mainNames.insert(row.value(0).toString());
        m_schemaVersion = version;
    }
}

QCborMap ConnectionHandler::login(const QCborMap& request)
{
    const QString user = textField(request, "user");
    const QString password = textField(request, "password");
    QCborMap a;
    // A connection is one operator's for its whole life.
    if (m_loggedIn && user != m_client.operatorCode) {
        a = errorAnswer(QStringLiteral("本连接已由 %1 登录，不能换成其他用户；请重新连接后登录").arg(m_client.operatorCode));
        a[QLatin1String("code")] = QLatin1String("switch_refused");
        return a;
    }
    LoginThrottle* throttle = m_context->throttle;
    if (throttle) {
        // The throttle is asked about this user and address before any query runs, so a held-back
        // login reaches the database not at all.
        if (const int wait = throttle->waitSeconds(user, m_peerAddress); wait > 0) {
            ServerLog(QStringLiteral("登录暂缓：用户编号 %1，地址 %2，失败次数过多，%3 秒后才可再试").arg(user, m_peerAddress).arg(wait));
            a = errorAnswer(QStringLiteral("登录失败次数过多，请 %1 秒后再试").arg(wait));
            a[QLatin1String("code")] = QLatin1String("throttled");
            return a;
        }
    }
    // The typed password is never logged, only who tried from where.
    const auto failed = [&](const QString& why) {
        // Every failure, whether an unknown user or a wrong password, counts against this user and
        // address.
        if (throttle) throttle->failed(user, m_peerAddress);
        ServerLog(QStringLiteral("登录失败：%1，用户编号 %2，地址 %3").arg(why, user, m_peerAddress));
    };
    try {
        const auto rows = database().rows(QStringLiteral("SELECT mm FROM s_czy WHERE bh = ?1"), {user});
        if (rows.isEmpty()) {
            failed(QStringLiteral("用户编号不存在"));
            a = errorAnswer(QStringLiteral("用户编号不存在！"));
            a[QLatin1String("code")] = QLatin1String("no_user");
        } else if (!common::PasswordMatches(password, rows.first().value(0).toString())) {
            failed(QStringLiteral("密码错误"));
            a = errorAnswer(QStringLiteral("密码错误"));
            a[QLatin1String("code")] = QLatin1String("bad_password");
        } else {
            // A success clears the throttle for the user, keyed without the address.
            if (throttle) throttle->succeeded(user);
            m_loggedIn = true;
            m_client.operatorCode = user;
            a = okAnswer();
        }
    } catch (const DbError& e) {
        // A database that cannot be opened or read answers with code db_error and is not counted
        // as a failed guess.
        a = errorAnswer(e.message());
        a[QLatin1String("code")] = QLatin1String("db_error");
    }
    return a;
}

ConnectionHandler::Answer ConnectionHandler::open(const QCborMap& request)
{
    const CommandText c = ParseCommandText(textField(request, "text"));
    if (c.kind == CommandText::Kind::Empty) return {errorAnswer(QStringLiteral("命令文本为空"))};
    if (c.kind == CommandText::Kind::NoPrefix) return {errorAnswer(QStringLiteral("命令文本缺少前缀 my@sql@%"))};
    Database& db = database();
    // The text is kept for apply, which by default writes back into the table of the last opened
    // SELECT. It is stored even when the text is a procedure call.
    m_lastOpenSql = c.sql;
    if (auto call = ParseExecCall(c.sql)) {
        QCborMap result = runCall(db, *call);
        result[kOk] = true;
        return {result};
    }
    QCborMap head;
    head[QLatin1String("id")] = request.value(QLatin1String("id")).toInteger();
    const auto rules = db.clientRules(&m_client);
    // The head carries the request's id. Pieces go out through sendPiece as rows are produced,
    // with each statement checked by the client rules.
    db.stream(c.sql, head, [this](const QByteArray& piece, bool last) { return sendPiece(piece, last); }, clientHooks(*rules));
    return Answer::alreadySent();
}

QCborMap ConnectionHandler::execute(const QCborMap& request)
{
    const CommandText c = ParseCommandText(textField(request, "text"));
    QCborMap a = okAnswer();
    // Unlike in open, an empty text is no error here: it succeeds with nothing affected.
    if (c.kind == CommandText::Kind::Empty) {
        a[QLatin1String("affected")] = 0;
        return a;
    }
    if (c.kind == CommandText::Kind::NoPrefix) return errorAnswer(QStringLiteral("命令文本缺少前缀 my@sql@%"));
    Database& db = database();
    if (auto call = ParseExecCall(c.sql)) {
        const QCborMap answer = runCall(db, *call);
        const QString result = answer.value(QLatin1String("rows")).toArray().at(0).toArray().at(0).toString();
        // A result of 0 means the procedure changed nothing; its reason, when one is given, is
        // appended.
        if (result == QLatin1String("0")) {
            const QString reason = answer.value(QLatin1String("reason")).toString();
            return errorAnswer(QStringLiteral("存储过程 %1 没有完成，没有修改任何数据").arg(call->name) +
                               (reason.isEmpty() ? QString() : QStringLiteral("：") + reason));
        }
        a[QLatin1String("result")] = result;
        // A procedure call always reports affected as 0.
        a[QLatin1String("affected")] = 0;
        return a;
    }
    readClientRules(db);
    // All statements of one text, or none of them: the transaction is the server's, and the
    // client rules refuse any statement that would end or nest it.
    Transaction tx(db);
    qint64 affected;
    {
        // The rules live only inside this block, so they are already gone when tx.commit() ends
        // the transaction.
        const auto rules = db.clientRules(&m_client);
        affected = db.execute(c.sql, clientHooks(*rules));
    }
    tx.commit();
    a[QLatin1String("affected")] = affected;
    return a;
}

QCborMap ConnectionHandler::apply(const QCborMap& request)
{
    // Without a text of its own, apply works on the last text opened on this connection; if
    // nothing was opened, the table name is empty.
    QString sql = m_lastOpenSql;
    const QCborArray fields = arrayField(request, "fields");
    const QCborArray changes = arrayField(request, "changes");
    // Every field must be text before anything touches the database.
    for (const QCborValue& f : fields)
        if (!f.isString()) throw DbError(QStringLiteral("请求的字段 fields 只能包含文本"));
    if (request.contains(QLatin1String("text"))) {
        const CommandText c = ParseCommandText(textField(request, "text"));
        // Here an empty text is refused as well, with the missing-prefix message.
        if (c.kind != CommandText::Kind::Sql) return errorAnswer(QStringLiteral("命令文本缺少前缀 my@sql@%"));
        sql = c.sql;
    }
    Database& db = database();
    readClientRules(db);
    // Rights are re-read first, and ApplyUpdates gets the connection's context for its write
    // checks. The answer reports how many changes were applied.
    const qint64 applied = ApplyUpdates(db, TableOfSelect(sql), fields, changes, &m_client);
    QCborMap a = okAnswer();
    a[QLatin1String("applied")] = applied;
    return a;
}

QCborMap ConnectionHandler::method(const QCborMap& request, bool* closeAfter)
{
    const QString name = textField(request, "name");
    // args is optional; a missing or short list gives undefined values through at.
    const QCborArray args = request.contains(QLatin1String("args")) ? arrayField(request, "args") : QCborArray();
    // getmaxcount needs no login: it reports the server's version and the session list count.
    if (name == QLatin1String("getmaxcount")) {
        QCborMap a = okAnswer();
        a[QLatin1String("version")] = QString::fromLatin1(common::kVersionText);
        a[QLatin1String("count")] = m_context->state->sessionListCount();
        return a;
    }
    if (name == QLatin1String("sock_del")) {
        if (!m_loggedIn) return errorAnswer(QStringLiteral("未登录，拒绝执行"));
        // The first argument must be text; when it is absent, its undefined value is refused the
        // same way.
        if (!args.at(0).isString()) throw DbError(QStringLiteral("sock_del 的参数必须是计算机名称（文本）"));
        m_context->registry->sockDel(m_registryId, args.at(0).toString());
        return okAnswer();
    }
    if (name == QLatin1String("back_sj")) {
        if (!m_loggedIn) return errorAnswer(QStringLiteral("未登录，拒绝执行"));
        // This is the same daily file that runCall hands to procedures as their backup target.
        const QString file = DailyBackupPath(m_context->config.backDir(), QDate::currentDate());
        QString why;
        const bool flag = database().backup(file, &why);
        // A failed backup is logged with the operator and the reason, and is still answered with
        // ok, flag false and the reason.
        if (!flag) ServerLog(QStringLiteral("数据备份失败：%1，操作员 %2：%3").arg(file, m_client.operatorCode, why));
        QCborMap a = okAnswer();
        a[QLatin1String("flag")] = flag;
        // The file's name in the server's back folder (the folder stays the server's), and why
        // it failed.
        a[QLatin1String("file")] = QFileInfo(file).fileName();
        if (!flag) a[QLatin1String("reason")] = why;
        return a;
    }
    *closeAfter = true;
    return {};
}

}  // namespace server
