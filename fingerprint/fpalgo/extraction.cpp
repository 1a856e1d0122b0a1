#include "extraction.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "enhancement.h"
#include "geometry.h"
#include "imagetransform.h"
#include "minutiae.h"
#include "orientation.h"
#include "ridgefrequency.h"
#include "segmentation.h"
#include "thinning.h"

namespace fpalgo {

namespace {

// The extraction frame (500 dpi frame of the reader's template format) and the record's limit.
constexpr int kFrameWidth = 216;
constexpr int kFrameHeight = 288;
constexpr int kNormaliseWindow = 7;
// Print blocks of an impression that fills most of the reader window; smaller prints rate lower.
constexpr int kFullPrintArea = 380;

int MinutiaeLimit()
{
    // Half the integer square root of the half-size frame area, at most 31.
    return std::min(kMaxMinutiae, ISqrt((kFrameWidth / 2) * (kFrameHeight / 2)) / 2);
}

// Inverted grey values (ridges bright), brought to zero mean and unit spread in a local window
// so that dry and wet patches filter alike.
FloatPlane NormaliseLocally(const FloatPlane& grey)
{
    FloatPlane inverted(grey.width, grey.height);
    for (std::size_t i = 0; i < grey.values.size(); ++i) inverted.values[i] = 255.0f - grey.values[i];
    const FloatPlane mean = BoxMean(inverted, kNormaliseWindow);
    FloatPlane square(grey.width, grey.height);
    for (std::size_t i = 0; i < grey.values.size(); ++i) {
        const float d = inverted.values[i] - mean.values[i];
        square.values[i] = d * d;
    }
    const FloatPlane variance = BoxMean(square, kNormaliseWindow);
    FloatPlane out(grey.width, grey.height);
    for (std::size_t i = 0; i < grey.values.size(); ++i)
        out.values[i] = (inverted.values[i] - mean.values[i]) / std::sqrt(variance.values[i] + 25.0f);
    return out;
}

// Where the ridge flow turns by half a revolution around a small loop (the core of a loop or
// whorl), as the mean of the points found, or -1 when the print shows none.
constexpr double kCoreLoopRadius = 10.0;
constexpr int kCoreLoopSamples = 16;
constexpr int kCoreStep = 4;

std::pair<double, double> FindCore(const OrientationField& field, const Segmentation& seg)
{
    // The loop's points as offsets from its centre, the last one closing it.
    std::array<std::pair<int, int>, kCoreLoopSamples + 1> loop{};
    for (int k = 0; k <= kCoreLoopSamples; ++k) {
        const double a = 2 * M_PI * (k % kCoreLoopSamples) / kCoreLoopSamples;
        loop[k] = {int(std::lround(kCoreLoopRadius * std::cos(a))), int(std::lround(kCoreLoopRadius * std::sin(a)))};
    }
    double sx = 0, sy = 0;
    int cores = 0;
    const int w = seg.mask.width, h = seg.mask.height;
    for (int y = 0; y < h; y += kCoreStep)
        for (int x = 0; x < w; x += kCoreStep) {
            if (!seg.mask.at(x, y) || seg.edgeDistance.at(x, y) < kCoreLoopRadius + 3) continue;
            double total = 0, previous = 0;
            bool inside = true;
            for (int k = 0; k <= kCoreLoopSamples && inside; ++k) {
                const int px = x + loop[k].first;
                const int py = y + loop[k].second;
                inside = px >= 0 && py >= 0 && px < w && py < h;
                if (!inside) break;
                const double o = field.angle.at(px, py);
                if (k > 0) {
                    double d = o - previous;  // ridge directions are alike half a turn apart
                    if (d > M_PI / 2) d -= M_PI;
                    if (d < -M_PI / 2) d += M_PI;
                    total += d;
                }
                previous = o;
            }
            if (inside && total > 0 && std::fabs(total - M_PI) < 0.5) {
                sx += x;
                sy += y;
                ++cores;
            }
        }
    if (cores == 0) return {-1.0, -1.0};
    return {sx / cores, sy / cores};
}

// Impression quality 0..255: the mean ridge coherence of the print, scaled down for prints
// smaller than a full impression. Clear ridges over the whole window rate about 100..130, noise
// and smudges below 20. A print that passes is rated further by how much of the finger it shows
// and how near its core lies to where a finger placed squarely puts it (or without a core,
// as a print of the finger's edge): a merge joins the two best rated impressions, and those
// share the most of the finger.
constexpr double kTypicalAreaShare = 0.75;
constexpr double kCoreX = kImageWidth / 2.0;
constexpr double kCoreY = 75.0;
constexpr double kCoreReach = 50.0;  // pixels from the usual place at which the rating is least
constexpr double kOffCoreShare = 0.2;

int RateImpression(const OrientationField& field, const Segmentation& seg)
{
    double sum = 0;
    int n = 0;
    for (int y = 0; y < seg.mask.height; ++y)
        for (int x = 0; x < seg.mask.width; ++x)
            if (seg.mask.at(x, y) && seg.edgeDistance.at(x, y) > 6) {
                sum += field.coherence.at(x, y);
                ++n;
            }
    if (n == 0) return 0;
    const double coherence = sum / n;
    const double areaFactor = std::min(1.0, seg.area / double(kFullPrintArea));
    const int plain = std::clamp(int(std::lround(140.0 * coherence * areaFactor)), 0, 255);
    if (plain < kMinQuality) return plain;

    const auto [coreX, coreY] = FindCore(field, seg);
    const double offCore = coreX < 0 ? 1.0 : std::min(1.0, std::hypot(coreX - kCoreX, coreY - kCoreY) / kCoreReach);
    const double areaWeight = std::pow(areaFactor / kTypicalAreaShare, 2);
    const double rated = plain * areaWeight * (1.0 - kOffCoreShare * offCore);
    return std::clamp(int(std::lround(rated)), kMinQuality, 255);
}

float MedianPeriod(const FloatPlane& period)
{
    std::vector<float> v = period.values;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

}  // namespace

std::optional<Record> ExtractRecord(const unsigned char* image)
{
    // The delivered image sits in the top left corner of the extraction frame, row for row; the
    // rest of the frame is empty and so background, which is why only the image is processed.
    FloatPlane grey(kImageWidth, kImageHeight);
    for (int i = 0; i < kImageSize; ++i) grey.values[i] = image[i];

    const Segmentation seg = SegmentPrint(grey);
    if (seg.area < kMinPrintArea) return std::nullopt;

    const FloatPlane normal = NormaliseLocally(grey);
    const OrientationField field = EstimateOrientation(normal, &seg.mask);
    const int quality = RateImpression(field, seg);
    if (quality < kMinQuality) return std::nullopt;

    const FloatPlane period = EstimateRidgePeriod(normal, field, seg);
    const float ridgePeriod = MedianPeriod(period);
    BytePlane ridges = EnhanceAndBinarise(normal, field, period, seg);
    const int hole = int(ridgePeriod * ridgePeriod / 2);
    CleanRidges(ridges, seg.mask, hole, hole);
    ThinRidges(ridges);

    std::vector<FoundMinutia> found = DetectMinutiae(ridges, field, seg, ridgePeriod);
    if (found.empty()) return std::nullopt;
    std::stable_sort(found.begin(), found.end(),
                     [](const FoundMinutia& l, const FoundMinutia& r) { return l.reliability > r.reliability; });
    const int limit = std::min<int>(MinutiaeLimit(), int(found.size()));

    std::vector<RecordMinutia> minutiae(limit);
    for (int k = 0; k < limit; ++k) {
        minutiae[k].column = found[k].x * 3 / 8;
        minutiae[k].row = found[k].y * 3 / 8;
        minutiae[k].direction = found[k].direction;
        minutiae[k].kind = found[k].kind;
    }
    return PackRecord(minutiae.data(), limit, quality);
}

}  // namespace fpalgo
