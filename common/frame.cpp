/*
 * Builds and parses length-prefixed CBOR frames. FrameReader buffers socket bytes and, on each
 * next() call, hands back one whole body, which may be joined from several pieces when pieces are
 * allowed. DecodeMessage then turns the body into a map, refusing anything that is not exactly one
 * map.
 */
#include "common/frame.h"

#include <QCborStreamReader>
#include <QCborValue>
#include <QtEndian>

namespace common {

QByteArray FrameLength(const QByteArray& body)
{
    QByteArray length(4, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(body.size()), length.data());
    return length;
}

QByteArray EncodeFrame(const QCborMap& message)
{
    const QByteArray body = QCborValue(message).toCbor();
    return FrameLength(body) + body;
}

QByteArray PieceLength(qsizetype size, bool more)
{
    QByteArray length(4, '\0');
    // The top bit carries the "more pieces follow" flag, and the size occupies the lower bits of
    // the same word.
    qToBigEndian<quint32>(static_cast<quint32>(size) | (more ? kMorePieces : 0u), length.data());
    return length;
}

FrameReader::Status FrameReader::next(QByteArray* body)
{
    while (true) {
        if (m_buffer.size() < 4) return Status::NeedMore;
        const quint32 word = qFromBigEndian<quint32>(m_buffer.constData());
        // When pieces are not accepted, the top bit is simply part of the length, so such a length
        // goes over any limit below 2^31.
        const bool more = m_acceptPieces && (word & kMorePieces);
        const quint32 length = m_acceptPieces ? word & ~kMorePieces : word;
        // Refuses an empty final frame, and any length that would take the pieces joined so far
        // past the maximum, so the whole message stays bounded.
        if ((length == 0 && !more) || static_cast<quint64>(length) + m_joined.size() > m_maxFrame) return Status::TooLarge;
        // Nothing is consumed until the whole piece is buffered.
        if (static_cast<quint64>(m_buffer.size()) < 4ull + length) return Status::NeedMore;
        if (!more && !m_pieces) {
            *body = m_buffer.mid(4, length);
        } else {
            m_joined.append(m_buffer.constData() + 4, length);
            // A final piece clears the flag, which ends the joined message.
            m_pieces = more;
        }
        m_buffer.remove(0, 4 + static_cast<qsizetype>(length));
        // Loops to take further buffered pieces in the same call.
        if (more) continue;
        if (!m_joined.isEmpty() || m_pieces) {
            *body = std::move(m_joined);
            // Resets the moved-from buffer to a defined empty state for the next message.
            m_joined = QByteArray();
            m_pieces = false;
        }
        return Status::Frame;
    }
}

std::optional<QCborMap> DecodeMessage(const QByteArray& body)
{
    QCborStreamReader reader(body);
    const QCborValue v = QCborValue::fromCbor(reader);
    if (reader.lastError() != QCborError::NoError || !v.isMap()) return std::nullopt;
    // Trailing bytes after the map make the frame invalid too.
    if (reader.currentOffset() != body.size()) return std::nullopt;
    return v.toMap();
}

}  // namespace common
