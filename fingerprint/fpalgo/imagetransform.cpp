#include "imagetransform.h"

#include <algorithm>
#include <cstdint>

namespace fpalgo {

namespace {

constexpr int kWindowTop = 12;
constexpr int kWindowLeft = 24;
constexpr int kWindowRows = 274;
constexpr int kWindowColumns = 208;

}  // namespace

int TransformRawImage(const unsigned char* raw, unsigned char* output, int width, int height)
{
    if (raw == nullptr || output == nullptr || width <= 0 || height <= 0) return 0;
    // The scale is height / 274, so source positions are whole numbers and fractions in
    // height-ths; the mix is computed exactly and truncated.
    const std::int64_t d = height;
    // An output narrower than the scaled window would give a negative offset and write before
    // each row; the window is cut at the left instead.
    const int offset =
        int(std::max<std::int64_t>(0, (std::int64_t(width) * kWindowRows - kWindowColumns * d) / (2 * kWindowRows)));
    auto at = [raw](int row, int column) {
        return std::int64_t(raw[(kWindowTop + row) * kRawWidth + kWindowLeft + column]);
    };
    for (int y = 0; y < height; ++y) {
        const std::int64_t sy = std::int64_t(y) * kWindowRows;
        const int g = int(std::min<std::int64_t>(sy / d, kWindowRows - 1));
        const std::int64_t fy = sy / d > kWindowRows - 1 ? 0 : sy % d;
        const int g1 = std::min(g + 1, kWindowRows - 1);
        for (int x = offset; x <= width - 1 - offset; ++x) {
            const std::int64_t sx = std::int64_t(x - offset) * kWindowRows;
            const int p = int(std::min<std::int64_t>(sx / d, kWindowColumns - 1));
            const std::int64_t fx = sx / d > kWindowColumns - 1 ? 0 : sx % d;
            const int p1 = std::min(p + 1, kWindowColumns - 1);
            const std::int64_t sum = at(g, p) * (d - fy) * (d - fx) + at(g, p1) * (d - fy) * fx +
                                     at(g1, p) * fy * (d - fx) + at(g1, p1) * fy * fx;
            output[y * width + x] = static_cast<unsigned char>(sum / (d * d));
        }
    }
    return height;
}

}  // namespace fpalgo
