/*
 * Estimates the ridge period for each 16 x 16 block of the print. BlockPeriod samples a grey
 * profile across the ridges at the block centre, along the orientation field's angle there, and
 * measures the mean spacing of its peaks. Blocks outside the segmentation mask, or without a
 * plausible profile, stay 0. The median of the valid blocks replaces missing and outlying values,
 * and a 3 x 3 mean over neighbouring blocks smooths the result.
 */
#include "ridgefrequency.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace fpalgo {

namespace {

constexpr int kProfileLength = 28;  // samples across the ridges
constexpr int kProfileWidth = 12;   // samples along the ridges, averaged

float Sample(const FloatPlane& p, float x, float y)
{
    // Nearest-pixel sample with the coordinates clamped to the frame, so profiles near an edge
    // repeat the border pixels.
    const int ix = std::clamp(int(std::lround(x)), 0, p.width - 1);
    const int iy = std::clamp(int(std::lround(y)), 0, p.height - 1);
    return p.at(ix, iy);
}

float BlockPeriod(const FloatPlane& image, float cx, float cy, float angle)
{
    const float ax = std::cos(angle);  // along the ridge
    const float ay = std::sin(angle);
    const float nx = -ay;  // across
    const float ny = ax;
    float profile[kProfileLength];
    for (int i = 0; i < kProfileLength; ++i) {
        float s = 0;
        // u runs from −14 to 13 across the ridges and v from −6 to 5 along them, both centred on
        // the block centre. Averaging along the ridge suppresses noise within a single ridge.
        const float u = i - kProfileLength / 2.0f;
        for (int j = 0; j < kProfileWidth; ++j) {
            const float v = j - kProfileWidth / 2.0f;
            s += Sample(image, cx + u * nx + v * ax, cy + u * ny + v * ay);
        }
        profile[i] = s / kProfileWidth;
    }
    // Smooth lightly, then take the peaks.
    float smooth[kProfileLength];
    for (int i = 0; i < kProfileLength; ++i) {
        const float l = profile[std::max(0, i - 1)];
        const float r = profile[std::min(kProfileLength - 1, i + 1)];
        smooth[i] = 0.25f * l + 0.5f * profile[i] + 0.25f * r;
    }
    float mean = 0;
    for (float v : smooth) mean += v;
    mean /= kProfileLength;
    std::vector<int> peaks;
    for (int i = 1; i < kProfileLength - 1; ++i)
        if (smooth[i] > smooth[i - 1] && smooth[i] >= smooth[i + 1] && smooth[i] > mean) peaks.push_back(i);
    if (peaks.size() < 2) return 0;
    // The mean spacing runs from the first peak to the last; for example, peaks at 3, 10 and 17
    // give (17−3)/2 = 7 pixels.
    const float period = float(peaks.back() - peaks.front()) / float(peaks.size() - 1);
    if (period < kMinRidgePeriod || period > kMaxRidgePeriod) return 0;
    return period;
}

}  // namespace

FloatPlane EstimateRidgePeriod(const FloatPlane& image, const OrientationField& field, const Segmentation& seg)
{
    const int bw = (image.width + kFrequencyBlock - 1) / kFrequencyBlock;
    const int bh = (image.height + kFrequencyBlock - 1) / kFrequencyBlock;
    FloatPlane period(bw, bh, 0.0f);
    std::vector<float> valid;
    for (int by = 0; by < bh; ++by) {
        for (int bx = 0; bx < bw; ++bx) {
            const int cx = std::min(bx * kFrequencyBlock + kFrequencyBlock / 2, image.width - 1);
            const int cy = std::min(by * kFrequencyBlock + kFrequencyBlock / 2, image.height - 1);
            if (!seg.mask.at(cx, cy)) continue;
            const float p = BlockPeriod(image, float(cx), float(cy), field.angle.at(cx, cy));
            period.at(bx, by) = p;
            if (p > 0) valid.push_back(p);
        }
    }
    // 7 pixels is used when no block gave a valid period.
    float median = 7.0f;
    if (!valid.empty()) {
        std::nth_element(valid.begin(), valid.begin() + valid.size() / 2, valid.end());
        median = valid[valid.size() / 2];
    }
    // Blocks far from the median are misreadings; fill them and smooth over neighbours.
    FloatPlane filled(bw, bh, median);
    for (int by = 0; by < bh; ++by) {
        for (int bx = 0; bx < bw; ++bx) {
            const float p = period.at(bx, by);
            // Only periods within 35% of the median are kept; with a median of 8, a block's period
            // must lie strictly between 5.2 and 10.8.
            if (p > 0 && std::fabs(p - median) < 0.35f * median) filled.at(bx, by) = p;
        }
    }
    FloatPlane out(bw, bh);
    for (int by = 0; by < bh; ++by) {
        for (int bx = 0; bx < bw; ++bx) {
            float s = 0;
            int n = 0;
            // The 3 x 3 mean counts only blocks inside the grid, so n is at least 1 and edge
            // blocks average fewer neighbours.
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (filled.Inside(bx + dx, by + dy)) {
                        s += filled.at(bx + dx, by + dy);
                        ++n;
                    }
            out.at(bx, by) = s / n;
        }
    }
    return out;
}

}  // namespace fpalgo
