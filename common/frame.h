#pragma once

#include <QByteArray>
#include <QCborMap>

#include <optional>

#include "common/export.h"

namespace common {

// Frames of the command channel: a 4-byte big-endian length, then one CBOR map.
inline constexpr quint32 kMaxRequestFrame = 16u << 20;  // what the server accepts
inline constexpr quint32 kMaxAnswerFrame = 1u << 30;    // what clients accept

VMCOMMON_EXPORT QByteArray EncodeFrame(const QCborMap& message);
// The 4-byte length that goes before an already encoded body.
VMCOMMON_EXPORT QByteArray FrameLength(const QByteArray& body);

// Collects bytes from a socket and cuts them into frames.
class VMCOMMON_EXPORT FrameReader {
public:
    enum class Status { NeedMore, Frame, TooLarge };

    explicit FrameReader(quint32 maxFrame) : m_maxFrame(maxFrame) {}

    void append(const QByteArray& bytes) { m_buffer.append(bytes); }
    // Takes the next complete frame's body out of the buffer. A length of 0 or above the
    // maximum answers TooLarge (the peer is broken; drop the connection).
    Status next(QByteArray* body);
    // True while a frame has begun but not all of it has arrived.
    bool hasPartial() const { return !m_buffer.isEmpty(); }
    // Bytes of the frame under way received so far, and the size its length announces (0 while
    // the length has not arrived).
    qint64 partialBytes() const { return m_buffer.size(); }
    qint64 announcedBytes() const;

private:
    quint32 m_maxFrame;
    QByteArray m_buffer;
};

// A frame body as a CBOR map; nothing when it is not exactly one map.
VMCOMMON_EXPORT std::optional<QCborMap> DecodeMessage(const QByteArray& body);

}  // namespace common
