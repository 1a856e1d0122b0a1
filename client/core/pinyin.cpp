#include "client/core/pinyin.h"

#include <QByteArray>

#include "common/gbk.h"

namespace client {
namespace {

struct InitialRange {
    int first;  // first code of the letter's range; the range ends where the next one begins
    char letter;
};

// Inclusive lower bounds of the first-level ranges, in code order; the last range ends at 55289.
constexpr InitialRange kRanges[] = {
    {45217, 'A'}, {45253, 'B'}, {45761, 'C'}, {46318, 'D'}, {46826, 'E'}, {47010, 'F'}, {47297, 'G'}, {47614, 'H'},
    {48119, 'J'}, {49062, 'K'}, {49324, 'L'}, {49896, 'M'}, {50371, 'N'}, {50614, 'O'}, {50622, 'P'}, {50906, 'Q'},
    {51387, 'R'}, {51446, 'S'}, {52218, 'T'}, {52698, 'W'}, {52980, 'X'}, {53689, 'Y'}, {54481, 'Z'},
};
constexpr int kLastCode = 55289;

}  // namespace

QChar PinyinInitial(unsigned char first, unsigned char second)
{
    const int code = first * 256 + second;
    if (code == 0xDBDA) return QLatin1Char('Z');
    if (code == 0xDDB8) return QLatin1Char('G');
    if (code < kRanges[0].first || code > kLastCode) return QLatin1Char(' ');
    char letter = kRanges[0].letter;
    for (const InitialRange& r : kRanges) {
        if (code < r.first) break;
        letter = r.letter;
    }
    return QLatin1Char(letter);
}

QString PinyinInitials(const QString& text)
{
    const QByteArray bytes = common::ToGbk(text);
    QString out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes.at(i));
        if (b < 0x80) {
            out += QLatin1Char(char(b));
            continue;
        }
        // A lead byte at the very end has no partner: it counts as a character without initial.
        const unsigned char second = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes.at(i + 1)) : 0;
        out += PinyinInitial(b, second);
        ++i;
    }
    return out;
}

}  // namespace client
