#include "detailedcompare.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "alignment.h"
#include "geometry.h"
#include "pairtable.h"

namespace fpalgo {

namespace {

// Comparison grid (half the extraction frame) and its coarse cells.
constexpr int kGridMaxX = 104;
constexpr int kGridMaxY = 140;
constexpr int kCellSize = 4;
constexpr int kCellsX = 27;
constexpr int kCellsY = 36;
constexpr int kBoxMargin = 4;

// Agreement of two minutiae after alignment.
constexpr int kDistanceTolerance = 7;
constexpr int kDirectionTolerance = 13;
constexpr int kFullPoints = 88;
constexpr int kMaxPairs = 20;
// Least agreeing pairs of an accepted alignment.
constexpr int kMinAgreeing = 4;

struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

Box BoxAround(const GridRecord& r)
{
    Box b{kGridMaxX, kGridMaxY, 0, 0};
    for (int k = 0; k < r.count; ++k) {
        b.x0 = std::min(b.x0, r.minutiae[k].x);
        b.y0 = std::min(b.y0, r.minutiae[k].y);
        b.x1 = std::max(b.x1, r.minutiae[k].x);
        b.y1 = std::max(b.y1, r.minutiae[k].y);
    }
    b.x0 = std::clamp(b.x0 - kBoxMargin, 0, kGridMaxX);
    b.y0 = std::clamp(b.y0 - kBoxMargin, 0, kGridMaxY);
    b.x1 = std::clamp(b.x1 + kBoxMargin, 0, kGridMaxX);
    b.y1 = std::clamp(b.y1 + kBoxMargin, 0, kGridMaxY);
    return b;
}

// Coarse cells lying inside both records' boxes.
struct CommonArea {
    std::array<std::array<bool, kCellsX>, kCellsY> cells{};

    bool Contains(int x, int y) const
    {
        const int cx = x / kCellSize;
        const int cy = y / kCellSize;
        if (x < 0 || y < 0 || cx >= kCellsX || cy >= kCellsY) return false;
        return cells[cy][cx];
    }
};

CommonArea MarkCommonArea(const GridRecord& a, const GridRecord& b)
{
    const Box ba = BoxAround(a);
    const Box bb = BoxAround(b);
    CommonArea area;
    for (int cy = 0; cy < kCellsY; ++cy) {
        for (int cx = 0; cx < kCellsX; ++cx) {
            const int x = cx * kCellSize + kCellSize / 2;
            const int y = cy * kCellSize + kCellSize / 2;
            const bool inA = x >= ba.x0 && x <= ba.x1 && y >= ba.y0 && y <= ba.y1;
            const bool inB = x >= bb.x0 && x <= bb.x1 && y >= bb.y0 && y <= bb.y1;
            area.cells[cy][cx] = inA && inB;
        }
    }
    return area;
}

struct Placed {
    int x = 0;
    int y = 0;
    int direction = 0;
};

Placed Place(const GridMinutia& m, const Transform& t)
{
    const double dx = m.x - t.fromX;
    const double dy = m.y - t.fromY;
    const double c = std::cos(t.rotation * M_PI / 180.0);
    const double s = std::sin(t.rotation * M_PI / 180.0);
    Placed p;
    p.x = int(std::lround(t.toX + c * dx - s * dy));
    p.y = int(std::lround(t.toY + s * dx + c * dy));
    p.direction = Wrap360(int(std::lround(m.direction + t.rotation)));
    return p;
}

struct Agreement {
    bool agrees = false;
    int points = 0;
};

Agreement Agree(const Placed& p, const GridMinutia& m, bool checkAxes)
{
    const int dx = p.x - m.x;
    const int dy = p.y - m.y;
    if (checkAxes && (std::abs(dx) >= kDistanceTolerance || std::abs(dy) >= kDistanceTolerance)) return {};
    const int distance = ISqrt(dx * dx + dy * dy);
    const int difference = AngleDifference(p.direction, m.direction);
    if (distance >= kDistanceTolerance || difference >= kDirectionTolerance) return {};
    const int points = (distance <= 3 && difference <= 7) ? kFullPoints : kFullPoints - 3 * difference - 7 * distance;
    return {true, points};
}

using Placement = std::array<Placed, kMaxMinutiae>;

int WeightOf(const GridRecord& live, int i, const GridRecord& stored, int j)
{
    return live.minutiae[i].kind == stored.minutiae[j].kind ? kSameKindWeight : kOtherKindWeight;
}

// Every live minutia laid by the fitted transformation.
Placement PlaceRigidly(const GridRecord& live, const Transform& t)
{
    Placement p{};
    for (int k = 0; k < live.count; ++k) p[k] = Place(live.minutiae[k], t);
    return p;
}

// Every live minutia laid by the fitted transformation and then moved and turned by the mean
// residual of the nearest listed correspondences other than its own: skin stretches unevenly,
// so agreement is judged against the neighbourhood rather than one frame for the whole print.
constexpr int kLocalNeighbours = 3;

Placement PlaceLocally(const Candidate& c, const GridRecord& live, const GridRecord& stored, const Placement& rigid)
{
    Placement p = rigid;
    const int listed = int(c.listed.size());
    for (int i = 0; i < live.count; ++i) {
        std::array<std::pair<int, int>, kMaxMinutiae> near{};
        int n = 0;
        for (int k = 0; k < listed && n < kMaxMinutiae; ++k) {
            const int l = c.listed[k].live;
            if (l == i) continue;
            const int dx = live.minutiae[l].x - live.minutiae[i].x;
            const int dy = live.minutiae[l].y - live.minutiae[i].y;
            near[n++] = {dx * dx + dy * dy, k};
        }
        if (n == 0) continue;
        const int used = std::min(n, kLocalNeighbours);
        std::partial_sort(near.begin(), near.begin() + used, near.begin() + n);
        double mx = 0, my = 0, turn = 0;
        for (int q = 0; q < used; ++q) {
            const Correspondence& k = c.listed[near[q].second];
            const GridMinutia& s = stored.minutiae[k.stored];
            mx += s.x - rigid[k.live].x;
            my += s.y - rigid[k.live].y;
            int d = s.direction - rigid[k.live].direction;
            if (d > 180) d -= 360;
            if (d < -180) d += 360;
            turn += d;
        }
        p[i].x = int(std::lround(rigid[i].x + mx / used));
        p[i].y = int(std::lround(rigid[i].y + my / used));
        p[i].direction = Wrap360(int(std::lround(rigid[i].direction + turn / used)));
    }
    return p;
}

int CountAgreeing(const Candidate& c, const Placement& placed, const GridRecord& stored)
{
    int count = 0;
    for (const Correspondence& k : c.listed)
        if (Agree(placed[k.live], stored.minutiae[k.stored], false).agrees) ++count;
    return count;
}

struct Evaluation {
    int rating = 0;
    int value = 0;
    std::vector<Correspondence> agreed;       // the listed pairs that agree
    std::vector<Correspondence> secondRound;  // the pairs found beside the listed ones
};

Evaluation Evaluate(const Candidate& c, const GridRecord& live, const GridRecord& stored, const CommonArea& area)
{
    // Two counts of the candidate: under the transformation fitted to all listed
    // correspondences, and under that transformation bent locally by the neighbouring ones.
    const Transform fitted = FittedTransform(c, live, stored);
    const Placement rigid = PlaceRigidly(live, fitted);
    const Placement local = PlaceLocally(c, live, stored, rigid);
    const int countRigid = CountAgreeing(c, rigid, stored);
    const int countLocal = CountAgreeing(c, local, stored);
    const int h = std::max(countRigid, countLocal);
    const int l = std::min(countRigid, countLocal);
    const bool close = (h - l) <= 10 && 3 * (h - l) <= (h + l) / 2;
    const int count = close ? l : h;
    if (count < 1) return {};
    const Placement& placed = (count == countLocal) ? local : rigid;

    std::array<bool, kMaxMinutiae> livePaired{};
    std::array<bool, kMaxMinutiae> storedPaired{};
    std::vector<Correspondence> agreed;
    int sum = 0;
    int agreeing = 0;
    int pairs = 0;
    for (const Correspondence& k : c.listed) {
        if (livePaired[k.live] || storedPaired[k.stored]) continue;
        const Agreement a = Agree(placed[k.live], stored.minutiae[k.stored], false);
        if (!a.agrees) continue;
        livePaired[k.live] = storedPaired[k.stored] = true;
        agreed.push_back(k);
        sum += a.points * k.weight;
        ++agreeing;
        ++pairs;
    }

    // Second round: the minutiae not yet paired, nearest first, until more than 20 pairs.
    int secondRound = 0;
    std::vector<Correspondence> extra;
    struct Option {
        int distance2, live, stored, points;
    };
    std::vector<Option> options;
    for (int i = 0; i < live.count; ++i) {
        if (livePaired[i]) continue;
        for (int j = 0; j < stored.count; ++j) {
            if (storedPaired[j]) continue;
            const Agreement a = Agree(placed[i], stored.minutiae[j], true);
            if (!a.agrees) continue;
            const int dx = placed[i].x - stored.minutiae[j].x;
            const int dy = placed[i].y - stored.minutiae[j].y;
            const int points = live.minutiae[i].kind == stored.minutiae[j].kind ? a.points : a.points / 2;
            options.push_back({dx * dx + dy * dy, i, j, points});
        }
    }
    std::stable_sort(options.begin(), options.end(),
                     [](const Option& l, const Option& r) { return l.distance2 < r.distance2; });
    for (const Option& o : options) {
        if (pairs > kMaxPairs) break;
        if (livePaired[o.live] || storedPaired[o.stored]) continue;
        livePaired[o.live] = storedPaired[o.stored] = true;
        sum += o.points;
        ++pairs;
        ++secondRound;
        extra.push_back({o.live, o.stored, WeightOf(live, o.live, stored, o.stored)});
    }

    // Normalising count: minutiae of both records inside the common area after alignment.
    int inCommon = 0;
    for (int i = 0; i < live.count; ++i)
        if (area.Contains(placed[i].x, placed[i].y)) ++inCommon;
    for (int j = 0; j < stored.count; ++j)
        if (area.Contains(stored.minutiae[j].x, stored.minutiae[j].y)) ++inCommon;
    const int n = std::max(kMinNormalisingCount, inCommon / 2);

    const int listed = int(c.listed.size());
    int rating = sum / 20;
    rating = rating * pairs / n;
    rating = rating * agreeing / std::max(1, listed);
    rating = std::min(rating, 100);
    const int counted = (agreeing == 1 || agreeing < 2 * secondRound) ? 0 : agreeing;
    return {rating, 256 * counted + rating, std::move(agreed), std::move(extra)};
}

}  // namespace

int DetailedCompare(const Record& liveRecord, const Record& storedRecord)
{
    const GridRecord live = UnpackToGrid(liveRecord);
    const GridRecord stored = UnpackToGrid(storedRecord);
    if (live.count == 0 || stored.count == 0) return 0;

    const CommonArea area = MarkCommonArea(live, stored);
    const std::vector<Candidate> candidates = FindCandidates(live, stored);

    int bestRating = -1;
    int bestValue = 0;
    for (Candidate c : candidates) {
        Evaluation e = Evaluate(c, live, stored, area);
        // An accepted alignment lists exactly the pairs its placement finds: pairs the growth
        // passed over confirm it rather than count against it, and pairs the placement does not
        // confirm are dropped.
        for (int round = 0; round < 3 && c.listed.size() > 1 && e.agreed.size() >= 2; ++round) {
            if (e.secondRound.empty() && e.agreed.size() == c.listed.size()) break;
            c.listed = e.agreed;
            c.listed.insert(c.listed.end(), e.secondRound.begin(), e.secondRound.end());
            const Evaluation again = Evaluate(c, live, stored, area);
            if (again.value < e.value) break;
            e = again;
        }
        // Fewer agreeing pairs than that is what chance gives between two fingers: the
        // alignment is rated by its seed alone.
        if (c.listed.size() > 1 && e.value / 256 < kMinAgreeing) {
            c.frame = FittedTransform(c, live, stored);
            c.framed = true;
            c.listed.resize(1);
            e = Evaluate(c, live, stored, area);
        }
        if (e.value <= 0) continue;
        if (e.rating > bestRating) {
            bestRating = e.rating;
            bestValue = e.value;
        }
        if (e.rating >= 100) break;
    }
    return bestValue;
}

}  // namespace fpalgo
