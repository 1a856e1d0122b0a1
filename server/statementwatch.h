#pragma once

#include <QString>

#include <atomic>
#include <chrono>

struct sqlite3;

namespace server {

// Stops the statement a connection runs when it has run longer than the time limit, when its
// client has gone, or when the server stops: SQLite's progress handler interrupts it, and the
// busy handler stops waiting for a lock for the same reasons.
class StatementWatch {
public:
    enum class Reason { None, TimeLimit, ClientGone, Stopping };

    StatementWatch(int limitSec, const std::atomic<bool>* stopping) : m_limit(limitSec), m_stopping(stopping) {}

    // The socket whose peer is watched (-1: none).
    void setSocket(int descriptor) { m_socket = descriptor; }
    // Installs the handlers on `db`; this object outlives the connection.
    void attach(sqlite3* db);
    // A statement starts now: its time runs from here.
    void restart();
    // The reason the last statement was stopped (None when it was not).
    Reason reason() const { return m_reason; }
    // Clears the reason at the start of a request.
    void clear() { m_reason = Reason::None; }
    QString message() const;
    // True when the reason to stop holds now (polls the socket at most every few milliseconds).
    bool shouldStop();
    // True when the peer has closed or reset the connection.
    bool clientGone() const;

private:
    static int progress(void* self);
    static int busy(void* self, int count);

    int m_limit;
    const std::atomic<bool>* m_stopping;
    int m_socket = -1;
    Reason m_reason = Reason::None;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point m_lastPoll{};
};

}  // namespace server
