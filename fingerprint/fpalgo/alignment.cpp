#include "alignment.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "geometry.h"

namespace fpalgo {

namespace {

// Local structure of a minutia: its nearest neighbours within reach, each seen from the minutia
// (distance, direction of the line to it and its own direction, both relative to the minutia's
// direction), so that the structure is the same however the finger lies on the glass.
constexpr double kNeighbourReach = 48.0;  // grid units
constexpr int kNeighbours = 8;
// Two neighbours agree when their distances differ by at most 3 units plus 12 % and their two
// relative angles by at most these many degrees.
constexpr double kNeighbourDistanceSlack = 3.0;
constexpr double kNeighbourDistanceShare = 0.12;
constexpr double kNeighbourLineTolerance = 18.0;
constexpr double kNeighbourTurnTolerance = 25.0;
// Largest turn between two impressions that a pair of minutiae may imply.
constexpr double kMaxRotation = 70.0;
// Seeds tried, strongest local structures first.
constexpr int kSeeds = 14;
constexpr int kPairSeeds = 14;
// A minutia pairs with one of the other record that lies within this reach of where the local
// alignment puts it (plus a share of its distance from the seed: skin stretches), turned alike
// within the direction tolerance.
constexpr double kPairReach = 3.5;
constexpr double kPairReachShare = 0.06;
constexpr double kPairTurnTolerance = 24.0;
// A minutia whose sense turned round with its kind (an ending seen as a bifurcation on dry or wet
// skin) pairs too, with this weight, when no minutia of the same sense is at hand. One that kept
// its kind keeps its sense: two such minutiae pointing apart are of two different ridges.
constexpr double kFlippedWeight = 1.0;
// A pair counts for less the further its directions are apart: minutiae of two different fingers
// lined up by a like ridge flow agree only loosely, those of one finger closely. A pair at the
// edge of the direction tolerance counts for 1 less this share.
constexpr double kLooseTurnShare = 0.5;
constexpr int kLocalFitPairs = 3;
// Minutiae within this reach of one of the other record count as overlapping.
constexpr double kOverlapReach = 16.0;
constexpr int kMinOverlap = 9;
// Share of the overlapping minutiae that chance alone pairs between two different fingers.
constexpr double kOverlapPenalty = 0.35;
constexpr int kMaxCandidates = 3;

struct Neighbour {
    double distance = 0;
    double line = 0;  // direction of the line to the neighbour, relative, 0..360
    double turn = 0;  // the neighbour's direction, relative, 0..360
};

struct LocalStructure {
    int count = 0;
    std::array<Neighbour, kNeighbours> neighbours{};
};

double Wrap(double a)
{
    a = std::fmod(a, 360.0);
    return a < 0 ? a + 360.0 : a;
}

double Apart(double a, double b)
{
    const double d = std::fabs(Wrap(a - b));
    return d > 180.0 ? 360.0 - d : d;
}

double DirectionOf(double dx, double dy)
{
    return Wrap(std::atan2(dy, dx) * 180.0 / M_PI);
}

LocalStructure Describe(const GridRecord& r, int a)
{
    const GridMinutia& m = r.minutiae[a];
    std::array<Neighbour, kMaxMinutiae> all{};
    int n = 0;
    for (int k = 0; k < r.count; ++k) {
        if (k == a) continue;
        const double dx = r.minutiae[k].x - m.x;
        const double dy = r.minutiae[k].y - m.y;
        const double d = std::sqrt(dx * dx + dy * dy);
        if (d > kNeighbourReach || d < 1.0) continue;
        all[n++] = {d, Wrap(DirectionOf(dx, dy) - m.direction), Wrap(r.minutiae[k].direction - m.direction)};
    }
    std::sort(all.begin(), all.begin() + n, [](const Neighbour& l, const Neighbour& r) { return l.distance < r.distance; });
    LocalStructure s;
    s.count = std::min(n, kNeighbours);
    std::copy_n(all.begin(), s.count, s.neighbours.begin());
    return s;
}

// Share of the two structures' neighbours that pair up (one to one, closest first), 0..1.
double Similarity(const LocalStructure& a, const LocalStructure& b)
{
    if (a.count < 2 || b.count < 2) return 0;
    struct Option {
        double cost;
        int p, q;
    };
    std::array<Option, kNeighbours * kNeighbours> options;
    int found = 0;
    for (int p = 0; p < a.count; ++p) {
        const Neighbour& x = a.neighbours[p];
        for (int q = 0; q < b.count; ++q) {
            const Neighbour& y = b.neighbours[q];
            const double dd = std::fabs(x.distance - y.distance);
            if (dd > kNeighbourDistanceSlack + kNeighbourDistanceShare * std::max(x.distance, y.distance)) continue;
            const double dl = Apart(x.line, y.line);
            if (dl > kNeighbourLineTolerance) continue;
            const double dt = Apart(x.turn, y.turn);
            if (dt > kNeighbourTurnTolerance) continue;
            options[found++] = {dd / 3.0 + dl / 18.0 + dt / 25.0, p, q};
        }
    }
    std::sort(options.begin(), options.begin() + found, [](const Option& l, const Option& r) { return l.cost < r.cost; });
    std::array<bool, kNeighbours> usedA{}, usedB{};
    double matched = 0;
    for (int k = 0; k < found; ++k) {
        const Option& o = options[k];
        if (usedA[o.p] || usedB[o.q]) continue;
        usedA[o.p] = usedB[o.q] = true;
        matched += 1.0 - o.cost / 6.0;
    }
    return 2.0 * matched / (a.count + b.count);
}

// Minutia pairs: every two minutiae of a record within reach, seen along the line between them
// (its length and each minutia's direction relative to it), the same however the finger lies.
// Two pairs of the two records that look alike vote for both of their correspondences and for
// the turn between the records; a correspondence that many pairs vote for is a sound seed even
// where the nearest neighbours differ because a minutia is missing or spurious.
constexpr double kEdgeReach = 72.0;
constexpr double kEdgeDistanceSlack = 2.5;
constexpr double kEdgeDistanceShare = 0.08;
constexpr double kEdgeAngleTolerance = 20.0;

struct Edge {
    float distance = 0;
    float line = 0;      // direction of the line from first to second
    float first = 0;     // first's direction relative to the line
    float second = 0;    // second's direction relative to the line
    std::uint8_t a = 0;  // first minutia
    std::uint8_t b = 0;  // second minutia
};

// Both orientations of every pair within reach, shortest first.
std::vector<Edge> EdgesOf(const GridRecord& r)
{
    std::vector<Edge> edges;
    edges.reserve(std::size_t(r.count) * r.count);
    for (int i = 0; i < r.count; ++i)
        for (int k = 0; k < r.count; ++k) {
            if (i == k) continue;
            const double dx = r.minutiae[k].x - r.minutiae[i].x;
            const double dy = r.minutiae[k].y - r.minutiae[i].y;
            const double d = std::sqrt(dx * dx + dy * dy);
            if (d > kEdgeReach || d < 4.0) continue;
            const double line = DirectionOf(dx, dy);
            edges.push_back({float(d), float(line), float(Wrap(r.minutiae[i].direction - line)),
                             float(Wrap(r.minutiae[k].direction - line)), std::uint8_t(i), std::uint8_t(k)});
        }
    std::sort(edges.begin(), edges.end(), [](const Edge& l, const Edge& r) { return l.distance < r.distance; });
    return edges;
}

struct Votes {
    std::array<std::array<float, kMaxMinutiae>, kMaxMinutiae> weight{};
    std::array<std::array<float, kMaxMinutiae>, kMaxMinutiae> turnX{}, turnY{};
};

void CastVotes(const GridRecord& live, const GridRecord& stored, Votes& v)
{
    const std::vector<Edge> le = EdgesOf(live);
    const std::vector<Edge> se = EdgesOf(stored);
    std::size_t start = 0;
    for (const Edge& l : le) {
        if (l.a > l.b) continue;  // one orientation of the live pair against both of the stored
        const double slack = kEdgeDistanceSlack + kEdgeDistanceShare * l.distance;
        while (start < se.size() && se[start].distance < l.distance - slack) ++start;
        for (std::size_t q = start; q < se.size() && se[q].distance <= l.distance + slack; ++q) {
            const Edge& s = se[q];
            const double d1 = Apart(l.first, s.first);
            if (d1 > kEdgeAngleTolerance) continue;
            const double d2 = Apart(l.second, s.second);
            if (d2 > kEdgeAngleTolerance) continue;
            const double turn = Wrap(s.line - l.line);
            if (Apart(turn, 0) > kMaxRotation) continue;
            const double w = 1.0 - (std::fabs(l.distance - s.distance) / slack + d1 / kEdgeAngleTolerance +
                                    d2 / kEdgeAngleTolerance) /
                                       3.0;
            const double cx = w * std::cos(turn * M_PI / 180.0), cy = w * std::sin(turn * M_PI / 180.0);
            v.weight[l.a][s.a] += float(w);
            v.weight[l.b][s.b] += float(w);
            v.turnX[l.a][s.a] += float(cx);
            v.turnY[l.a][s.a] += float(cy);
            v.turnX[l.b][s.b] += float(cx);
            v.turnY[l.b][s.b] += float(cy);
        }
    }
}

int WeightOf(const GridRecord& live, int i, const GridRecord& stored, int j)
{
    return live.minutiae[i].kind == stored.minutiae[j].kind ? kSameKindWeight : kOtherKindWeight;
}

// Two pairs keep their shape when the live line between them, turned by the alignment's rotation
// (cosine c, sine s), ends at most a few units plus a share of its length (the skin stretches) from
// where the stored line ends. A minutia's place is as unsure across the line as along it, so one
// bound serves for a change of length and of bearing alike: a short line may turn further than a
// long one.
constexpr double kShapeSlack = 2.0;
constexpr double kShapeShare = 0.08;

bool KeepsShape(const GridMinutia& l1, const GridMinutia& l2, const GridMinutia& s1, const GridMinutia& s2, double c,
                double s)
{
    const double lx = l2.x - l1.x, ly = l2.y - l1.y;
    const double sx = s2.x - s1.x, sy = s2.y - s1.y;
    const double dx = c * lx - s * ly - sx, dy = s * lx + c * ly - sy;
    const double length = std::sqrt(std::max(lx * lx + ly * ly, sx * sx + sy * sy));
    const double bound = kShapeSlack + kShapeShare * length;
    return dx * dx + dy * dy <= bound * bound;
}

struct Grown {
    Candidate candidate;
    double strength = 0;
};

// Grows an alignment outwards from the seed pair (a, b): each live minutia, nearest to the seed
// first, is placed by the seed's rotation and the mean displacement of the nearest minutiae
// already paired, so the alignment bends with the skin rather than holding one rigid frame.
Grown GrowFrom(int a, int b, double rotation, const GridRecord& live, const GridRecord& stored,
               const std::array<std::array<float, kMaxMinutiae>, kMaxMinutiae>& similarity,
               const Transform* frame = nullptr)
{
    const GridMinutia& la = live.minutiae[a];
    const GridMinutia& sb = stored.minutiae[b];
    // Placed about the seed, or by a frame fitted to an earlier growth from it.
    Transform t{double(la.x), double(la.y), double(sb.x), double(sb.y), rotation};
    if (frame) t = *frame;
    rotation = t.rotation;
    const double cs = std::cos(rotation * M_PI / 180.0);
    const double sn = std::sin(rotation * M_PI / 180.0);
    std::array<double, kMaxMinutiae> px{}, py{}, fromSeed{};
    std::array<int, kMaxMinutiae> order{};
    for (int i = 0; i < live.count; ++i) {
        const double dx = live.minutiae[i].x - t.fromX;
        const double dy = live.minutiae[i].y - t.fromY;
        px[i] = t.toX + cs * dx - sn * dy;
        py[i] = t.toY + sn * dx + cs * dy;
        const double sx = live.minutiae[i].x - la.x, sy = live.minutiae[i].y - la.y;
        fromSeed[i] = std::sqrt(sx * sx + sy * sy);
        order[i] = i;
    }
    std::sort(order.begin(), order.begin() + live.count, [&](int l, int r) { return fromSeed[l] < fromSeed[r]; });

    Grown g;
    g.candidate.listed.push_back({a, b, WeightOf(live, a, stored, b)});
    std::array<bool, kMaxMinutiae> storedUsed{};
    storedUsed[b] = true;
    std::array<double, kMaxMinutiae> residualX{}, residualY{};
    residualX[a] = sb.x - px[a];
    residualY[a] = sb.y - py[a];
    std::array<int, kMaxMinutiae> pairedLive{};
    int paired = 1;
    double weighed = 1;
    pairedLive[0] = a;
    for (int k = 0; k < live.count; ++k) {
        const int i = order[k];
        if (i == a) continue;
        // Mean displacement of the nearest paired minutiae.
        std::array<std::pair<double, int>, kMaxMinutiae> near{};
        for (int p = 0; p < paired; ++p) {
            const int l = pairedLive[p];
            const double dx = live.minutiae[l].x - live.minutiae[i].x;
            const double dy = live.minutiae[l].y - live.minutiae[i].y;
            near[p] = {dx * dx + dy * dy, l};
        }
        const int used = std::min(paired, kLocalFitPairs);
        std::partial_sort(near.begin(), near.begin() + used, near.begin() + paired);
        double cx = 0, cy = 0;
        for (int p = 0; p < used; ++p) {
            cx += residualX[near[p].second];
            cy += residualY[near[p].second];
        }
        const double qx = px[i] + cx / used;
        const double qy = py[i] + cy / used;
        const double reach = kPairReach + kPairReachShare * fromSeed[i];
        int best = -1;
        bool bestTurned = false;
        double bestCost = 1e9;
        double bestTurn = 0;
        for (int j = 0; j < stored.count; ++j) {
            if (storedUsed[j]) continue;
            const double dx = stored.minutiae[j].x - qx;
            const double dy = stored.minutiae[j].y - qy;
            const double d = std::sqrt(dx * dx + dy * dy);
            if (d > reach) continue;
            double turn = Apart(live.minutiae[i].direction + rotation, stored.minutiae[j].direction);
            bool turned = false;
            if (turn > kPairTurnTolerance && kFlippedWeight > 0 && live.minutiae[i].kind != stored.minutiae[j].kind) {
                turn = Apart(live.minutiae[i].direction + rotation + 180, stored.minutiae[j].direction);
                turned = true;
            }
            if (turn > kPairTurnTolerance) continue;
            const double cost = d / reach + turn / kPairTurnTolerance - similarity[i][j] + (turned ? 1.0 : 0.0);
            if (cost < bestCost) {
                bestCost = cost;
                best = j;
                bestTurned = turned;
                bestTurn = turn / kPairTurnTolerance;
            }
        }
        if (best < 0) continue;
        // The new pair must keep its distances and bearings to every pair made so far.
        bool consistent = true;
        for (int p = 0; p < paired && consistent; ++p) {
            const int l = pairedLive[p];
            const Correspondence& q = g.candidate.listed[p];
            consistent = KeepsShape(live.minutiae[i], live.minutiae[l], stored.minutiae[best],
                                    stored.minutiae[q.stored], cs, sn);
        }
        if (!consistent) continue;
        storedUsed[best] = true;
        residualX[i] = stored.minutiae[best].x - px[i];
        residualY[i] = stored.minutiae[best].y - py[i];
        pairedLive[paired++] = i;
        weighed += (bestTurned ? kFlippedWeight : 1.0) * (1.0 - kLooseTurnShare * bestTurn * bestTurn);
        g.candidate.listed.push_back({i, best, WeightOf(live, i, stored, best)});
    }

    // Minutiae of either record with one of the other record near them after the seed's
    // alignment: how many could have paired.
    const double reach2 = kOverlapReach * kOverlapReach;
    int liveInside = 0, storedInside = 0;
    for (int i = 0; i < live.count; ++i)
        for (int j = 0; j < stored.count; ++j) {
            const double dx = px[i] - stored.minutiae[j].x, dy = py[i] - stored.minutiae[j].y;
            if (dx * dx + dy * dy <= reach2) {
                ++liveInside;
                break;
            }
        }
    for (int j = 0; j < stored.count; ++j)
        for (int i = 0; i < live.count; ++i) {
            const double dx = px[i] - stored.minutiae[j].x, dy = py[i] - stored.minutiae[j].y;
            if (dx * dx + dy * dy <= reach2) {
                ++storedInside;
                break;
            }
        }
    const double overlap = std::max<double>(kMinOverlap, (liveInside + storedInside) / 2.0);
    g.strength = weighed / overlap;
    g.candidate.score = weighed - kOverlapPenalty * overlap;
    g.candidate.support = int(g.candidate.listed.size()) - 1;
    g.candidate.evidence = overlap;
    g.candidate.strength = g.strength;
    return g;
}

// How surely an alignment shows one finger: its pairs (those whose minutiae are of one kind count
// fully, an ending paired with a bifurcation only for a share), less a share of the overlapping
// minutiae, which chance pairs too between two fingers, and less the pairs' spread about the
// frame fitted to them: minutiae of one finger land where the frame puts them and point the way
// it turns them, those lined up by chance between two fingers of like ridge flow do so loosely.
constexpr double kOtherKindShare = 0.25;
constexpr double kOverlapShare = 0.2;
constexpr double kResidualCost = 0.5;  // per grid unit of the mean distance
constexpr double kTurnCost = 0.35;     // per degree of the mean direction difference

double Assurance(const Candidate& c, const GridRecord& live, const GridRecord& stored)
{
    const Transform t = FittedTransform(c, live, stored);
    const double cs = std::cos(t.rotation * M_PI / 180.0), sn = std::sin(t.rotation * M_PI / 180.0);
    double pairs = 0, distance = 0, turn = 0;
    for (const Correspondence& k : c.listed) {
        const GridMinutia& l = live.minutiae[k.live];
        const GridMinutia& s = stored.minutiae[k.stored];
        pairs += l.kind == s.kind ? 1.0 : kOtherKindShare;
        const double dx = l.x - t.fromX, dy = l.y - t.fromY;
        distance += std::hypot(t.toX + cs * dx - sn * dy - s.x, t.toY + sn * dx + cs * dy - s.y);
        // A minutia whose kind and sense turned round points the other way along the same line.
        const double d = Apart(l.direction + t.rotation, s.direction);
        turn += l.kind == s.kind ? d : std::min(d, 180.0 - d);
    }
    const double n = double(c.listed.size());
    return pairs - kOverlapShare * c.evidence - kResidualCost * distance / n - kTurnCost * turn / n;
}

}  // namespace

// Least assurance of an accepted alignment (the benchmark tools vary it).
double gMinScore = 0.55;

std::vector<Candidate> FindCandidates(const GridRecord& live, const GridRecord& stored)
{
    std::vector<Candidate> chosen;
    if (live.count < 2 || stored.count < 2) return chosen;
    std::array<LocalStructure, kMaxMinutiae> ls, ss;
    for (int i = 0; i < live.count; ++i) ls[i] = Describe(live, i);
    for (int j = 0; j < stored.count; ++j) ss[j] = Describe(stored, j);
    Votes votes;
    CastVotes(live, stored, votes);
    float mostVotes = 0;
    for (int i = 0; i < live.count; ++i)
        for (int j = 0; j < stored.count; ++j) mostVotes = std::max(mostVotes, votes.weight[i][j]);
    std::array<std::array<float, kMaxMinutiae>, kMaxMinutiae> similarity{};
    struct Seed {
        float strength;
        int a, b;
    };
    std::vector<Seed> byNeighbours, byPairs;
    for (int i = 0; i < live.count; ++i)
        for (int j = 0; j < stored.count; ++j) {
            if (Apart(live.minutiae[i].direction, stored.minutiae[j].direction) > kMaxRotation) continue;
            const float near = float(Similarity(ls[i], ss[j]));
            const float paired = mostVotes > 0 ? votes.weight[i][j] / mostVotes : 0.0f;
            similarity[i][j] = std::max(near, paired);
            if (near > 0) byNeighbours.push_back({near, i, j});
            if (votes.weight[i][j] > 0) byPairs.push_back({votes.weight[i][j], i, j});
        }
    auto strongest = [](std::vector<Seed>& v, int n) {
        n = std::min<int>(n, int(v.size()));
        std::partial_sort(v.begin(), v.begin() + n, v.end(),
                          [](const Seed& l, const Seed& r) { return l.strength > r.strength; });
        v.resize(std::size_t(n));
    };
    strongest(byNeighbours, kSeeds);
    strongest(byPairs, kPairSeeds);
    std::vector<Seed> seeds = byPairs;
    for (const Seed& s : byNeighbours) {
        bool seen = false;
        for (const Seed& t : seeds) seen = seen || (t.a == s.a && t.b == s.b);
        if (!seen) seeds.push_back(s);
    }

    std::vector<Grown> grown;
    for (const Seed& s : seeds) {
        // The turn the agreeing pairs vote for, or else the one of the two directions.
        double rotation = stored.minutiae[s.b].direction - live.minutiae[s.a].direction;
        const float tx = votes.turnX[s.a][s.b], ty = votes.turnY[s.a][s.b];
        if (tx * tx + ty * ty > 0.25f) rotation = std::atan2(ty, tx) * 180.0 / M_PI;
        Grown g = GrowFrom(s.a, s.b, rotation, live, stored, similarity);
        // Grown once more in the frame fitted to what the first growth paired: the seed's own
        // turn and place are the least sure part of it.
        if (g.candidate.listed.size() >= 3) {
            const Transform fitted = FittedTransform(g.candidate, live, stored);
            Grown again = GrowFrom(s.a, s.b, rotation, live, stored, similarity, &fitted);
            if (again.candidate.score > g.candidate.score) g = std::move(again);
        }
        grown.push_back(std::move(g));
    }
    std::stable_sort(grown.begin(), grown.end(), [](const Grown& l, const Grown& r) { return l.strength > r.strength; });
    // Distinct alignments only: a seed already paired by a stronger candidate adds nothing.
    for (Grown& g : grown) {
        const Correspondence& anchor = g.candidate.listed.front();
        bool seen = false;
        for (const Candidate& k : chosen)
            for (const Correspondence& l : k.listed)
                if (l.live == anchor.live && l.stored == anchor.stored) seen = true;
        if (seen) continue;
        g.candidate.assurance = Assurance(g.candidate, live, stored);
        chosen.push_back(std::move(g.candidate));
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
