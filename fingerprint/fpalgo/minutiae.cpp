#include "minutiae.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "geometry.h"
#include "record.h"

namespace fpalgo {

namespace {

constexpr int kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int kDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

struct Point {
    int x = 0;
    int y = 0;
};

struct Trace {
    Point end;
    int length = 0;
    bool hitJunction = false;  // stopped at a branching pixel
    bool hitEnd = false;       // stopped at a line end
    std::array<Point, 32> path{};
};

int At(const BytePlane& s, int x, int y)
{
    return (x < 0 || y < 0 || x >= s.width || y >= s.height) ? 0 : s.at(x, y);
}

int CrossingNumber(const BytePlane& s, int x, int y)
{
    int n = 0;
    for (int i = 0; i < 8; ++i) n += At(s, x + kDx[i], y + kDy[i]) != At(s, x + kDx[(i + 1) % 8], y + kDy[(i + 1) % 8]);
    return n / 2;
}

int NeighbourCount(const BytePlane& s, int x, int y)
{
    int n = 0;
    for (int i = 0; i < 8; ++i) n += At(s, x + kDx[i], y + kDy[i]);
    return n;
}

// Follows a line from `from` through its neighbour `first` for at most `maxLength` steps.
Trace Follow(const BytePlane& s, Point from, Point first, int maxLength)
{
    Trace t;
    Point previous = from;
    Point current = first;
    std::array<Point, 3> recent{from, from, from};
    t.path[0] = current;
    t.length = 1;
    while (t.length < maxLength) {
        if (CrossingNumber(s, current.x, current.y) >= 3) {
            t.hitJunction = true;
            break;
        }
        Point next{-1, -1};
        // Prefer edge neighbours over corner ones so that the path does not skip pixels.
        for (int pass = 0; pass < 2 && next.x < 0; ++pass) {
            for (int i = pass; i < 8; i += 2) {
                const Point c{current.x + kDx[i], current.y + kDy[i]};
                if (!At(s, c.x, c.y)) continue;
                // Never back beside the start: at a junction that is the first pixel of another
                // branch, and a trace slipping onto it follows that branch instead of its own.
                if (std::max(std::abs(c.x - from.x), std::abs(c.y - from.y)) <= 1) continue;
                bool visited = (c.x == previous.x && c.y == previous.y);
                for (const Point& r : recent) visited = visited || (c.x == r.x && c.y == r.y);
                if (visited) continue;
                next = c;
                break;
            }
        }
        if (next.x < 0) {
            t.hitEnd = true;
            break;
        }
        recent = {recent[1], recent[2], previous};
        previous = current;
        current = next;
        if (t.length < int(t.path.size())) t.path[t.length] = current;
        ++t.length;
    }
    t.end = current;
    return t;
}

std::vector<Point> LineNeighbours(const BytePlane& s, int x, int y)
{
    std::vector<Point> out;
    for (int i = 0; i < 8; ++i) {
        const Point c{x + kDx[i], y + kDy[i]};
        if (!At(s, c.x, c.y)) continue;
        // A corner neighbour already reached through an edge neighbour belongs to the same branch.
        if (i % 2 == 1) {
            const bool viaPrev = At(s, x + kDx[i - 1], y + kDy[i - 1]);
            const bool viaNext = At(s, x + kDx[(i + 1) % 8], y + kDy[(i + 1) % 8]);
            if (viaPrev || viaNext) continue;
        }
        out.push_back(c);
    }
    return out;
}

int TracedDirection(Point from, const Trace& t, int steps)
{
    const int k = std::min(steps, t.length) - 1;
    const Point& p = t.path[std::max(0, std::min(k, int(t.path.size()) - 1))];
    return LineDirection(from.x, from.y, p.x, p.y);
}

// The traced direction says which way a minutia points; the smoothed ridge orientation around
// it says more exactly along which line, so the direction is the orientation's sense nearer
// the traced one.
int AlongRidge(const OrientationField& field, int x, int y, int traced)
{
    const int along = Wrap360(int(std::lround(field.angle.at(x, y) * 180.0 / M_PI)));
    const int reverse = Wrap360(along + 180);
    return AngleDifference(along, traced) <= AngleDifference(reverse, traced) ? along : reverse;
}

}  // namespace

std::vector<FoundMinutia> DetectMinutiae(const BytePlane& skeleton, const OrientationField& field,
                                         const Segmentation& seg, float ridgePeriod)
{
    // A spur or a piece shorter than about one ridge period is noise; short true ridges and
    // branches cut short by a dry break are longer than that.
    const int spur = std::max(6, int(std::lround(0.9f * ridgePeriod)));
    const int shortStep = std::max(4, int(std::lround(0.9f * ridgePeriod)));
    const int longStep = std::max(7, int(std::lround(1.7f * ridgePeriod)));
    const float edgeMargin = 0.7f * ridgePeriod;

    struct Candidate {
        FoundMinutia m;
        bool removed = false;
    };
    std::vector<Candidate> found;
    const int w = skeleton.width;
    const int h = skeleton.height;
    for (int y = 1; y < h - 1; ++y) {
        for (int x = 1; x < w - 1; ++x) {
            if (!skeleton.at(x, y) || !seg.mask.at(x, y)) continue;
            const int cn = CrossingNumber(skeleton, x, y);
            if (cn != 1 && cn != 3) continue;
            Candidate c;
            c.m.x = x;
            c.m.y = y;
            const Point p{x, y};
            const std::vector<Point> branches = LineNeighbours(skeleton, x, y);
            if (cn == 1) {
                if (branches.size() != 1) continue;
                c.m.kind = kRidgeEnding;
                const Trace t = Follow(skeleton, p, branches[0], longStep);
                // A spur (ends at a junction) or a short piece (ends at an end) is no ridge ending.
                if (t.length < spur && (t.hitJunction || t.hitEnd)) c.removed = true;
                c.m.direction = MeanDirection(TracedDirection(p, t, shortStep), TracedDirection(p, t, longStep));
            } else {
                if (branches.size() != 3 || NeighbourCount(skeleton, x, y) > 4) continue;
                c.m.kind = kBifurcation;
                int dirs[3];
                bool bridge = false;
                int shortBranches = 0;
                for (int b = 0; b < 3; ++b) {
                    const Trace t = Follow(skeleton, p, branches[b], longStep);
                    dirs[b] = TracedDirection(p, t, longStep);
                    if (t.length < spur / 2 && t.hitJunction) bridge = true;
                    if (t.length < spur && t.hitEnd) ++shortBranches;
                }
                if (bridge || shortBranches > 0) c.removed = true;
                // The two branches nearest in direction are the fork; the minutia points along it.
                int best = 0;
                int bestDiff = 999;
                for (int b = 0; b < 3; ++b) {
                    const int d = AngleDifference(dirs[b], dirs[(b + 1) % 3]);
                    if (d < bestDiff) {
                        bestDiff = d;
                        best = b;
                    }
                }
                c.m.direction = MeanDirection(dirs[best], dirs[(best + 1) % 3]);
            }
            c.m.direction = AlongRidge(field, x, y, c.m.direction);
            const float edge = seg.edgeDistance.at(x, y);
            if (edge < edgeMargin) c.removed = true;
            c.m.reliability = field.coherence.at(x, y) * std::min(1.0f, edge / (3.0f * ridgePeriod));
            found.push_back(c);
        }
    }

    // Pairs of false minutiae: broken ridges (two facing endings), bridges (two bifurcations)
    // and any two minutiae, closer than most of a ridge period. Only that close: on dry and
    // partial prints true minutiae lie near breaks, and dropping both of every pair within
    // reach cost more true minutiae than it saved false ones.
    const float breakDistance = 0.8f * ridgePeriod;
    const float closeDistance = 0.6f * ridgePeriod;
    for (std::size_t i = 0; i < found.size(); ++i) {
        for (std::size_t j = i + 1; j < found.size(); ++j) {
            FoundMinutia& a = found[i].m;
            FoundMinutia& b = found[j].m;
            const float d = std::hypot(float(a.x - b.x), float(a.y - b.y));
            if (d > breakDistance) continue;
            bool falsePair = d < closeDistance;
            if (a.kind == kRidgeEnding && b.kind == kRidgeEnding && AngleDifference(a.direction, b.direction) > 120)
                falsePair = true;
            if (a.kind == kBifurcation && b.kind == kBifurcation) falsePair = true;
            if (falsePair) found[i].removed = found[j].removed = true;
        }
    }
    // Clusters: three or more minutiae within most of a ridge period are noise.
    std::vector<FoundMinutia> out;
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (found[i].removed) continue;
        int near = 0;
        for (std::size_t j = 0; j < found.size(); ++j) {
            if (i == j) continue;
            if (std::hypot(float(found[i].m.x - found[j].m.x), float(found[i].m.y - found[j].m.y)) < 0.8f * ridgePeriod)
                ++near;
        }
        if (near >= 2) continue;
        out.push_back(found[i].m);
    }
    return out;
}

}  // namespace fpalgo
