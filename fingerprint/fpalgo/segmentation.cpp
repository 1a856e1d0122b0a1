#include "segmentation.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace fpalgo {

namespace {

// Grey spread (standard deviation, 0..255 scale) above which a block holds ridges.
constexpr float kPrintSpread = 14.0f;
// A fainter block adjoining the print still belongs to it when its spread is at least this and
// well above the background's noise: patches pressed lightly, or flattened by a wet smear, keep
// ridges that the enhancement recovers, and leaving them out split the print or cut holes in it.
constexpr float kFaintSpread = 7.0f;
constexpr float kNoiseMultiple = 2.5f;

using Blocks = std::vector<std::uint8_t>;

Blocks Morph(const Blocks& in, int bw, int bh, bool dilate)
{
    Blocks out(in.size());
    for (int y = 0; y < bh; ++y) {
        for (int x = 0; x < bw; ++x) {
            bool any = false;
            bool all = true;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int xx = x + dx;
                    const int yy = y + dy;
                    const bool v = xx >= 0 && yy >= 0 && xx < bw && yy < bh && in[yy * bw + xx];
                    any = any || v;
                    all = all && v;
                }
            }
            out[y * bw + x] = dilate ? any : all;
        }
    }
    return out;
}

// Calls f(n) for each of block k's four neighbours inside the bw x bh grid.
template <typename F>
void ForEachNeighbour(int k, int bw, int bh, F f)
{
    const int x = k % bw;
    const int y = k / bw;
    if (x > 0) f(k - 1);
    if (x + 1 < bw) f(k + 1);
    if (y > 0) f(k - bw);
    if (y + 1 < bh) f(k + bw);
}

// Adds to the set blocks every block 4-connected to them through blocks whose spread exceeds
// `low`.
void GrowInto(Blocks& blocks, const std::vector<float>& spreads, int bw, int bh, float low)
{
    std::vector<int> stack;
    for (int i = 0; i < int(blocks.size()); ++i)
        if (blocks[i]) stack.push_back(i);
    while (!stack.empty()) {
        const int k = stack.back();
        stack.pop_back();
        ForEachNeighbour(k, bw, bh, [&](int n) {
            if (!blocks[n] && spreads[n] > low) {
                blocks[n] = 1;
                stack.push_back(n);
            }
        });
    }
}

// Keeps the largest 4-connected region of set blocks.
Blocks LargestRegion(const Blocks& in, int bw, int bh)
{
    std::vector<int> label(in.size(), 0);
    int bestLabel = 0;
    int bestSize = 0;
    int next = 0;
    std::vector<int> stack;
    for (int i = 0; i < int(in.size()); ++i) {
        if (!in[i] || label[i]) continue;
        ++next;
        int size = 0;
        stack.push_back(i);
        label[i] = next;
        while (!stack.empty()) {
            const int k = stack.back();
            stack.pop_back();
            ++size;
            ForEachNeighbour(k, bw, bh, [&](int n) {
                if (in[n] && !label[n]) {
                    label[n] = next;
                    stack.push_back(n);
                }
            });
        }
        if (size > bestSize) {
            bestSize = size;
            bestLabel = next;
        }
    }
    Blocks out(in.size(), 0);
    for (std::size_t i = 0; i < in.size(); ++i) out[i] = bestLabel != 0 && label[i] == bestLabel;
    return out;
}

// Two-pass chamfer distance (3-4 weights) from background and frame edge.
FloatPlane EdgeDistance(const BytePlane& mask)
{
    const int w = mask.width;
    const int h = mask.height;
    FloatPlane d(w, h);
    const float big = 1e6f;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) d.at(x, y) = mask.at(x, y) ? big : 0.0f;
    auto get = [&](int x, int y) { return (x < 0 || y < 0 || x >= w || y >= h) ? 0.0f : d.at(x, y); };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float v = d.at(x, y);
            if (v == 0) continue;
            v = std::min({v, get(x - 1, y) + 3, get(x, y - 1) + 3, get(x - 1, y - 1) + 4, get(x + 1, y - 1) + 4});
            d.at(x, y) = v;
        }
    }
    for (int y = h - 1; y >= 0; --y) {
        for (int x = w - 1; x >= 0; --x) {
            float v = d.at(x, y);
            if (v == 0) continue;
            v = std::min({v, get(x + 1, y) + 3, get(x, y + 1) + 3, get(x + 1, y + 1) + 4, get(x - 1, y + 1) + 4});
            d.at(x, y) = v;
        }
    }
    for (float& v : d.values) v /= 3.0f;
    return d;
}

}  // namespace

Segmentation SegmentPrint(const FloatPlane& grey)
{
    const int bw = grey.width / kSegmentBlock;
    const int bh = grey.height / kSegmentBlock;
    Blocks blocks(std::size_t(bw) * bh, 0);
    std::vector<float> spreads(blocks.size(), 0.0f);
    for (int by = 0; by < bh; ++by) {
        for (int bx = 0; bx < bw; ++bx) {
            double sum = 0;
            double sum2 = 0;
            for (int y = by * kSegmentBlock; y < (by + 1) * kSegmentBlock; ++y) {
                for (int x = bx * kSegmentBlock; x < (bx + 1) * kSegmentBlock; ++x) {
                    sum += grey.at(x, y);
                    sum2 += double(grey.at(x, y)) * grey.at(x, y);
                }
            }
            const double n = kSegmentBlock * kSegmentBlock;
            const double mean = sum / n;
            const double spread = std::sqrt(std::max(0.0, sum2 / n - mean * mean));
            spreads[by * bw + bx] = float(spread);
            blocks[by * bw + bx] = spread > kPrintSpread;
        }
    }
    // The background's noise: the spread of the faintest twentieth of the blocks (on a print that
    // fills the window that is ridges, and nothing fainter joins).
    std::vector<float> sorted = spreads;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 20, sorted.end());
    const float noise = sorted[sorted.size() / 20];
    GrowInto(blocks, spreads, bw, bh, std::min(kPrintSpread, std::max(kFaintSpread, kNoiseMultiple * noise)));
    // Close gaps inside the print, drop lone blocks, keep one region.
    blocks = Morph(Morph(blocks, bw, bh, true), bw, bh, false);
    blocks = Morph(Morph(blocks, bw, bh, false), bw, bh, true);
    blocks = LargestRegion(blocks, bw, bh);

    Segmentation s;
    s.mask = BytePlane(grey.width, grey.height, 0);
    for (int y = 0; y < bh * kSegmentBlock; ++y)
        for (int x = 0; x < bw * kSegmentBlock; ++x)
            s.mask.at(x, y) = blocks[(y / kSegmentBlock) * bw + x / kSegmentBlock];
    for (std::uint8_t b : blocks) s.area += b;
    s.edgeDistance = EdgeDistance(s.mask);
    return s;
}

}  // namespace fpalgo
