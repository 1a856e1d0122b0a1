#pragma once

#include <QByteArray>
#include <QCborMap>

#include <optional>

#include "common/export.h"

namespace common {

// Frames of the command channel: a 4-byte big-endian length, then one CBOR map. A large
// answer may come as pieces: a length word with the top bit set carries a piece that more
// pieces follow; the message is the pieces' bytes joined, up to the last piece (top bit clear).
inline constexpr quint32 kMaxRequestFrame = 16u << 20;  // what the server accepts
inline constexpr quint32 kMaxAnswerFrame = 1u << 30;    // what clients accept (all pieces)
inline constexpr quint32 kMorePieces = 0x80000000u;

VMCOMMON_EXPORT QByteArray EncodeFrame(const QCborMap& message);
// The 4-byte length that goes before an already encoded body.
VMCOMMON_EXPORT QByteArray FrameLength(const QByteArray& body);
// The length word of one piece of a message; `more` when further pieces follow.
VMCOMMON_EXPORT QByteArray PieceLength(qsizetype size, bool more);

// Collects bytes from a socket and cuts them into frames.
class VMCOMMON_EXPORT FrameReader {
public:
    enum class Status { NeedMore, Frame, TooLarge };

    // `acceptPieces`: messages may come in pieces (answers); requests never do.
    explicit FrameReader(quint32 maxFrame, bool acceptPieces = false) : m_maxFrame(maxFrame), m_acceptPieces(acceptPieces) {}

    void append(const QByteArray& bytes) { m_buffer.append(bytes); }
    // Takes the next complete message's body out of the buffer. A length of 0 or above the
    // maximum (all pieces together) answers TooLarge (the peer is broken; drop the connection).
    Status next(QByteArray* body);
    // True while a frame has begun but not all of it has arrived.
    bool hasPartial() const { return !m_buffer.isEmpty() || m_pieces; }
    // Bytes waiting in the buffer.
    qsizetype buffered() const { return m_buffer.size(); }
    // Bytes of the message under way received so far (its pieces and what waits in the buffer).
    qint64 receivedBytes() const { return m_buffer.size() + m_joined.size(); }
    // The beginning of the message under way: its pieces that have arrived whole (empty until
    // the first piece of a message sent in pieces is complete).
    const QByteArray& messageSoFar() const { return m_joined; }

private:
    quint32 m_maxFrame;
    bool m_acceptPieces;
    QByteArray m_buffer;
    QByteArray m_joined;  // the pieces of the message so far
    bool m_pieces = false;
};

// A frame body as a CBOR map; nothing when it is not exactly one map.
VMCOMMON_EXPORT std::optional<QCborMap> DecodeMessage(const QByteArray& body);

}  // namespace common
