#pragma once

#include <cstdint>
#include <vector>

namespace fpalgo {

// A grid of values of one kind over the extraction frame, row by row.
template <typename T>
struct Plane {
    int width = 0;
    int height = 0;
    std::vector<T> values;

    Plane() = default;
    Plane(int w, int h, T fill = T()) : width(w), height(h), values(std::size_t(w) * h, fill) {}

    T& at(int x, int y) { return values[std::size_t(y) * width + x]; }
    const T& at(int x, int y) const { return values[std::size_t(y) * width + x]; }
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

using FloatPlane = Plane<float>;
using BytePlane = Plane<std::uint8_t>;

// Sum of each (2r+1) x (2r+1) window, clipped at the edges, divided by the clipped count.
FloatPlane BoxMean(const FloatPlane& in, int r);

}  // namespace fpalgo
