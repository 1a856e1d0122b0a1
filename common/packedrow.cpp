/*
 * Packs a row of values into one QByteArray as a tag byte per value followed by its payload, and
 * reads them back by walking from the start. Append writes one value: integers as eight
 * little-endian bytes, doubles as their eight raw bytes, and text and bytes with a variable-length
 * size prefix. Pack clears the array and appends a whole row. Cell skips `column` values and then
 * reads one, while Values reads `count` values in turn. Reading never moves past the end: a
 * cut-short payload is either clamped or read as an invalid QVariant.
 */
#include "common/packedrow.h"

#include <QtEndian>

#include <cstring>

namespace common::packedrow {
namespace {

// Each tag is stored as one byte whose value is its position here, so reordering the enum makes
// rows that are already packed read differently.
enum Tag : char { kNull, kInt, kDouble, kFalse, kTrue, kText, kBytes };

// Writes n in groups of 7 bits, lowest group first, with the high bit set on every byte but the
// last. For example, 300 becomes 0xAC 0x02, and 0 becomes the single byte 0x00 because of the
// do-while.
void appendLength(QByteArray* out, qsizetype n)
{
    auto u = quint64(n);
    do {
        char b = char(u & 0x7f);
        u >>= 7;
        if (u) b = char(b | 0x80);
        out->append(b);
    } while (u);
}

// Reverses appendLength and advances p past the prefix. It stops at `end` even if a continuation
// bit is still set, and it caps the result at the bytes left, so a caller's `p += n` never passes
// `end`.
qsizetype readLength(const char*& p, const char* end)
{
    quint64 u = 0;
    int shift = 0;
    while (p < end) {
        const auto b = quint8(*p++);
        u |= quint64(b & 0x7f) << shift;
        if (!(b & 0x80)) break;
        shift += 7;
    }
    return qsizetype(std::min<quint64>(u, quint64(end - p)));
}

// Moves past one value; its tag and payload through the pointers.
void skip(const char*& p, const char* end)
{
    if (p >= end) return;
    switch (Tag(*p++)) {
        case kInt:
        case kDouble:
            // Integer and double payloads are always eight bytes, but a truncated one only moves p
            // as far as `end`.
            p += std::min<qsizetype>(8, end - p);
            break;
        case kText:
        case kBytes: {
            const qsizetype n = readLength(p, end);
            p += n;
            break;
        }
        // NULL, false and true carry no payload, and neither does an unknown tag, so only the tag
        // byte is passed.
        default:
            break;
    }
}

// Reads one value and advances p past it. It returns an invalid QVariant at the end, for an
// integer or double with fewer than eight bytes left, or for an unknown tag. Text and bytes that
// are cut short come back shorter because of readLength's cap.
QVariant read(const char*& p, const char* end)
{
    if (p >= end) return QVariant();
    switch (Tag(*p++)) {
        case kInt:
            if (end - p < 8) return QVariant();
            p += 8;
            // p has already moved past the payload, so p - 8 is where the integer starts.
            return QVariant(qint64(qFromLittleEndian<qint64>(p - 8)));
        case kDouble: {
            if (end - p < 8) return QVariant();
            double d;
            std::memcpy(&d, p, 8);
            p += 8;
            return QVariant(d);
        }
        case kFalse:
            return QVariant(false);
        case kTrue:
            return QVariant(true);
        case kText: {
            const qsizetype n = readLength(p, end);
            p += n;
            return QVariant(QString::fromUtf8(p - n, n));
        }
        case kBytes: {
            const qsizetype n = readLength(p, end);
            p += n;
            return QVariant(QByteArray(p - n, n));
        }
        default:
            return QVariant();
    }
}

}  // namespace

void AppendNull(QByteArray* out)
{
    out->append(kNull);
}

void AppendText(QByteArrayView utf8, QByteArray* out)
{
    out->append(kText);
    appendLength(out, utf8.size());
    out->append(utf8);
}

bool Append(const QVariant& v, QByteArray* out)
{
    // An invalid variant and a null variant of any type both pack as the NULL tag.
    if (!v.isValid() || v.isNull()) {
        AppendNull(out);
        return true;
    }
    // Only an exact type matches: for example, an int or a QDateTime variant is not converted and
    // makes Append return false with nothing written for it.
    switch (v.metaType().id()) {
        case QMetaType::LongLong: {
            out->append(kInt);
            char b[8];
            qToLittleEndian<qint64>(v.toLongLong(), b);
            out->append(b, 8);
            return true;
        }
        case QMetaType::Double: {
            out->append(kDouble);
            const double d = v.toDouble();
            char b[8];
            std::memcpy(b, &d, 8);
            out->append(b, 8);
            return true;
        }
        case QMetaType::Bool:
            out->append(v.toBool() ? kTrue : kFalse);
            return true;
        case QMetaType::QString:
            AppendText(v.toString().toUtf8(), out);
            return true;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            out->append(kBytes);
            appendLength(out, b.size());
            out->append(b);
            return true;
        }
        default:
            return false;
    }
}

// On failure, `out` keeps the values appended before the one that failed. On success, squeeze
// drops spare capacity, because packed rows are kept in memory.
bool Pack(const QVariantList& values, QByteArray* out)
{
    out->clear();
    for (const QVariant& v : values)
        if (!Append(v, out)) return false;
    out->squeeze();
    return true;
}

QVariant Cell(const QByteArray& packed, int column)
{
    const char* p = packed.constData();
    const char* end = p + packed.size();
    // Each skip passes exactly one value. Once p reaches the end, read returns an invalid
    // QVariant, so a column past the row's end reads as NULL.
    for (int i = 0; i < column && p < end; ++i) skip(p, end);
    return read(p, end);
}

QVariantList Values(const QByteArray& packed, int count)
{
    QVariantList values;
    // After the packed values run out, each further read returns an invalid QVariant, so a short
    // row is padded up to `count`.
    values.reserve(count);
    const char* p = packed.constData();
    const char* end = p + packed.size();
    for (int i = 0; i < count; ++i) values.append(read(p, end));
    return values;
}

}  // namespace common::packedrow
