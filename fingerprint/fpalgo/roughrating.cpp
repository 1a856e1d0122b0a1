/*
 * Scores how well a stored record agrees with the live one through lookups in their pair tables.
 * Each pair of minutiae with the same kind and close directions is considered. The first three
 * entries of the live minutia's row, its longest relations, are searched for by distance in the
 * stored minutia's row. Candidates are then compared on kind bits and both relative angles. The
 * count is capped at 100 and returned as soon as it reaches that cap.
 */
#include "roughrating.h"

#include <algorithm>
#include <cstdlib>

#include "geometry.h"

namespace fpalgo {

namespace {

constexpr int kDirectionTolerance = 55;
constexpr int kDistanceTolerance = 2;
constexpr int kAngleTolerance = 10;
constexpr int kMaxRating = 100;

// Two relations match when both endpoint kinds agree and each relative angle differs by at most
// 10.
bool SameRelation(const PairEntry& relation, const PairEntry& entry)
{
    return entry.KindBits() == relation.KindBits() &&
           AngleDifference(entry.AngleOfI(), relation.AngleOfI()) <= kAngleTolerance &&
           AngleDifference(entry.AngleOfJ(), relation.AngleOfJ()) <= kAngleTolerance;
}

// Looks one relation up in a row of a record with n minutiae (entries in slots 0..n-2, longest
// first).
bool FindRelation(const PairEntry& relation, const std::array<PairEntry, kMaxMinutiae>& row, int n)
{
    // A row for n minutiae holds at most n − 1 entries, so a record with one minutia has none.
    const int last = n - 2;
    if (last < 0) return false;
    const int d = relation.distance;
    // Distances outside the row's range, widened by the tolerance, are rejected before any search.
    if (d == 0 || d > row[0].distance + kDistanceTolerance || d < row[last].distance - kDistanceTolerance) return false;
    auto near = [&](int slot) { return std::abs(row[slot].distance - d) <= kDistanceTolerance; };

    // Binary search over the descending distances for an entry within the tolerance.
    int lo = 0;
    int hi = last;
    int found = -1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        if (near(mid)) {
            found = mid;
            break;
        }
        // Distances descend with the slot, so a row entry longer than d means the match lies at a
        // higher slot.
        if (row[mid].distance > d)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    if (found < 0) return false;

    // Backwards down to slot 1 (slot 0 only when the search landed on it), then forwards.
    if (SameRelation(relation, row[found])) return true;
    for (int s = found - 1; s >= 1 && near(s); --s)
        if (SameRelation(relation, row[s])) return true;
    for (int s = found + 1; s <= last && near(s); ++s)
        if (SameRelation(relation, row[s])) return true;
    return false;
}

}  // namespace

int RoughRating(const GridRecord& live, const PairTable& liveTable, const GridRecord& stored,
                const PairTable& storedTable)
{
    int rating = 0;
    for (int a = 0; a < live.count; ++a) {
        for (int b = 0; b < stored.count; ++b) {
            const GridMinutia& ma = live.minutiae[a];
            const GridMinutia& mb = stored.minutiae[b];
            if (ma.kind != mb.kind) continue;
            if (AngleDifference(ma.direction, mb.direction) > kDirectionTolerance) continue;
            // r is also bounded by live.count − 1, the most entries a live row can hold.
            for (int r = 0; r < 3 && r < live.count - 1; ++r) {
                const PairEntry& relation = liveTable.rows[a][r];
                if (FindRelation(relation, storedTable.rows[b], stored.count)) {
                    if (++rating >= kMaxRating) return kMaxRating;
                }
            }
        }
    }
    return rating;
}

}  // namespace fpalgo
