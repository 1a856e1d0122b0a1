/*
 * Packs, converts, validates and splits 128-byte minutiae records, and unpacks them into the
 * comparison grid. PackRecord and ConvertOlderRecord both finish by writing the check byte that
 * CheckByte computes over the finished bytes. FirstRecord and SecondRecord cut a 256-byte template
 * into its two records. UnpackToGrid accepts only records that pass IsUsable.
 */
#include "record.h"

#include <algorithm>

namespace fpalgo {

std::uint8_t CheckByte(const Record& record)
{
    unsigned sum = 0;
    // Byte 3 is skipped so that the sum can be checked against a record whose check byte is
    // already set.
    for (int i = 0; i < kRecordSize; ++i)
        if (i != 3) sum += record[i];
    return std::uint8_t(sum & 0xFF);
}

Record PackRecord(const RecordMinutia* minutiae, int count, int quality)
{
    Record r{};
    count = std::clamp(count, 0, kMaxMinutiae);
    r[0] = kFormatMark;
    r[1] = std::uint8_t(count);
    r[2] = std::uint8_t(std::clamp(quality, 0, 255));
    for (int k = 0; k < count; ++k) {
        const RecordMinutia& m = minutiae[k];
        // The direction is brought into 0..359 even for negative input. For example, −30 gives
        // 330, stored as bit 7 of byte 6 set and a low byte of 74.
        const int dir = ((m.direction % 360) + 360) % 360;
        r[4 + 4 * k] = std::uint8_t(std::clamp(m.column, 0, 255));
        r[5 + 4 * k] = std::uint8_t(std::clamp(m.row, 0, 255));
        r[6 + 4 * k] = std::uint8_t(((dir >> 8) & 1) << 7 | (m.kind & 3));
        r[7 + 4 * k] = std::uint8_t(dir & 0xFF);
    }
    r[3] = CheckByte(r);
    return r;
}

Record ConvertOlderRecord(const std::uint8_t* older)
{
    Record r{};
    const int count = std::min<int>(older[0], kMaxMinutiae);
    r[0] = kFormatMark;
    r[1] = std::uint8_t(count);
    // A fixed quality of 100 is written.
    r[2] = 100;
    for (int k = 0; k < count; ++k) {
        const std::uint8_t* m = older + 1 + 4 * k;
        // Halving turns the older coordinates into the record unit.
        r[4 + 4 * k] = m[0] / 2;
        r[5 + 4 * k] = m[1] / 2;
        r[6 + 4 * k] = m[2];
        r[7 + 4 * k] = m[3];
    }
    r[3] = CheckByte(r);
    return r;
}

bool IsUsable(const Record& record)
{
    if (record[0] != kFormatMark) return false;
    const int count = record[1];
    if (count == 0 || count > kMaxMinutiae) return false;
    for (int k = 0; k < count; ++k) {
        const int kind = record[6 + 4 * k] & 3;
        if (kind == 0 || kind == 3) return false;
    }
    return true;
}

Record FirstRecord(const BinaryTemplate& binary)
{
    if (binary[0] != kFormatMark) {
        // An older record may run past 128 bytes only with more than 31 minutiae, which the
        // conversion never reads.
        return ConvertOlderRecord(binary.data());
    }
    Record r{};
    std::copy_n(binary.begin(), kRecordSize, r.begin());
    return r;
}

Record SecondRecord(const BinaryTemplate& binary)
{
    Record r{};
    if (binary[0] != kFormatMark) return r;  // a converted template has no second record
    std::copy_n(binary.begin() + kRecordSize, kRecordSize, r.begin());
    return r;
}

GridRecord UnpackToGrid(const Record& record)
{
    GridRecord g;
    if (!IsUsable(record)) return g;
    g.count = record[1];
    for (int k = 0; k < g.count; ++k) {
        GridMinutia& m = g.minutiae[k];
        // Coordinates are scaled by 4/3 in integer arithmetic, so 81 becomes 108; the mask keeps 9
        // bits.
        m.x = (record[4 + 4 * k] * 4 / 3) & 0x1FF;
        m.y = (record[5 + 4 * k] * 4 / 3) & 0x1FF;
        m.direction = ((record[6 + 4 * k] >> 7) & 1) << 8 | record[7 + 4 * k];
        m.kind = record[6 + 4 * k] & 3;
    }
    return g;
}

}  // namespace fpalgo
