/*
 * Cleans and thins a binary ridge plane inside a mask. CleanRidges flood-fills 4-connected regions
 * twice through one helper: first enclosed background holes, then ridge specks, each flipped when
 * smaller than its limit. ThinRidges clears the frame border, then peels boundary ridge pixels in
 * alternating passes until a full round removes nothing. It finishes by dropping staircase corner
 * pixels. The plane is changed in place, and the mask is only read.
 */
#include "thinning.h"

#include <algorithm>
#include <vector>

namespace fpalgo {

namespace {

// Relabels 4-connected regions of `value` and flips those smaller than `limit`.
void FlipSmallRegions(BytePlane& p, const BytePlane& mask, std::uint8_t value, int limit)
{
    const int w = p.width;
    const int h = p.height;
    // Marks every pixel already placed in a region, so each pixel of `value` inside the mask is
    // flood-filled once across all starts.
    std::vector<int> seen(std::size_t(w) * h, 0);
    std::vector<int> region;
    std::vector<int> stack;
    for (int start = 0; start < w * h; ++start) {
        // Pixels outside the mask never start or join a region, so they are never flipped.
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
                // A neighbour beyond the frame or outside the mask ends growth there and marks the
                // region as open to the outside.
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
        // Only regions strictly smaller than `limit` flip. With limit 10, a 9-pixel region flips
        // and a 10-pixel one stays. Ridge specks flip whether or not they touch the outside.
        if (int(region.size()) < limit)
            for (int k : region) p.values[k] = value ? 0 : 1;
    }
}

}  // namespace

void CleanRidges(BytePlane& ridges, const BytePlane& mask, int maxHole, int maxSpeck)
{
    // Holes are filled before specks are removed, so a filled hole joins its surrounding ridge and
    // is measured as part of that ridge.
    FlipSmallRegions(ridges, mask, 0, maxHole);
    FlipSmallRegions(ridges, mask, 1, maxSpeck);
}

void ThinRidges(BytePlane& p)
{
    const int w = p.width;
    const int h = p.height;
    // The frame's outermost pixels are cleared so that every neighbour lies inside.
    for (int x = 0; x < w; ++x) p.at(x, 0) = p.at(x, h - 1) = 0;
    for (int y = 0; y < h; ++y) p.at(0, y) = p.at(w - 1, y) = 0;
    // Neighbours run clockwise from north: N, NE, E, SE, S, SW, W, NW. This order is what lets the
    // transition count walk the ring.
    const int offsets[8] = {-w, -w + 1, 1, w + 1, w, w - 1, -1, -w - 1};
    std::uint8_t* v = p.values.data();
    std::vector<int> remove;
    std::vector<int> live;  // ridge pixels still set
    for (int i = 0; i < w * h; ++i)
        if (v[i]) live.push_back(i);
    bool changed = true;
    while (changed) {
        changed = false;
        for (int pass = 0; pass < 2; ++pass) {
            remove.clear();
            // Removals are applied only after the scan, so every pixel in a pass is judged on the
            // image as it stood when the pass began.
            for (int i : live) {
                if (!v[i]) continue;
                int n[8];
                int count = 0;
                for (int k = 0; k < 8; ++k) {
                    n[k] = v[i + offsets[k]];
                    count += n[k];
                }
                // Fewer than two neighbours keeps line ends and lone pixels; more than six keeps
                // interior pixels.
                if (count < 2 || count > 6) continue;
                int transitions = 0;
                for (int k = 0; k < 8; ++k) transitions += (n[k] == 0 && n[(k + 1) % 8] == 1);
                // Exactly one 0-to-1 step around the ring means the set neighbours form one run,
                // so removing the pixel cannot split the ridge. For example, 1,1,0,0,0,0,0,0 has
                // one step, from NW back to N.
                if (transitions != 1) continue;
                // n[0] north, n[2] east, n[4] south, n[6] west.
                if (pass == 0) {
                    // Pass 0 removes a pixel when its east or south side is clear, or when north
                    // and west are both clear. Pass 1 mirrors this: west or north clear, or east
                    // and south both clear.
                    if (n[0] * n[2] * n[4] != 0 || n[2] * n[4] * n[6] != 0) continue;
                } else {
                    if (n[0] * n[2] * n[6] != 0 || n[0] * n[4] * n[6] != 0) continue;
                }
                remove.push_back(i);
            }
            for (int k : remove) v[k] = 0;
            if (!remove.empty()) changed = true;
        }
        // The live list is compacted once per round. The loop stops after a round in which neither
        // pass removed anything.
        live.erase(std::remove_if(live.begin(), live.end(), [&](int i) { return v[i] == 0; }), live.end());
    }
    // Remove staircase corners so every line pixel has at most two neighbours on plain runs.
    for (int i : live) {
        // Every neighbour index stays inside the plane because the frame was cleared and live
        // holds no frame pixels.
        const int north = v[i - w], east = v[i + 1], south = v[i + w], west = v[i - 1];
        const bool corner = (north && east && !v[i + w - 1] && !south && !west) ||
                            (east && south && !v[i - w - 1] && !north && !west) ||
                            (south && west && !v[i - w + 1] && !north && !east) ||
                            (west && north && !v[i + w + 1] && !south && !east);
        // Corners are cleared in place during the scan, so an earlier removal can change the test
        // for later pixels.
        if (corner) v[i] = 0;
    }
}

}  // namespace fpalgo
