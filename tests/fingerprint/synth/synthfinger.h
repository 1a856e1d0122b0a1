#pragma once

#include <cstdint>
#include <vector>

// Synthetic fingerprints for tests and benchmarks: a master print grown by oriented Gabor
// filtering over an orientation field made from cores and deltas and a ridge period map, and
// impressions of it as the reader would take them (256 x 288 grey pixels at 500 dpi, ridges
// dark on a light background).
namespace synth {

inline constexpr int kRawWidth = 256;
inline constexpr int kRawHeight = 288;

struct Finger {
    int width = 0;
    int height = 0;
    std::vector<float> ridges;  // -1 valley .. +1 ridge, master print at 500 dpi
};

// How far one impression may differ from another of the same finger.
struct Distortion {
    double maxRotation = 20.0;      // degrees, either way
    double maxShift = 20.0;         // pixels, either way, both axes
    double elastic = 3.0;           // amplitude of the smooth displacement field, pixels
    double contactShift = 25.0;     // how far the contact area may move off centre, pixels
    double minContactScale = 0.85;  // smallest contact ellipse relative to the full one
    double skin = 0.3;              // dryness (> 0) or wetness (< 0) up to this much
    double noise = 8.0;             // grey noise spread
};

// The master print of finger `seed`; the same seed always gives the same finger.
Finger MakeFinger(std::uint32_t seed);

// One impression (raw 256 x 288) of `finger`, warped and rendered as `seed` decides.
std::vector<std::uint8_t> MakeImpression(const Finger& finger, std::uint32_t seed, const Distortion& distortion);

// The master itself, centred, full contact, no warp and little noise.
std::vector<std::uint8_t> MasterImpression(const Finger& finger);

}  // namespace synth
