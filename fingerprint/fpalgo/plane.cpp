/*
 * Computes a clipped box mean of a float plane in time independent of the radius, using a
 * summed-area table held in doubles.
 */
#include "plane.h"

#include <algorithm>

namespace fpalgo {

FloatPlane BoxMean(const FloatPlane& in, int r)
{
    const int w = in.width;
    const int h = in.height;
    // Integral image with one row and column of zeros in front.
    std::vector<double> sum(std::size_t(w + 1) * (h + 1), 0.0);
    for (int y = 0; y < h; ++y) {
        double row = 0;
        for (int x = 0; x < w; ++x) {
            row += in.at(x, y);
            // Each cell holds the sum of all input above and to the left of it: the cell above
            // plus the running sum of the row.
            sum[std::size_t(y + 1) * (w + 1) + x + 1] = sum[std::size_t(y) * (w + 1) + x + 1] + row;
        }
    }
    FloatPlane out(w, h);
    for (int y = 0; y < h; ++y) {
        const int y0 = std::max(0, y - r);
        const int y1 = std::min(h - 1, y + r);
        for (int x = 0; x < w; ++x) {
            const int x0 = std::max(0, x - r);
            const int x1 = std::min(w - 1, x + r);
            // The four-corner lookup gives the window's sum. At the edges the divisor counts only
            // the clipped window; for example, r = 7 at corner (0, 0) averages an 8 x 8 block of
            // 64 values.
            const double s = sum[std::size_t(y1 + 1) * (w + 1) + x1 + 1] - sum[std::size_t(y0) * (w + 1) + x1 + 1] -
                             sum[std::size_t(y1 + 1) * (w + 1) + x0] + sum[std::size_t(y0) * (w + 1) + x0];
            out.at(x, y) = float(s / double((x1 - x0 + 1) * (y1 - y0 + 1)));
        }
    }
    return out;
}

}  // namespace fpalgo
