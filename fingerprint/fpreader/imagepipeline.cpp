#include "imagepipeline.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "fpreader.h"

namespace fpreader {

namespace {

constexpr int kTop = 12;
constexpr int kLeft = 24;
constexpr int kRows = 274;
constexpr int kColumns = 208;

}  // namespace

void SwapBytePairs(std::uint8_t* raw, int size)
{
    for (int i = 0; i + 1 < size; i += 2) std::swap(raw[i], raw[i + 1]);
}

void ResampleToDelivered(const std::uint8_t* raw, std::uint8_t* image)
{
    // Source positions are y * 274 / 200 and x * 274 / 200: whole parts and fractions in 200ths,
    // so the bilinear mix is exact in integers and truncates as the mix of real numbers would.
    constexpr int kDenominator = FU_IMAGE_HEIGHT;
    // Horizontal offset (152 - 208 * 200/274) / 2, truncated: 0.
    const int offset = std::max(0, (FU_IMAGE_WIDTH * kRows - kColumns * FU_IMAGE_HEIGHT) / (2 * kRows));
    auto at = [raw](int row, int column) { return std::int64_t(raw[(kTop + row) * FU_RAW_WIDTH + kLeft + column]); };
    for (int y = 0; y < FU_IMAGE_HEIGHT; ++y) {
        const int g = y * kRows / kDenominator;
        const std::int64_t fy = y * kRows % kDenominator;
        const int g1 = std::min(g + 1, kRows - 1);
        for (int x = offset; x <= FU_IMAGE_WIDTH - 1 - offset; ++x) {
            const int p = (x - offset) * kRows / kDenominator;
            const std::int64_t fx = (x - offset) * kRows % kDenominator;
            const int p1 = std::min(p + 1, kColumns - 1);
            const std::int64_t d = kDenominator;
            const std::int64_t sum = at(g, p) * (d - fy) * (d - fx) + at(g, p1) * (d - fy) * fx +
                                     at(g1, p) * fy * (d - fx) + at(g1, p1) * fy * fx;
            image[y * FU_IMAGE_WIDTH + x] = static_cast<std::uint8_t>(sum / (d * d));
        }
    }
}

}  // namespace fpreader
