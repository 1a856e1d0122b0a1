#include "imagepipeline.h"

#include <algorithm>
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
    const double scale = double(FU_IMAGE_HEIGHT) / kRows;
    const int offset = std::max(0, int((FU_IMAGE_WIDTH - kColumns * scale) / 2));
    auto at = [raw](int row, int column) { return double(raw[(kTop + row) * FU_RAW_WIDTH + kLeft + column]); };
    for (int y = 0; y < FU_IMAGE_HEIGHT; ++y) {
        const double sy = y / scale;
        const int g = int(sy);
        const double fy = sy - g;
        const int g1 = std::min(g + 1, kRows - 1);
        for (int x = offset; x <= FU_IMAGE_WIDTH - 1 - offset; ++x) {
            const double sx = (x - offset) / scale;
            const int p = int(sx);
            const double fx = sx - p;
            const int p1 = std::min(p + 1, kColumns - 1);
            const double v = at(g, p) * (1 - fy) * (1 - fx) + at(g, p1) * (1 - fy) * fx + at(g1, p) * fy * (1 - fx) +
                             at(g1, p1) * fy * fx;
            image[y * FU_IMAGE_WIDTH + x] = static_cast<std::uint8_t>(v);
        }
    }
}

}  // namespace fpreader
