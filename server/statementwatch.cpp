/*
 * Watches a running statement through two SQLite callbacks. The progress handler asks shouldStop()
 * every 2000 virtual machine steps and interrupts the statement when it answers true. The busy
 * handler retries a locked database every 5 ms until shouldStop() or 60 seconds of retries. A
 * reason, once set, sticks until clear(), so every later callback stops too.
 */
#include "server/statementwatch.h"

#include <sqlite3.h>

#include <poll.h>

#include <thread>

namespace server {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPollEvery = std::chrono::milliseconds(20);
constexpr int kStepsPerCheck = 2000;  // virtual machine steps between two progress calls
constexpr auto kBusySleep = std::chrono::milliseconds(5);
constexpr auto kBusyWait = std::chrono::seconds(60);  // a lock held longer than this fails

}  // namespace

void StatementWatch::attach(sqlite3* db)
{
    sqlite3_progress_handler(db, kStepsPerCheck, &StatementWatch::progress, this);
    sqlite3_busy_handler(db, &StatementWatch::busy, this);
}

void StatementWatch::restart()
{
    m_start = Clock::now();
}

bool StatementWatch::clientGone() const
{
    if (m_socket < 0) return false;
    pollfd p{m_socket, POLLRDHUP, 0};
    // A zero time-out makes the poll only look. POLLRDHUP, which is Linux-specific, reports a peer
    // that closed its writing side.
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL));
}

bool StatementWatch::shouldStop()
{
    if (m_reason != Reason::None) return true;
    const auto now = Clock::now();
    // The order sets the reason: a server stop wins over the time limit, which wins over a gone
    // client. The socket is polled at most every 20 ms, because this runs every 2000 steps.
    if (m_stopping && m_stopping->load(std::memory_order_relaxed))
        m_reason = Reason::Stopping;
    else if (now - m_start > std::chrono::seconds(m_limit))
        m_reason = Reason::TimeLimit;
    else if (now - m_lastPoll > kPollEvery) {
        m_lastPoll = now;
        if (clientGone()) m_reason = Reason::ClientGone;
    }
    return m_reason != Reason::None;
}

int StatementWatch::progress(void* self)
{
    return static_cast<StatementWatch*>(self)->shouldStop() ? 1 : 0;
}

int StatementWatch::busy(void* self, int count)
{
    auto* w = static_cast<StatementWatch*>(self);
    // count is the number of earlier retries, so after 12000 sleeps of 5 ms the wait gives up and
    // the statement gets SQLITE_BUSY.
    if (w->shouldStop() || count * kBusySleep >= kBusyWait) return 0;
    std::this_thread::sleep_for(kBusySleep);
    return 1;
}

QString StatementWatch::message() const
{
    switch (m_reason) {
        case Reason::TimeLimit:
            return QStringLiteral("语句执行超过 %1 秒，已中止").arg(m_limit);
        case Reason::ClientGone:
            return QStringLiteral("客户端已断开，语句已中止");
        case Reason::Stopping:
            return QStringLiteral("服务器正在停止，语句已中止");
        case Reason::None:
            break;
    }
    return {};
}

}  // namespace server
