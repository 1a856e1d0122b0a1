#include "alignment.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "geometry.h"
#include "pairtable.h"

namespace fpalgo {

namespace {

// Relations of two anchors agree when their lengths differ by at most 2 grid units plus one
// per 20 of length (skin stretches more over longer distances) and both relative angles by at
// most 10 degrees. The kind is not compared here: an ending and a bifurcation swap easily.
constexpr int kRelationDistanceSlack = 2;
constexpr int kRelationDistanceDivisor = 20;
constexpr int kRelationAngleTolerance = 10;
// Largest turn of a finger between two impressions that an anchor may imply.
constexpr int kMaxRotation = 60;
// Fewest agreeing relations that make an anchor a candidate.
constexpr int kMinSupport = 4;
constexpr int kMaxCandidates = 3;
// Fewest correspondences of a candidate; the share of the overlapping minutiae it must pair
// (kind-weighted, see ExplainsOverlap); the reach that makes a minutia part of the overlap.
constexpr int kMinListed = 7;
constexpr double kOverlapShare = 0.37;
constexpr int kOverlapRadius = 16;
// Agreement of two correspondences with each other (grid units, degrees).
constexpr int kConsensusDistanceSlack = 2;
constexpr int kConsensusDistanceDivisor = 12;
constexpr int kConsensusShortLine = 12;
constexpr int kConsensusAngleTolerance = 12;

struct Match {
    int cost;
    int live;
    int stored;
};

int WeightOf(const GridRecord& live, int i, const GridRecord& stored, int j)
{
    return live.minutiae[i].kind == stored.minutiae[j].kind ? kSameKindWeight : kOtherKindWeight;
}

Candidate CandidateAt(int a, int b, const PairTable& lt, const PairTable& st, const GridRecord& live,
                      const GridRecord& stored)
{
    const int liveCount = live.count;
    const int storedCount = stored.count;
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
    c.listed.push_back({a, b, WeightOf(live, a, stored, b)});
    std::array<bool, kMaxMinutiae> liveUsed{};
    std::array<bool, kMaxMinutiae> storedUsed{};
    liveUsed[a] = storedUsed[b] = true;
    for (int k = 0; k < found; ++k) {
        const Match& m = matches[k];
        if (liveUsed[m.live] || storedUsed[m.stored]) continue;
        liveUsed[m.live] = storedUsed[m.stored] = true;
        c.listed.push_back({m.live, m.stored, WeightOf(live, m.live, stored, m.stored)});
    }
    c.support = int(c.listed.size()) - 1;
    return c;
}

// Two correspondences agree with each other when the line between their live minutiae and the
// line between their stored minutiae have about the same length and, turned by the anchor's
// rotation, about the same direction.
bool Consistent(const Correspondence& p, const Correspondence& q, const GridRecord& live, const GridRecord& stored,
                int rotation)
{
    const GridMinutia& lp = live.minutiae[p.live];
    const GridMinutia& lq = live.minutiae[q.live];
    const GridMinutia& sp = stored.minutiae[p.stored];
    const GridMinutia& sq = stored.minutiae[q.stored];
    const int dl = ISqrt((lq.x - lp.x) * (lq.x - lp.x) + (lq.y - lp.y) * (lq.y - lp.y));
    const int ds = ISqrt((sq.x - sp.x) * (sq.x - sp.x) + (sq.y - sp.y) * (sq.y - sp.y));
    if (std::abs(dl - ds) > kConsensusDistanceSlack + std::max(dl, ds) / kConsensusDistanceDivisor) return false;
    if (std::max(dl, ds) < kConsensusShortLine) return true;
    const int turn =
        AngleDifference(LineDirection(lp.x, lp.y, lq.x, lq.y) + rotation, LineDirection(sp.x, sp.y, sq.x, sq.y));
    return turn <= kConsensusAngleTolerance;
}

// Drops the listed correspondences that disagree with others, worst first, until every one
// agrees with all that remain. The anchor stays.
void KeepConsensus(Candidate& c, const GridRecord& live, const GridRecord& stored)
{
    const GridMinutia& a = live.minutiae[c.listed.front().live];
    const GridMinutia& b = stored.minutiae[c.listed.front().stored];
    const int rotation = b.direction - a.direction;
    const int n = int(c.listed.size());
    std::vector<std::vector<char>> ok(n, std::vector<char>(n, 1));
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            ok[i][j] = ok[j][i] = Consistent(c.listed[i], c.listed[j], live, stored, rotation);
    std::vector<char> kept(n, 1);
    for (;;) {
        int worst = -1;
        int worstMisses = 0;
        for (int i = 1; i < n; ++i) {
            if (!kept[i]) continue;
            int misses = 0;
            for (int j = 0; j < n; ++j)
                if (kept[j] && !ok[i][j]) ++misses;
            if (misses > worstMisses) {
                worstMisses = misses;
                worst = i;
            }
        }
        if (worst < 0) break;
        kept[worst] = 0;
    }
    std::vector<Correspondence> listed;
    for (int i = 0; i < n; ++i)
        if (kept[i]) listed.push_back(c.listed[i]);
    c.listed = std::move(listed);
    c.support = int(c.listed.size()) - 1;
}

// Grows a candidate from every listed correspondence in turn: relations that the two minutiae's
// rows share add their far ends, when these agree with every correspondence listed so far.
void Grow(Candidate& c, const PairTable& lt, const PairTable& st, const GridRecord& live, const GridRecord& stored)
{
    const GridMinutia& a = live.minutiae[c.listed.front().live];
    const GridMinutia& b = stored.minutiae[c.listed.front().stored];
    const int rotation = b.direction - a.direction;
    std::array<bool, kMaxMinutiae> liveUsed{};
    std::array<bool, kMaxMinutiae> storedUsed{};
    for (const Correspondence& k : c.listed) liveUsed[k.live] = storedUsed[k.stored] = true;
    for (std::size_t next = 1; next < c.listed.size(); ++next) {
        const Correspondence from = c.listed[next];
        const Candidate around = CandidateAt(from.live, from.stored, lt, st, live, stored);
        for (std::size_t k = 1; k < around.listed.size(); ++k) {
            const Correspondence& n = around.listed[k];
            if (liveUsed[n.live] || storedUsed[n.stored]) continue;
            bool agrees = true;
            for (const Correspondence& l : c.listed) {
                if (!Consistent(n, l, live, stored, rotation)) {
                    agrees = false;
                    break;
                }
            }
            if (!agrees) continue;
            liveUsed[n.live] = storedUsed[n.stored] = true;
            c.listed.push_back(n);
        }
    }
    c.support = int(c.listed.size()) - 1;
}

// Minutiae of one record that, laid over the other, have a minutia of the other record near
// them: the overlap of the two prints as far as the minutiae show it.
int OverlapCount(const Candidate& c, const GridRecord& live, const GridRecord& stored)
{
    const Transform t = FittedTransform(c, live, stored);
    const double cs = std::cos(t.rotation * M_PI / 180.0);
    const double sn = std::sin(t.rotation * M_PI / 180.0);
    std::array<double, kMaxMinutiae> px{}, py{};
    for (int i = 0; i < live.count; ++i) {
        const double dx = live.minutiae[i].x - t.fromX;
        const double dy = live.minutiae[i].y - t.fromY;
        px[i] = t.toX + cs * dx - sn * dy;
        py[i] = t.toY + sn * dx + cs * dy;
    }
    const double r2 = double(kOverlapRadius) * kOverlapRadius;
    int liveInside = 0;
    int storedInside = 0;
    for (int i = 0; i < live.count; ++i) {
        for (int j = 0; j < stored.count; ++j) {
            const double dx = px[i] - stored.minutiae[j].x;
            const double dy = py[i] - stored.minutiae[j].y;
            if (dx * dx + dy * dy <= r2) {
                ++liveInside;
                break;
            }
        }
    }
    for (int j = 0; j < stored.count; ++j) {
        for (int i = 0; i < live.count; ++i) {
            const double dx = px[i] - stored.minutiae[j].x;
            const double dy = py[i] - stored.minutiae[j].y;
            if (dx * dx + dy * dy <= r2) {
                ++storedInside;
                break;
            }
        }
    }
    return std::min(liveInside, storedInside);
}

// A candidate must pair a fair share of the minutiae where the prints overlap, pairs of the same
// kind counting full and others half: chance alignments of two different fingers pair a few,
// true ones most.
bool ExplainsOverlap(const Candidate& c, const GridRecord& live, const GridRecord& stored)
{
    const int listed = int(c.listed.size());
    if (listed < kMinListed) return false;
    int weight = 0;
    for (const Correspondence& k : c.listed) weight += k.weight;
    return weight >= kOverlapShare * kSameKindWeight * OverlapCount(c, live, stored);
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
            Candidate c = CandidateAt(a, b, lt, st, live, stored);
            if (c.support < kMinSupport) continue;
            KeepConsensus(c, live, stored);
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
        Grow(c, lt, st, live, stored);
        if (!ExplainsOverlap(c, live, stored)) continue;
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
