#pragma once

#include <array>
#include <cstdint>

#include "record.h"

namespace fpalgo {

// Longest relation kept in a pair table, in grid units; the wide search mode keeps all.
inline constexpr int kPairSearchLimit = 65;
inline constexpr int kPairSearchLimitWide = 255;

// One relation of minutia i to minutia j in the 4-byte form: distance, the low bytes of the two
// relative angles, and a flag byte (bit 7: bit 8 of angle j; bit 6: bit 8 of angle i; bit 1:
// j is a bifurcation; bit 0: i is a bifurcation). `other` is j, kept beside the 4 bytes.
struct PairEntry {
    std::uint8_t distance = 0;  // 0 = no entry
    std::uint8_t angleI = 0;
    std::uint8_t angleJ = 0;
    std::uint8_t flags = 0;
    std::uint8_t other = 0;

    int AngleOfI() const { return ((flags >> 6) & 1) << 8 | angleI; }
    int AngleOfJ() const { return ((flags >> 7) & 1) << 8 | angleJ; }
    int KindBits() const { return flags & 3; }
};

// Each minutia's row: its relations sorted by distance, longest first, empty slots last.
struct PairTable {
    int count = 0;
    std::array<std::array<PairEntry, kMaxMinutiae>, kMaxMinutiae> rows{};
};

PairTable BuildPairTable(const GridRecord& record, int searchLimit = kPairSearchLimit);

}  // namespace fpalgo
