#include "alignment.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "geometry.h"
#include "pairtable.h"

namespace fpalgo {

namespace {

// Relations of two anchors agree when their lengths differ by at most 2 grid units plus one
// per 16 of length (skin stretches more over longer distances) and both relative angles by at
// most 12 degrees. The kind is not compared: an ending and a bifurcation swap easily.
constexpr int kRelationDistanceSlack = 2;
constexpr int kRelationDistanceDivisor = 16;
constexpr int kRelationAngleTolerance = 12;
// Largest turn of a finger between two impressions that an anchor may imply.
constexpr int kMaxRotation = 45;
// Fewest agreeing relations that make an anchor a candidate.
constexpr int kMinSupport = 4;
constexpr int kMaxCandidates = 3;

struct Match {
    int cost;
    int live;
    int stored;
};

Candidate CandidateAt(int a, int b, const PairTable& lt, const PairTable& st, int liveCount, int storedCount)
{
    std::array<Match, kMaxMinutiae * kMaxMinutiae> matches;
    int found = 0;
    const auto& rowA = lt.rows[a];
    const auto& rowB = st.rows[b];
    for (int i = 0; i < liveCount - 1 && rowA[i].distance != 0; ++i) {
        const PairEntry& e = rowA[i];
        const int slack = kRelationDistanceSlack + e.distance / kRelationDistanceDivisor;
        for (int j = 0; j < storedCount - 1 && rowB[j].distance != 0; ++j) {
            const PairEntry& f = rowB[j];
            const int dd = std::abs(int(e.distance) - int(f.distance));
            if (f.distance > e.distance + slack) continue;
            if (f.distance + slack < e.distance) break;  // rows are sorted longest first
            const int di = AngleDifference(e.AngleOfI(), f.AngleOfI());
            if (di > kRelationAngleTolerance) continue;
            const int dj = AngleDifference(e.AngleOfJ(), f.AngleOfJ());
            if (dj > kRelationAngleTolerance) continue;
            matches[found++] = {4 * dd + di + dj, e.other, f.other};
        }
    }
    std::sort(matches.begin(), matches.begin() + found, [](const Match& l, const Match& r) { return l.cost < r.cost; });

    Candidate c;
    c.listed.push_back({a, b, 1});
    std::array<bool, kMaxMinutiae> liveUsed{};
    std::array<bool, kMaxMinutiae> storedUsed{};
    liveUsed[a] = storedUsed[b] = true;
    for (int k = 0; k < found; ++k) {
        const Match& m = matches[k];
        if (liveUsed[m.live] || storedUsed[m.stored]) continue;
        liveUsed[m.live] = storedUsed[m.stored] = true;
        c.listed.push_back({m.live, m.stored, 1});
    }
    c.support = int(c.listed.size()) - 1;
    return c;
}

}  // namespace

std::vector<Candidate> FindCandidates(const GridRecord& live, const GridRecord& stored)
{
    const PairTable lt = BuildPairTable(live);
    const PairTable st = BuildPairTable(stored);
    std::vector<Candidate> best;
    for (int a = 0; a < live.count; ++a) {
        for (int b = 0; b < stored.count; ++b) {
            if (AngleDifference(live.minutiae[a].direction, stored.minutiae[b].direction) > kMaxRotation) continue;
            Candidate c = CandidateAt(a, b, lt, st, live.count, stored.count);
            if (c.support < kMinSupport) continue;
            best.push_back(std::move(c));
        }
    }
    std::stable_sort(best.begin(), best.end(),
                     [](const Candidate& l, const Candidate& r) { return l.support > r.support; });
    // Keep distinct alignments: an anchor already listed by a stronger candidate adds nothing.
    std::vector<Candidate> chosen;
    for (Candidate& c : best) {
        const Correspondence& anchor = c.listed.front();
        bool seen = false;
        for (const Candidate& k : chosen)
            for (const Correspondence& l : k.listed)
                if (l.live == anchor.live && l.stored == anchor.stored) seen = true;
        if (seen) continue;
        chosen.push_back(std::move(c));
        if (int(chosen.size()) == kMaxCandidates) break;
    }
    return chosen;
}

Transform AnchorTransform(const Candidate& c, const GridRecord& live, const GridRecord& stored)
{
    const GridMinutia& a = live.minutiae[c.listed.front().live];
    const GridMinutia& b = stored.minutiae[c.listed.front().stored];
    Transform t;
    t.fromX = a.x;
    t.fromY = a.y;
    t.toX = b.x;
    t.toY = b.y;
    int turn = b.direction - a.direction;
    if (turn > 180) turn -= 360;
    if (turn < -180) turn += 360;
    t.rotation = turn;
    return t;
}

Transform FittedTransform(const Candidate& c, const GridRecord& live, const GridRecord& stored)
{
    if (c.listed.size() < 2) return AnchorTransform(c, live, stored);
    double lx = 0, ly = 0, sx = 0, sy = 0;
    for (const Correspondence& k : c.listed) {
        lx += live.minutiae[k.live].x;
        ly += live.minutiae[k.live].y;
        sx += stored.minutiae[k.stored].x;
        sy += stored.minutiae[k.stored].y;
    }
    const double n = double(c.listed.size());
    lx /= n;
    ly /= n;
    sx /= n;
    sy /= n;
    double dot = 0, cross = 0;
    for (const Correspondence& k : c.listed) {
        const double ax = live.minutiae[k.live].x - lx;
        const double ay = live.minutiae[k.live].y - ly;
        const double bx = stored.minutiae[k.stored].x - sx;
        const double by = stored.minutiae[k.stored].y - sy;
        dot += ax * bx + ay * by;
        cross += ax * by - ay * bx;
    }
    Transform t;
    t.fromX = lx;
    t.fromY = ly;
    t.toX = sx;
    t.toY = sy;
    t.rotation = std::atan2(cross, dot) * 180.0 / M_PI;
    return t;
}

}  // namespace fpalgo
