/*
 * Counts failed attempts per operator code, per client address and per "guess:" key in one
 * mutex-guarded map. Once a key has used up its free failures it is blocked for a delay that
 * doubles with each further failure, up to a cap. Callers ask for the wait before an attempt and
 * report failure or success after it. A login success removes only the code's entry, so the
 * address's count keeps growing. Time comes from the injected clock or from a process-wide
 * monotonic timer.
 */
#include "server/loginthrottle.h"

#include <QElapsedTimer>

#include <algorithm>

namespace server {
namespace {

QString codeKey(const QString& code)
{
    return QStringLiteral("czy:") + code;
}

QString addressKey(const QString& address)
{
    return QStringLiteral("ip:") + address;
}

qint64 monotonicMs()
{
    // Started on first use; afterwards, milliseconds elapsed since that first call.
    static QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}

}  // namespace

LoginThrottle::LoginThrottle(Settings settings, Clock clock)
    : m_settings(settings), m_clock(clock ? std::move(clock) : Clock(monotonicMs))
{
    // The settings are clamped: at least one free failure, a first delay not below 0, and a cap
    // not below the first delay.
    m_settings.freeFailures = std::max(1, m_settings.freeFailures);
    m_settings.firstDelaySec = std::max(0, m_settings.firstDelaySec);
    m_settings.maxDelaySec = std::max(m_settings.firstDelaySec, m_settings.maxDelaySec);
}

int LoginThrottle::waitOf(const QString& key, qint64 now) const
{
    const auto it = m_entries.constFind(key);
    if (it == m_entries.constEnd() || it->blockedUntilMs <= now) return 0;
    // Rounds up to whole seconds: 1 ms left gives 1 second, and 1001 ms gives 2.
    return int((it->blockedUntilMs - now + 999) / 1000);
}

int LoginThrottle::waitSeconds(const QString& code, const QString& address)
{
    QMutexLocker lock(&m_lock);
    const qint64 now = m_clock();
    return std::max(waitOf(codeKey(code), now), waitOf(addressKey(address), now));
}

void LoginThrottle::fail(const QString& key, qint64 now)
{
    // Guessing at endless codes must not grow the table without end: what no longer blocks goes.
    if (m_entries.size() > 100000) {
        // When the map grows past 100000 entries, every entry that is not blocking now is dropped,
        // counts below the free allowance included.
        for (auto it = m_entries.begin(); it != m_entries.end();)
            it = it->blockedUntilMs <= now ? m_entries.erase(it) : std::next(it);
    }
    Entry& e = m_entries[key];
    ++e.failures;
    const int beyond = e.failures - m_settings.freeFailures;
    if (beyond < 0) return;
    // The delay doubles with each failure past the free ones: first, 2 × first, 4 × first ...
    qint64 delay = m_settings.firstDelaySec;
    // For example, with 3 free failures, a first delay of 5 and a cap of 60, the 3rd failure
    // blocks for 5 s, the 4th for 10 and the 5th for 20. The 7th would reach 80, which is capped
    // to 60.
    for (int i = 0; i < beyond && delay < m_settings.maxDelaySec; ++i) delay *= 2;
    delay = std::min<qint64>(delay, m_settings.maxDelaySec);
    e.blockedUntilMs = now + delay * 1000;
}

void LoginThrottle::failed(const QString& code, const QString& address)
{
    QMutexLocker lock(&m_lock);
    const qint64 now = m_clock();
    fail(codeKey(code), now);
    fail(addressKey(address), now);
}

void LoginThrottle::succeeded(const QString& code)
{
    QMutexLocker lock(&m_lock);
    // Only the code's entry is cleared; the address entry stays.
    m_entries.remove(codeKey(code));
}

int LoginThrottle::guessWaitSeconds(const QString& key)
{
    QMutexLocker lock(&m_lock);
    return waitOf(QStringLiteral("guess:") + key, m_clock());
}

void LoginThrottle::guessFailed(const QString& key)
{
    QMutexLocker lock(&m_lock);
    fail(QStringLiteral("guess:") + key, m_clock());
}

void LoginThrottle::guessSucceeded(const QString& key)
{
    QMutexLocker lock(&m_lock);
    m_entries.remove(QStringLiteral("guess:") + key);
}

}  // namespace server
