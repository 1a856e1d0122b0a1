/*
 * Builds, for each minutia of a grid record, the list of its relations to every other minutia
 * within searchLimit grid units. Each unordered pair is measured once and written into both
 * minutiae's rows, with the two relative angles exchanged. The rows are then sorted longest first
 * so that RoughRating can search them by distance.
 */
#include "pairtable.h"

#include <algorithm>
#include <cstdlib>

#include "geometry.h"

namespace fpalgo {

PairTable BuildPairTable(const GridRecord& record, int searchLimit)
{
    PairTable table;
    table.count = record.count;
    // Next free slot of each row; a row receives at most count − 1 entries.
    std::array<int, kMaxMinutiae> filled{};
    for (int i = 0; i < record.count; ++i) {
        for (int j = i + 1; j < record.count; ++j) {
            const GridMinutia& a = record.minutiae[i];
            const GridMinutia& b = record.minutiae[j];
            const int dx = b.x - a.x;
            const int dy = b.y - a.y;
            // The per-axis check skips the square root for pairs that are clearly too far apart.
            if (std::abs(dx) > searchLimit || std::abs(dy) > searchLimit) continue;
            const int d = ISqrt(dx * dx + dy * dy);
            // Coincident minutiae are left out, since a distance of 0 marks an empty slot.
            if (d > searchLimit || d == 0) continue;
            const int alphaI = Wrap360(a.direction - LineDirection(a.x, a.y, b.x, b.y));
            const int alphaJ = Wrap360(b.direction - LineDirection(b.x, b.y, a.x, a.y));
            const bool bifI = a.kind == kBifurcation;
            const bool bifJ = b.kind == kBifurcation;

            PairEntry ij;
            ij.distance = std::uint8_t(d);
            ij.angleI = std::uint8_t(alphaI & 0xFF);
            ij.angleJ = std::uint8_t(alphaJ & 0xFF);
            // Each 9-bit angle keeps its low byte in angleI or angleJ and its bit 8 in flag bit 6
            // or 7.
            ij.flags = std::uint8_t((alphaJ >> 8) << 7 | (alphaI >> 8) << 6 | (bifJ ? 2 : 0) | (bifI ? 1 : 0));
            ij.other = std::uint8_t(j);
            table.rows[i][filled[i]++] = ij;

            // The reverse relation exchanges the two angles and their flags.
            PairEntry ji;
            ji.distance = ij.distance;
            ji.angleI = ij.angleJ;
            ji.angleJ = ij.angleI;
            ji.flags = std::uint8_t((alphaI >> 8) << 7 | (alphaJ >> 8) << 6 | (bifI ? 2 : 0) | (bifJ ? 1 : 0));
            ji.other = std::uint8_t(i);
            table.rows[j][filled[j]++] = ji;
        }
    }
    for (int i = 0; i < record.count; ++i) {
        // Equal distances stay in increasing order of the other minutia, which is the order the
        // row was filled in.
        std::stable_sort(table.rows[i].begin(), table.rows[i].begin() + filled[i],
                         [](const PairEntry& l, const PairEntry& r) { return l.distance > r.distance; });
    }
    return table;
}

}  // namespace fpalgo
