/*
 * Turns bytes into printable text and back. Each byte is XORed with the high byte of a 16-bit
 * running key, and the key then advances from the scrambled byte. Every three scrambled bytes are
 * then packed, little-endian, into four 6-bit characters taken from a 64-character alphabet. Since
 * the key advances from the scrambled byte on both sides, unscrambling replays the same key
 * sequence. The string forms convert through GBK first.
 */
#include "common/scrambler.h"

#include <array>

#include "common/gbk.h"

namespace common {
namespace {

constexpr quint16 kMultiplier = 0x6D4B;
constexpr quint16 kAddend = 0x3B19;

// 64 printable characters in the system's own order; none of them is special in an INI file
// or inside a quoted SQL text.
constexpr char kAlphabet[] = "kR7wQ2mZ_xV9cT4bN0hLpY6sD1gJ-fU8aE3oK5iWzHqBnMvXrCtGyPlFuAeSdIjO";
static_assert(sizeof(kAlphabet) == 65);

// Characters that are not in the alphabet map to 0, so they decode without any error.
const std::array<int, 256>& reverseAlphabet()
{
    static const std::array<int, 256> rev = [] {
        std::array<int, 256> r{};
        r.fill(0);
        for (int i = 0; i < 64; ++i) r[static_cast<unsigned char>(kAlphabet[i])] = i;
        return r;
    }();
    return rev;
}

// The sum and product are computed in 32 bits and then cut down to 16, so the key always stays
// within 16 bits.
quint16 advance(quint16 k, unsigned char c)
{
    return static_cast<quint16>((static_cast<quint32>(k) + c) * kMultiplier + kAddend);
}

}  // namespace

QString ScrambleText(const QByteArray& plain, quint16 key)
{
    QByteArray mixed(plain.size(), '\0');
    quint16 k = key;
    for (qsizetype i = 0; i < plain.size(); ++i) {
        const auto c = static_cast<unsigned char>(static_cast<unsigned char>(plain[i]) ^ (k >> 8));
        mixed[i] = static_cast<char>(c);
        k = advance(k, c);
    }

    QString out;
    out.reserve((mixed.size() + 2) / 3 * 4);
    for (qsizetype i = 0; i < mixed.size(); i += 3) {
        // A short last group writes n + 1 characters for n bytes, with no padding. For example, 5
        // bytes give 4 + 3 = 7 characters.
        const qsizetype n = std::min<qsizetype>(3, mixed.size() - i);
        quint32 v = 0;
        for (qsizetype j = 0; j < n; ++j) v |= quint32(static_cast<unsigned char>(mixed[i + j])) << (8 * j);
        for (qsizetype j = 0; j < n + 1; ++j) out += QLatin1Char(kAlphabet[(v >> (6 * j)) & 63]);
    }
    return out;
}

QByteArray UnscrambleText(const QString& scrambled, quint16 key)
{
    const auto& rev = reverseAlphabet();
    QByteArray mixed;
    const QByteArray chars = scrambled.toLatin1();
    for (qsizetype i = 0; i < chars.size(); i += 4) {
        const qsizetype n = std::min<qsizetype>(4, chars.size() - i);
        // A group of n characters gives n - 1 bytes, which reverses ScrambleText's last-group
        // rule. For example, 3 characters give 2 bytes.
        if (n < 2) break;  // a single left-over character yields nothing
        quint32 v = 0;
        for (qsizetype j = 0; j < n; ++j) v |= quint32(rev[static_cast<unsigned char>(chars[i + j])]) << (6 * j);
        for (qsizetype j = 0; j < n - 1; ++j) mixed += static_cast<char>((v >> (8 * j)) & 0xFF);
    }

    QByteArray plain(mixed.size(), '\0');
    quint16 k = key;
    for (qsizetype i = 0; i < mixed.size(); ++i) {
        const auto c = static_cast<unsigned char>(mixed[i]);
        plain[i] = static_cast<char>(c ^ (k >> 8));
        k = advance(k, c);
    }
    return plain;
}

QString ScrambleString(const QString& plain, quint16 key)
{
    return ScrambleText(ToGbk(plain), key);
}

QString UnscrambleString(const QString& scrambled, quint16 key)
{
    return FromGbk(UnscrambleText(scrambled, key));
}

}  // namespace common
