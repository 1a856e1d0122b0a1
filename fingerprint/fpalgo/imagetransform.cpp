#include "imagetransform.h"

#include <algorithm>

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
    const double scale = double(height) / kWindowRows;
    // A negative offset (output narrower than the scaled window) would write before each row.
    const int offset = std::max(0, int((width - kWindowColumns * scale) / 2));
    auto at = [raw](int row, int column) { return double(raw[(kWindowTop + row) * kRawWidth + kWindowLeft + column]); };
    for (int y = 0; y < height; ++y) {
        const double sy = y / scale;
        const int g = std::min(int(sy), kWindowRows - 1);
        const double fy = sy - int(sy);
        const int g1 = std::min(g + 1, kWindowRows - 1);
        for (int x = offset; x <= width - 1 - offset; ++x) {
            const double sx = (x - offset) / scale;
            const int p = std::min(int(sx), kWindowColumns - 1);
            const double fx = sx - int(sx);
            const int p1 = std::min(p + 1, kWindowColumns - 1);
            const double v = at(g, p) * (1 - fy) * (1 - fx) + at(g, p1) * (1 - fy) * fx + at(g1, p) * fy * (1 - fx) +
                             at(g1, p1) * fy * fx;
            output[y * width + x] = static_cast<unsigned char>(std::clamp(int(v), 0, 255));
        }
    }
    return height;
}

}  // namespace fpalgo
