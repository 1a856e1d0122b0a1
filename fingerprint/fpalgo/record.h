#pragma once

#include <array>
#include <cstdint>

namespace fpalgo {

// A minutiae record of 128 bytes (format 5): mark, count, quality, check byte, then four bytes
// per minutia (column and row in units of 8/3 extraction pixel, kind and bit 8 of the
// direction, bits 0..7 of the direction).
inline constexpr int kRecordSize = 128;
inline constexpr int kTemplateSize = 256;
inline constexpr int kMaxMinutiae = 31;
inline constexpr std::uint8_t kFormatMark = 5;

enum MinutiaKind : int { kRidgeEnding = 1, kBifurcation = 2 };

using Record = std::array<std::uint8_t, kRecordSize>;
using BinaryTemplate = std::array<std::uint8_t, kTemplateSize>;

struct RecordMinutia {
    int column = 0;     // record units (8/3 extraction pixel)
    int row = 0;        // record units
    int direction = 0;  // whole degrees 0..359
    int kind = kRidgeEnding;
};

// Sum modulo 256 of all 128 bytes with the check byte taken as 0.
std::uint8_t CheckByte(const Record& record);

// Writes a format-5 record of at most 31 minutiae with the check byte set.
Record PackRecord(const RecordMinutia* minutiae, int count, int quality);

// Converts an older record (count in byte 0, minutiae from byte 1 at twice the unit) to format 5.
Record ConvertOlderRecord(const std::uint8_t* older);

// A record is usable when it carries the mark, 1..31 minutiae and only kinds 1 and 2.
bool IsUsable(const Record& record);

// The first record of a template, converted when it is not in format 5.
Record FirstRecord(const BinaryTemplate& binary);
Record SecondRecord(const BinaryTemplate& binary);

// One minutia of a record placed in the comparison grid (108 x 144): column and row x 4/3.
struct GridMinutia {
    int x = 0;
    int y = 0;
    int direction = 0;
    int kind = kRidgeEnding;
};

struct GridRecord {
    int count = 0;
    std::array<GridMinutia, kMaxMinutiae> minutiae{};
};

// Unpacks a usable record into grid coordinates; count 0 for an unusable one.
GridRecord UnpackToGrid(const Record& record);

}  // namespace fpalgo
