#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

#include <functional>

namespace server {

// Slows down password guessing: after `freeFailures` failed logins for one operator code, or
// from one address, further attempts with that code or from that address are refused for a
// delay that doubles with each further failure, from `firstDelaySec` up to `maxDelaySec`.
// A successful login clears its operator code (not the address, so guessing at many codes from
// one address stays slow). Shared by every connection thread.
class LoginThrottle {
public:
    struct Settings {
        int freeFailures = 5;
        int firstDelaySec = 30;
        int maxDelaySec = 900;
    };
    using Clock = std::function<qint64()>;  // milliseconds on a monotonic clock

    explicit LoginThrottle(Settings settings, Clock clock = {});

    // Seconds `code` from `address` must still wait before it may try; 0 when it may now.
    int waitSeconds(const QString& code, const QString& address);
    void failed(const QString& code, const QString& address);
    void succeeded(const QString& code);

    // The same for other guesses (a password checked by a procedure), by what is guessed alone,
    // so a counter mistyping a signer's password does not lock its own address out of logging in.
    int guessWaitSeconds(const QString& key);
    void guessFailed(const QString& key);
    void guessSucceeded(const QString& key);

    const Settings& settings() const { return m_settings; }

private:
    struct Entry {
        int failures = 0;
        qint64 blockedUntilMs = 0;
    };
    void fail(const QString& key, qint64 now);
    int waitOf(const QString& key, qint64 now) const;

    Settings m_settings;
    Clock m_clock;
    QMutex m_lock;
    QHash<QString, Entry> m_entries;  // "czy:" + code, "ip:" + address
};

}  // namespace server
