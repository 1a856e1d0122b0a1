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

FrameReader::Status FrameReader::next(QByteArray* body)
{
    if (m_buffer.size() < 4) return Status::NeedMore;
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData());
    if (length == 0 || length > m_maxFrame) return Status::TooLarge;
    if (static_cast<quint64>(m_buffer.size()) < 4ull + length) return Status::NeedMore;
    *body = m_buffer.mid(4, length);
    m_buffer.remove(0, 4 + static_cast<qsizetype>(length));
    return Status::Frame;
}

qint64 FrameReader::announcedBytes() const
{
    if (m_buffer.size() < 4) return 0;
    return 4 + qint64(qFromBigEndian<quint32>(m_buffer.constData()));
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
