/*
 * Generates synthetic fingerprints: master ridge images grown from a singularity and ridge-period
 * model, and rendered impressions with rotation, shift, elastic warp, contact ellipse, skin
 * condition, noise and blur. MakeFinger and MakeVariedFinger seed a generator, choose
 * singularities and periods, and hand them to Grow, which filters random seeds into a float ridge
 * field. The impression makers fill a Render and call RenderImpression, which samples the master
 * through a warped, rotated mapping and can fill an ImpressionInfo. MasterOf repeats that mapping
 * from the stored info, and CommonArea compares footprints. All randomness comes from raw mt19937
 * output, so results depend only on the seeds.
 */
#include "synthfinger.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>

namespace synth {

namespace {

// Master image size in pixels. ChooseSingularities and the plain arch place their features
// relative to its centre.
constexpr int kMasterWidth = 352;
constexpr int kMasterHeight = 384;
// Number of filter-and-squash passes Grow applies to the random seeds.
constexpr int kGrowthSteps = 9;
// Orientations are quantised into 36 steps of 5 degrees over the half turn.
constexpr int kDirections = 36;
// Kernels are 17 by 17 pixels.
constexpr int kKernelRadius = 8;

// Cores and deltas are points in master pixel coordinates, held as complex numbers for std::arg.
// turn is added to every orientation.
struct Singularities {
    std::vector<std::complex<double>> cores;
    std::vector<std::complex<double>> deltas;
    double turn = 0;
    // Plain arch: ridges across the finger with a hump of this height and width at (archX, archY).
    bool plainArch = false;
    double archX = 0, archY = 0, archWidth = 1, archHeight = 0;
};

// Dividing the 32-bit value by 2^32 gives [0, 1), so the result lies in [lo, hi) and never reaches
// hi.
double Uniform(std::mt19937& rng, double lo, double hi)
{
    // Own mapping from the generator's 32-bit output, so every library gives the same fingers.
    return lo + (hi - lo) * (double(rng()) / 4294967296.0);
}

// Standard normal value by the Box-Muller method, from the generator's raw output only.
double Gaussian(std::mt19937& rng)
{
    // Adding 1 and dividing by 2^32 + 1 keeps u1 strictly between 0 and 1, so the log is always
    // finite.
    const double u1 = (double(rng()) + 1.0) / 4294967297.0;
    const double u2 = double(rng()) / 4294967296.0;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * u2);
}

Singularities ChooseSingularities(std::mt19937& rng)
{
    Singularities s;
    // Centre of the pattern: middle of the master, 30 pixels higher, with ±20 pixels of jitter on
    // each axis.
    const double cx = kMasterWidth / 2.0 + Uniform(rng, -20, 20);
    const double cy = kMasterHeight / 2.0 - 30 + Uniform(rng, -20, 20);
    // Draws split 60% loops, 30% whorls and 10% tented arches.
    const double kind = Uniform(rng, 0, 1);
    if (kind < 0.6) {
        // Loop, opening to the left or right.
        const double side = Uniform(rng, 0, 1) < 0.5 ? -1 : 1;
        s.cores.push_back({cx, cy});
        // The delta sits 60–110 pixels to the chosen side of the core and 100–150 pixels below it.
        s.deltas.push_back({cx + side * Uniform(rng, 60, 110), cy + Uniform(rng, 100, 150)});
    } else if (kind < 0.9) {
        // Whorl: two cores, two deltas.
        const double gap = Uniform(rng, 20, 40);
        s.cores.push_back({cx - Uniform(rng, -10, 10), cy - gap / 2});
        s.cores.push_back({cx + Uniform(rng, -10, 10), cy + gap / 2});
        s.deltas.push_back({cx - Uniform(rng, 90, 130), cy + Uniform(rng, 100, 150)});
        s.deltas.push_back({cx + Uniform(rng, 90, 130), cy + Uniform(rng, 100, 150)});
    } else {
        // Tented arch: core right above its delta.
        s.cores.push_back({cx, cy});
        s.deltas.push_back({cx + Uniform(rng, -10, 10), cy + Uniform(rng, 60, 90)});
    }
    // Rotates the whole orientation field by up to ±0.15 radian.
    s.turn = Uniform(rng, -0.15, 0.15);
    return s;
}

// Zero-pole model: half the sum of the angles seen from the deltas minus those from the cores.
double OrientationAt(const Singularities& s, double x, double y)
{
    if (s.plainArch) {
        // Ridge lines y = y0 - h(y0) g(x) with a Gaussian hump g that flattens towards the tip.
        const double u = (x - s.archX) / s.archWidth;
        const double fade = std::clamp(1.0 - (y - s.archY) / 260.0, 0.15, 1.0);
        const double slope = s.archHeight * fade * 2.0 * u / s.archWidth * std::exp(-u * u);
        return s.turn + std::atan(slope);
    }
    const std::complex<double> z(x, y);
    double a = 0;
    // std::arg lies in (-π, π], so the half sum jumps by π across a branch cut. That is harmless
    // because Grow folds every orientation modulo π.
    for (const auto& d : s.deltas) a += std::arg(z - d);
    for (const auto& c : s.cores) a -= std::arg(z - c);
    // Rows grow downwards, which mirrors the plane: the signs turn round.
    return s.turn - 0.5 * a;
}

// Local ridge period in pixels: base plus one sine along x and one along y.
struct PeriodMap {
    double base = 9.0;
    double a1 = 0, a2 = 0, f1 = 0, f2 = 0, p1 = 0, p2 = 0;
    double At(double x, double y) const { return base + a1 * std::sin(f1 * x + p1) + a2 * std::sin(f2 * y + p2); }
};

PeriodMap ChoosePeriods(std::mt19937& rng)
{
    PeriodMap m;
    // Base period 8.4–9.6 pixels, with the two sines adding at most ±1.2.
    m.base = Uniform(rng, 8.4, 9.6);
    m.a1 = Uniform(rng, 0.2, 0.6);
    m.a2 = Uniform(rng, 0.2, 0.6);
    m.f1 = Uniform(rng, 0.008, 0.02);
    m.f2 = Uniform(rng, 0.008, 0.02);
    m.p1 = Uniform(rng, 0, 6.28);
    m.p2 = Uniform(rng, 0, 6.28);
    return m;
}

// Weights of a (2·kKernelRadius+1)² kernel, stored row by row.
struct Kernel {
    std::vector<float> w;
};

Kernel GaborKernel(double ridgeAngle, double period)
{
    const int size = 2 * kKernelRadius + 1;
    Kernel k;
    k.w.resize(size * size);
    // The Gaussian envelope scales with the period: a period of 9 gives sigma 4.05.
    const double sigma = 0.45 * period;
    const double ca = std::cos(ridgeAngle);
    const double sa = std::sin(ridgeAngle);
    for (int y = -kKernelRadius; y <= kKernelRadius; ++y) {
        for (int x = -kKernelRadius; x <= kKernelRadius; ++x) {
            const double along = x * ca + y * sa;
            const double across = -x * sa + y * ca;
            const double e = std::exp(-(along * along + across * across) / (2 * sigma * sigma));
            // The cosine varies only across the ridge direction. The kernel is thus constant along
            // a ridge and repeats once per period across it.
            k.w[(y + kKernelRadius) * size + x + kKernelRadius] = float(e * std::cos(2 * M_PI * across / period));
        }
    }
    return k;
}

double Bilinear(const Finger& f, double x, double y)
{
    // The bounds leave room for the pixel to the right and the one below. Outside them the result
    // is -1, the lowest value of the tanh field.
    if (x < 0 || y < 0 || x > f.width - 2 || y > f.height - 2) return -1.0;
    const int ix = int(x);
    const int iy = int(y);
    const double fx = x - ix;
    const double fy = y - iy;
    // r0 and r1 are the rows iy and iy + 1, and r0[1] and r1[1] the column ix + 1.
    const float* r0 = &f.ridges[std::size_t(iy) * f.width + ix];
    const float* r1 = r0 + f.width;
    return r0[0] * (1 - fx) * (1 - fy) + r0[1] * fx * (1 - fy) + r1[0] * (1 - fx) * fy + r1[1] * fx * fy;
}

// Smooth random field of a few low-frequency waves, amplitude about `amplitude`.
struct Waves {
    // Per wave: amplitude, x and y frequencies, and phase.
    double a[3], fx[3], fy[3], p[3];
    double At(double x, double y) const
    {
        double v = 0;
        for (int i = 0; i < 3; ++i) v += a[i] * std::sin(fx[i] * x + fy[i] * y + p[i]);
        return v;
    }
};

Waves ChooseWaves(std::mt19937& rng, double amplitude, double minFreq, double maxFreq)
{
    Waves w;
    for (int i = 0; i < 3; ++i) {
        // Each of the three waves gets 0.3–0.6 of the amplitude, so the sum stays within 1.8 times
        // it.
        w.a[i] = amplitude * Uniform(rng, 0.3, 0.6);
        const double f = Uniform(rng, minFreq, maxFreq);
        const double dir = Uniform(rng, 0, 2 * M_PI);
        w.fx[i] = f * std::cos(dir);
        w.fy[i] = f * std::sin(dir);
        w.p[i] = Uniform(rng, 0, 2 * M_PI);
    }
    return w;
}

// Rotation is in degrees and shifts are in raw pixels. elastic is the warp amplitude, and the
// contact fields move and scale the pressed ellipse. A positive skin is dry and a negative one
// wet; noise is the grey-level standard deviation.
struct Render {
    double rotation = 0, shiftX = 0, shiftY = 0;
    double elastic = 0;
    double contactX = 0, contactY = 0, contactScale = 1;
    double skin = 0;
    double noise = 3;
    bool harsh = false;  // dry breaks and wet merges of the varied conditions
    int blur = 0;        // extra blur passes
};

// The delivered window inside the raw image, and the footprint's cell size in master pixels.
constexpr int kWindowLeft = 24, kWindowRight = 231, kWindowTop = 12, kWindowBottom = 285;
// Master cells of 8 pixels: 352 by 384 gives a footprint of 44 by 48 cells.
constexpr int kFootprintCell = 8;

// One pass of a 3×3 weighted blur: 4 at the centre, 2 at edge neighbours and 1 at corners. Border
// pixels divide by the weights actually present, so the edges do not darken.
void Blur(std::vector<double>& grey)
{
    // A separate output buffer keeps every pixel of a pass reading only unblurred values.
    std::vector<double> out(grey.size());
    for (int v = 0; v < kRawHeight; ++v) {
        for (int u = 0; u < kRawWidth; ++u) {
            double sum = 0;
            double n = 0;
            for (int dv = -1; dv <= 1; ++dv) {
                for (int du = -1; du <= 1; ++du) {
                    const int uu = u + du, vv = v + dv;
                    if (uu < 0 || vv < 0 || uu >= kRawWidth || vv >= kRawHeight) continue;
                    const double w = (du == 0 && dv == 0) ? 4 : ((du == 0 || dv == 0) ? 2 : 1);
                    sum += w * grey[vv * kRawWidth + uu];
                    n += w;
                }
            }
            out[v * kRawWidth + u] = sum / n;
        }
    }
    grey.swap(out);
}

std::vector<std::uint8_t> RenderImpression(const Finger& finger, const Render& r, std::mt19937& rng,
                                           ImpressionInfo* info = nullptr)
{
    const int cellsX = finger.width / kFootprintCell;
    const int cellsY = finger.height / kFootprintCell;
    // Cells start empty. Each cell that a well-pressed window sample falls into is set to 1 below.
    if (info) info->footprint.assign(std::size_t(cellsX) * cellsY, 0);
    // The warps and then the blotch field are drawn before any noise. Any change to the order of
    // draws from rng changes every impression for a given seed. The warp parameters are stored so
    // MasterOf can rebuild the mapping.
    const Waves warpX = ChooseWaves(rng, r.elastic, 0.01, 0.025);
    const Waves warpY = ChooseWaves(rng, r.elastic, 0.01, 0.025);
    if (info) {
        for (int i = 0; i < 3; ++i) {
            const Waves* w[2] = {&warpX, &warpY};
            for (int a = 0; a < 2; ++a) {
                info->warp[a][4 * i] = w[a]->a[i];
                info->warp[a][4 * i + 1] = w[a]->fx[i];
                info->warp[a][4 * i + 2] = w[a]->fy[i];
                info->warp[a][4 * i + 3] = w[a]->p[i];
            }
        }
        info->shiftX = r.shiftX;
        info->shiftY = r.shiftY;
        info->masterWidth = finger.width;
        info->masterHeight = finger.height;
    }
    const Waves blotch = ChooseWaves(rng, 1.0, 0.02, 0.06);
    const double c = std::cos(r.rotation * M_PI / 180.0);
    const double s = std::sin(r.rotation * M_PI / 180.0);
    // Each raw pixel is taken relative to the raw centre, shifted and warped, rotated, and then
    // placed relative to the master centre.
    const double ox = kRawWidth / 2.0;
    const double oy = kRawHeight / 2.0;
    const double mx = finger.width / 2.0;
    const double my = finger.height / 2.0;
    // Contact ellipse half axes are 112 by 150 raw pixels at scale 1.
    const double rx = 112 * r.contactScale;
    const double ry = 150 * r.contactScale;
    std::vector<double> grey(kRawWidth * kRawHeight);
    for (int v = 0; v < kRawHeight; ++v) {
        for (int u = 0; u < kRawWidth; ++u) {
            // Contact: an ellipse with a soft rim where pressure fades.
            const double ex = (u - ox - r.contactX) / rx;
            const double ey = (v - oy - r.contactY) / ry;
            const double radius = std::sqrt(ex * ex + ey * ey);
            // contact is 1 inside radius 0.88 of the ellipse and falls linearly to 0 at its rim.
            double contact = std::clamp((1.0 - radius) / 0.12, 0.0, 1.0);
            double value = 0;
            if (contact > 0) {
                const double du = u - ox - r.shiftX + warpX.At(u, v);
                const double dv = v - oy - r.shiftY + warpY.At(u, v);
                const double sx = mx + c * du + s * dv;
                const double sy = my - s * du + c * dv;
                const double ridge = Bilinear(finger, sx, sy);
                // Only samples with contact above 0.5 count toward the footprint, and only when
                // they lie inside the delivered window and land inside the master.
                if (info && contact > 0.5 && u >= kWindowLeft && u <= kWindowRight && v >= kWindowTop &&
                    v <= kWindowBottom && sx >= 0 && sy >= 0 && sx < finger.width && sy < finger.height)
                    info->footprint[std::size_t(sy / kFootprintCell) * cellsX + std::size_t(sx / kFootprintCell)] = 1;
                // Dry skin thins and breaks ridges in patches, wet skin widens and joins them;
                // light pressure at the rim makes ridges thinner too.
                const double patch = r.skin > 0 ? r.skin * (0.6 + 0.6 * blotch.At(u, v)) : r.skin;
                // level is the ridge threshold, raised by dry patches and by up to 0.35 at the
                // rim, and lowered by wet skin. A ridge value equal to level maps to 0.5, and one
                // 0.2 above maps to 1.
                const double level = patch + 0.35 * (1.0 - contact);
                value = std::clamp((ridge - level) * 2.5 + 0.5, 0.0, 1.0);
                // Shifting the blotch field gives gaps placed independently of the dry patches.
                if (r.skin > 0 && blotch.At(u + 37, v + 11) > 0.75) value *= 0.3;  // missing ridge pieces
                if (r.harsh && r.skin > 0) {
                    // Dry skin: pores and short gaps all along the ridges.
                    const double pores = std::sin(0.9 * sx + 0.4 * sy) * std::sin(0.5 * sx - 0.8 * sy);
                    // The threshold falls as dryness grows: skin 0.5 gives 0.2, and from 0.625 up
                    // about half of all samples are cut.
                    if (pores > 1.0 - 1.6 * r.skin) value *= 0.15;
                }
                // In wet blotches, the value is raised to at least 1.4 times the wetness, filling
                // valleys between ridges.
                if (r.harsh && r.skin < 0 && blotch.At(u + 5, v + 53) > 0.5) value = std::max(value, -r.skin * 1.4);
            }
            // Full ink darkens the background by 165 times the contrast, and the rim factor
            // softens it. For example, background 220, contrast 1 and value 1 at full contact give
            // 55 before noise.
            grey[v * kRawWidth + u] = finger.background -
                                      165.0 * finger.contrast * value * std::min(1.0, contact * 1.5) +
                                      r.noise * Gaussian(rng);
        }
    }
    // Blur of the optics: always a light one, more when the impression asks for it.
    for (int pass = 0; pass <= r.blur; ++pass) Blur(grey);
    std::vector<std::uint8_t> raw(kRawWidth * kRawHeight);
    // Grey values are rounded to the nearest level and clamped to 0–255.
    for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = std::uint8_t(std::clamp(int(std::lround(grey[i])), 0, 255));
    return raw;
}


Finger Grow(const Singularities& sing, const PeriodMap& periods, std::mt19937& rng)
{
    Finger f;
    f.width = kMasterWidth;
    f.height = kMasterHeight;
    const int n = kMasterWidth * kMasterHeight;
    std::vector<int> kernelIndex(n);
    std::vector<Kernel> kernels;
    std::vector<std::pair<int, int>> keys;
    for (int y = 0; y < kMasterHeight; ++y) {
        for (int x = 0; x < kMasterWidth; ++x) {
            // The orientation is folded into [0, π) and quantised. lround can give kDirections
            // itself, which the modulo maps back to direction 0.
            double a = std::fmod(OrientationAt(sing, x, y), M_PI);
            if (a < 0) a += M_PI;
            const int d = int(std::lround(a / M_PI * kDirections)) % kDirections;
            // The period is kept in quarter pixels and clamped to 26..48, that is 6.5 to 12
            // pixels; a period of 9 gives 36.
            const int p = std::clamp(int(std::lround(periods.At(x, y) * 4)), 26, 48);
            const auto key = std::make_pair(d, p);
            // A linear search over the distinct (direction, period) pairs builds each kernel once.
            // At most 36 × 23 pairs exist.
            auto it = std::find(keys.begin(), keys.end(), key);
            if (it == keys.end()) {
                keys.push_back(key);
                kernels.push_back(GaborKernel(d * M_PI / kDirections, p / 4.0));
                it = keys.end() - 1;
            }
            kernelIndex[y * kMasterWidth + x] = int(it - keys.begin());
        }
    }

    // Grow the ridges from sparse random seeds by repeated oriented filtering.
    std::vector<float> image(n, 0.0f);
    // About one pixel in 200 gets a seed of +1 or -1. A seeded pixel draws a second value from the
    // generator, so the seed pattern shifts all later draws.
    for (int i = 0; i < n; ++i)
        if (rng() % 200 == 0) image[i] = Uniform(rng, -1, 1) > 0 ? 1.0f : -1.0f;
    std::vector<float> next(n);
    const int size = 2 * kKernelRadius + 1;
    for (int step = 0; step < kGrowthSteps; ++step) {
        for (int y = 0; y < kMasterHeight; ++y) {
            for (int x = 0; x < kMasterWidth; ++x) {
                const Kernel& k = kernels[kernelIndex[y * kMasterWidth + x]];
                float sum = 0;
                for (int dy = -kKernelRadius; dy <= kKernelRadius; ++dy) {
                    const int yy = y + dy;
                    if (yy < 0 || yy >= kMasterHeight) continue;
                    const float* row = &image[yy * kMasterWidth];
                    // w points at the kernel row's centre column, so w[dx] is valid for dx from -8
                    // to 8.
                    const float* w = &k.w[(dy + kKernelRadius) * size + kKernelRadius];
                    // lo and hi clip the span at the left and right edges, as the rows outside are
                    // skipped above. Pixels beyond the image count as zero.
                    const int lo = std::max(-kKernelRadius, -x);
                    const int hi = std::min(kKernelRadius, kMasterWidth - 1 - x);
                    for (int dx = lo; dx <= hi; ++dx) sum += row[x + dx] * w[dx];
                }
                next[y * kMasterWidth + x] = sum;
            }
        }
        // tanh of twice the filtered sum squashes the field back into (-1, 1) before the next
        // step, so repeated filtering cannot grow without bound.
        for (int i = 0; i < n; ++i) image[i] = std::tanh(2.0f * next[i]);
    }
    f.ridges = std::move(image);
    return f;
}

}  // namespace

Finger MakeFinger(std::uint32_t seed)
{
    // The seed is multiplied by Knuth's multiplicative hash constant, wrapping modulo 2^32.
    // MakeVariedFinger uses another offset, so the same seed gives a different finger there.
    std::mt19937 rng(seed * 2654435761u + 17u);
    const Singularities sing = ChooseSingularities(rng);
    const PeriodMap periods = ChoosePeriods(rng);
    return Grow(sing, periods, rng);
}

Finger MakeVariedFinger(std::uint32_t seed)
{
    std::mt19937 rng(seed * 2654435761u + 1013904223u);
    Singularities sing = ChooseSingularities(rng);
    // Only in varied fingers do 15% become plain arches, replacing the singularities just drawn.
    if (Uniform(rng, 0, 1) < 0.15) {
        sing = Singularities{};
        sing.plainArch = true;
        sing.archX = kMasterWidth / 2.0 + Uniform(rng, -30, 30);
        sing.archY = kMasterHeight / 2.0 + Uniform(rng, -40, 20);
        sing.archWidth = Uniform(rng, 60, 110);
        sing.archHeight = Uniform(rng, 25, 60);
        sing.turn = Uniform(rng, -0.15, 0.15);
    }
    PeriodMap periods = ChoosePeriods(rng);
    // Overrides the base period with a wider 7.6–10.8 range. Contrast and background are drawn
    // before Grow, which takes all remaining draws.
    periods.base = Uniform(rng, 7.6, 10.8);
    const double contrast = Uniform(rng, 0.45, 1.0);
    const double background = Uniform(rng, 195, 240);
    Finger f = Grow(sing, periods, rng);
    f.contrast = contrast;
    f.background = background;
    return f;
}

// Rebuilds, from the stored warp waves, shifts and rotation, the raw-to-master mapping
// RenderImpression uses, so raw pixel (u, v) can be traced back into the master. It must stay in
// step with the formulas in RenderImpression.
void ImpressionInfo::MasterOf(double u, double v, double& sx, double& sy) const
{
    double w[2] = {0, 0};
    for (int a = 0; a < 2; ++a)
        for (int i = 0; i < 3; ++i)
            w[a] += warp[a][4 * i] * std::sin(warp[a][4 * i + 1] * u + warp[a][4 * i + 2] * v + warp[a][4 * i + 3]);
    const double c = std::cos(rotation * M_PI / 180.0);
    const double s = std::sin(rotation * M_PI / 180.0);
    const double du = u - kRawWidth / 2.0 - shiftX + w[0];
    const double dv = v - kRawHeight / 2.0 - shiftY + w[1];
    sx = masterWidth / 2.0 + c * du + s * dv;
    sy = masterHeight / 2.0 - s * du + c * dv;
}

double CommonArea(const ImpressionInfo& a, const ImpressionInfo& b)
{
    // Footprints of different sizes come from different master sizes, and their overlap is given
    // as 0.
    if (a.footprint.size() != b.footprint.size()) return 0;
    long na = 0, nb = 0, both = 0;
    for (std::size_t i = 0; i < a.footprint.size(); ++i) {
        na += a.footprint[i];
        nb += b.footprint[i];
        both += a.footprint[i] && b.footprint[i];
    }
    const long smaller = std::min(na, nb);
    // Overlap is the share of the smaller footprint also covered by the other: 300 and 200 cells
    // sharing 150 give 0.75. An empty footprint gives 0.
    return smaller > 0 ? double(both) / smaller : 0.0;
}

std::vector<std::uint8_t> MakeImpression(const Finger& finger, std::uint32_t seed, const Distortion& d,
                                         ImpressionInfo* info)
{
    std::mt19937 rng(seed * 2246822519u + 3266489917u);
    Render r;
    // Rotation, shifts, contact offsets and skin are all drawn symmetrically about zero, in this
    // fixed order.
    r.rotation = Uniform(rng, -d.maxRotation, d.maxRotation);
    r.shiftX = Uniform(rng, -d.maxShift, d.maxShift);
    r.shiftY = Uniform(rng, -d.maxShift, d.maxShift);
    r.elastic = d.elastic;
    r.contactX = Uniform(rng, -d.contactShift, d.contactShift);
    r.contactY = Uniform(rng, -d.contactShift, d.contactShift);
    r.contactScale = Uniform(rng, d.minContactScale, 1.0);
    r.skin = Uniform(rng, -d.skin, d.skin);
    r.noise = d.noise;
    if (d.varied) {
        // Drawn from a second generator so the plain presets keep their impressions.
        std::mt19937 more(seed * 747796405u + 2891336453u);
        const double area = Uniform(more, d.minContactArea, d.maxContactArea);
        // The contact scale is the square root of the area share: area 0.49 gives scale 0.7, and a
        // half width of 112 × 0.7 = 78.4 pixels.
        r.contactScale = std::sqrt(area);
        r.harsh = true;
        // Blur passes range over 0..maxBlur, on top of the light pass every impression gets.
        r.blur = int(more() % unsigned(d.maxBlur + 1));
        r.noise = Uniform(more, d.noise / 2, d.noise);
    }
    if (info) {
        info->rotation = r.rotation;
        // The recorded contact area is the share of the full ellipse, the square of the scale.
        info->contactArea = r.contactScale * r.contactScale;
        info->skin = r.skin;
        info->blur = r.blur;
    }
    return RenderImpression(finger, r, rng, info);
}

std::vector<std::uint8_t> MakeImpressionUnder(const Finger& finger, std::uint32_t seed, const Conditions& k,
                                              ImpressionInfo* info)
{
    std::mt19937 rng(seed * 2246822519u + 3266489917u);
    Render r;
    r.rotation = k.rotation;
    r.shiftX = k.shiftX;
    r.shiftY = k.shiftY;
    r.elastic = k.elastic;
    r.contactX = k.contactX;
    r.contactY = k.contactY;
    // The area is floored at 0.01 (scale 0.1) for rendering, but info records the unfloored
    // k.contactArea.
    r.contactScale = std::sqrt(std::max(0.01, k.contactArea));
    r.skin = k.skin;
    r.noise = k.noise;
    r.harsh = true;
    r.blur = k.blur;
    if (info) {
        info->rotation = r.rotation;
        info->contactArea = k.contactArea;
        info->skin = r.skin;
        info->blur = r.blur;
    }
    return RenderImpression(finger, r, rng, info);
}

std::vector<std::uint8_t> MasterImpression(const Finger& finger)
{
    // A default Render with a fixed seed: no rotation, shift or warp, full contact, no skin
    // effect, noise 3 and one blur pass. Each call therefore gives the same image.
    std::mt19937 rng(1);
    Render r;
    return RenderImpression(finger, r, rng);
}

}  // namespace synth
