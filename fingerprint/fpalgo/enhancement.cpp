/*
 * Binarises a fingerprint image by filtering each pixel inside the segmentation mask with an even
 * Gabor kernel tuned to the local ridge orientation and period, then marking the pixel 1 where the
 * response is positive. The orientation is read per pixel from the field and the period per block
 * from the period plane. Each kernel is built once for its pair of quantised direction and period,
 * and then reused.
 */
#include "enhancement.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ridgefrequency.h"

namespace fpalgo {

namespace {

// Orientations are quantised into 16 steps over half a turn (pi) and periods into half-unit steps.
// The kernel radius never exceeds 6, so a kernel is at most 13 by 13.
constexpr int kDirections = 16;
constexpr float kPeriodStep = 0.5f;
constexpr int kMaxRadius = 6;

struct Kernel {
    int radius = 0;
    std::vector<float> weights;
};

// Even Gabor kernel: a cosine across the ridges under a Gaussian envelope that reaches a little
// further along the ridges than across them, with its mean removed so flat areas answer 0. Half a
// ridge period along is enough to close a dry ridge's breaks; a longer envelope carries a ridge on
// past its ending into the next one, and the ending is lost or moved.
Kernel MakeKernel(float ridgeAngle, float period)
{
    Kernel k;
    const float sigmaAcross = 0.45f * period;
    const float sigmaAlong = 0.5f * period;
    // For example, a period of 4 gives sigmaAlong 2 and ceil(4.4) = 5, an 11 by 11 kernel. A
    // period of 8 would give 9, which is held to 6.
    k.radius = std::min(kMaxRadius, int(std::ceil(2.2f * sigmaAlong)));
    const int size = 2 * k.radius + 1;
    k.weights.resize(std::size_t(size) * size);
    const float ca = std::cos(ridgeAngle);
    const float sa = std::sin(ridgeAngle);
    double sum = 0;
    double envelopeSum = 0;
    std::vector<float> envelope(k.weights.size());
    for (int y = -k.radius; y <= k.radius; ++y) {
        for (int x = -k.radius; x <= k.radius; ++x) {
            const float along = x * ca + y * sa;
            const float across = -x * sa + y * ca;
            const float e = std::exp(
                -0.5f * (across * across / (sigmaAcross * sigmaAcross) + along * along / (sigmaAlong * sigmaAlong)));
            const float v = e * std::cos(2.0f * float(M_PI) * across / period);
            const std::size_t i = std::size_t(y + k.radius) * size + (x + k.radius);
            k.weights[i] = v;
            envelope[i] = e;
            sum += v;
            envelopeSum += e;
        }
    }
    // Subtracting dc times the envelope makes the weights sum to zero, since sum less (sum /
    // envelopeSum) times envelopeSum is 0.
    const float dc = float(sum / envelopeSum);
    for (std::size_t i = 0; i < k.weights.size(); ++i) k.weights[i] -= dc * envelope[i];
    return k;
}

}  // namespace

BytePlane EnhanceAndBinarise(const FloatPlane& image, const OrientationField& field, const FloatPlane& period,
                             const Segmentation& seg)
{
    const int w = image.width;
    const int h = image.height;
    // There is one slot for each half-unit period from 0 up to kMaxRidgePeriod, times each
    // direction. The clamp below keeps step inside that range.
    const int periodSteps = int(kMaxRidgePeriod / kPeriodStep) + 1;
    std::vector<Kernel> kernels(std::size_t(periodSteps) * kDirections);
    BytePlane ridges(w, h, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!seg.mask.at(x, y)) continue;
            // An angle near pi rounds to 16, which the modulo folds back onto direction 0, the
            // same ridge line.
            const int direction = int(std::lround(field.angle.at(x, y) / M_PI * kDirections)) % kDirections;
            const float p =
                std::clamp(period.at(x / kFrequencyBlock, y / kFrequencyBlock), kMinRidgePeriod, kMaxRidgePeriod);
            const int step = int(std::lround(p / kPeriodStep));
            const int key = step * kDirections + direction;
            Kernel& k = kernels[key];
            // A slot with no weights has not been built yet.
            if (k.weights.empty()) k = MakeKernel(float(direction * M_PI / kDirections), step * kPeriodStep);
            const int size = 2 * k.radius + 1;
            float response = 0;
            // Inside the image, the kernel rows are read straight from the row-major values. Near
            // the border each coordinate is clamped, repeating the edge pixels.
            if (x >= k.radius && y >= k.radius && x + k.radius < w && y + k.radius < h) {
                const float* wt = k.weights.data();
                for (int dy = -k.radius; dy <= k.radius; ++dy) {
                    const float* row = &image.values[std::size_t(y + dy) * w + (x - k.radius)];
                    for (int i = 0; i < size; ++i) response += row[i] * wt[i];
                    wt += size;
                }
            } else {
                for (int dy = -k.radius; dy <= k.radius; ++dy) {
                    const int yy = std::clamp(y + dy, 0, h - 1);
                    for (int dx = -k.radius; dx <= k.radius; ++dx) {
                        const int xx = std::clamp(x + dx, 0, w - 1);
                        response += image.at(xx, yy) * k.weights[std::size_t(dy + k.radius) * size + dx + k.radius];
                    }
                }
            }
            // Pixels outside the mask keep the 0 the plane starts with.
            ridges.at(x, y) = response > 0 ? 1 : 0;
        }
    }
    return ridges;
}

}  // namespace fpalgo
