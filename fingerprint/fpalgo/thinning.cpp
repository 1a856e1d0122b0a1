#include "thinning.h"

#include <vector>

namespace fpalgo {

namespace {

// Neighbours P2..P9 clockwise from north.
constexpr int kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int kDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

// Relabels 4-connected regions of `value` and flips those smaller than `limit`.
void FlipSmallRegions(BytePlane& p, const BytePlane& mask, std::uint8_t value, int limit)
{
    const int w = p.width;
    const int h = p.height;
    std::vector<int> seen(std::size_t(w) * h, 0);
    std::vector<int> region;
    std::vector<int> stack;
    for (int start = 0; start < w * h; ++start) {
        if (seen[start] || p.values[start] != value || !mask.values[start]) continue;
        region.clear();
        stack.push_back(start);
        seen[start] = 1;
        bool touchesOutside = false;
        while (!stack.empty()) {
            const int k = stack.back();
            stack.pop_back();
            region.push_back(k);
            const int x = k % w;
            const int y = k / w;
            const int around[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& a : around) {
                if (a[0] < 0 || a[1] < 0 || a[0] >= w || a[1] >= h) {
                    touchesOutside = true;
                    continue;
                }
                const int n = a[1] * w + a[0];
                if (!mask.values[n]) {
                    touchesOutside = true;
                    continue;
                }
                if (!seen[n] && p.values[n] == value) {
                    seen[n] = 1;
                    stack.push_back(n);
                }
            }
        }
        // A background region touching the outside is not a hole.
        if (value == 0 && touchesOutside) continue;
        if (int(region.size()) < limit)
            for (int k : region) p.values[k] = value ? 0 : 1;
    }
}

}  // namespace

void CleanRidges(BytePlane& ridges, const BytePlane& mask, int maxHole, int maxSpeck)
{
    FlipSmallRegions(ridges, mask, 0, maxHole);
    FlipSmallRegions(ridges, mask, 1, maxSpeck);
}

void ThinRidges(BytePlane& p)
{
    const int w = p.width;
    const int h = p.height;
    auto at = [&](int x, int y) -> int { return (x < 0 || y < 0 || x >= w || y >= h) ? 0 : p.at(x, y); };
    std::vector<int> remove;
    bool changed = true;
    while (changed) {
        changed = false;
        for (int pass = 0; pass < 2; ++pass) {
            remove.clear();
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    if (!p.at(x, y)) continue;
                    int n[8];
                    int count = 0;
                    for (int i = 0; i < 8; ++i) {
                        n[i] = at(x + kDx[i], y + kDy[i]);
                        count += n[i];
                    }
                    if (count < 2 || count > 6) continue;
                    int transitions = 0;
                    for (int i = 0; i < 8; ++i) transitions += (n[i] == 0 && n[(i + 1) % 8] == 1);
                    if (transitions != 1) continue;
                    // n[0]=P2 north, n[2]=P4 east, n[4]=P6 south, n[6]=P8 west.
                    if (pass == 0) {
                        if (n[0] * n[2] * n[4] != 0) continue;
                        if (n[2] * n[4] * n[6] != 0) continue;
                    } else {
                        if (n[0] * n[2] * n[6] != 0) continue;
                        if (n[0] * n[4] * n[6] != 0) continue;
                    }
                    remove.push_back(y * w + x);
                }
            }
            for (int k : remove) p.values[k] = 0;
            if (!remove.empty()) changed = true;
        }
    }
    // Remove staircase corners so every line pixel has at most two neighbours on plain runs.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!p.at(x, y)) continue;
            const int north = at(x, y - 1), east = at(x + 1, y), south = at(x, y + 1), west = at(x - 1, y);
            const bool corner = (north && east && !at(x - 1, y + 1) && !south && !west) ||
                                (east && south && !at(x - 1, y - 1) && !north && !west) ||
                                (south && west && !at(x + 1, y - 1) && !north && !east) ||
                                (west && north && !at(x + 1, y + 1) && !south && !east);
            if (corner) p.at(x, y) = 0;
        }
    }
}

}  // namespace fpalgo
