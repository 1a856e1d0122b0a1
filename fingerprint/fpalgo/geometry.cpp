#include "geometry.h"

#include <array>
#include <cmath>
#include <cstdlib>

namespace fpalgo {

namespace {

// tan 89 degrees as the reader's template tables carry it; anything steeper is vertical.
constexpr double kSteepestTangent = 57.289917;

const std::array<double, 90>& TangentTable()
{
    static const std::array<double, 90> table = [] {
        std::array<double, 90> t{};
        for (int d = 0; d < 90; ++d) t[d] = std::tan(d * M_PI / 180.0);
        return t;
    }();
    return table;
}

}  // namespace

int ArcTanDegrees(double t)
{
    if (t <= 0.0) return 0;
    if (t > kSteepestTangent) return 90;
    const auto& table = TangentTable();
    // Binary search for the first degree whose tangent is not below t, then the nearer neighbour.
    int lo = 0;
    int hi = 89;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (table[mid] < t)
            lo = mid + 1;
        else
            hi = mid;
    }
    // tan 89 in the table lies just above the steepest tangent, so lo never passes 89.
    if (lo > 0 && t - table[lo - 1] < table[lo] - t) return lo - 1;
    return lo;
}

int LineDirection(int x1, int y1, int x2, int y2)
{
    if (x1 == x2) return y2 < y1 ? 270 : 90;
    const double t = double(y2 - y1) / double(x2 - x1);
    int a = ArcTanDegrees(std::fabs(t));
    if (t < 0) a = -a;
    if (x2 < x1) return a + 180;
    if (y2 < y1) return Wrap360(a + 360);
    return a;
}

int MeanDirection(int a, int b)
{
    const int sum = std::abs(a - b) <= 180 ? a + b : a + b + 360;
    return (sum / 2) % 360;
}

int AngleDifference(int a, int b)
{
    int d = std::abs(Wrap360(a) - Wrap360(b));
    return d > 180 ? 360 - d : d;
}

int Wrap360(int a)
{
    a %= 360;
    return a < 0 ? a + 360 : a;
}

int ISqrt(int v)
{
    if (v <= 0) return 0;
    int r = int(std::sqrt(double(v)));
    while (r * r > v) --r;
    while ((r + 1) * (r + 1) <= v) ++r;
    return r;
}

}  // namespace fpalgo
