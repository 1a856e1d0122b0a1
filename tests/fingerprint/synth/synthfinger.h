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
    double contrast = 1.0;      // share of the full grey swing between valley and ridge
    double background = 225.0;  // grey of the empty glass and of the valleys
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
    // Varied conditions (off by default, so the plain presets keep their impressions): contact
    // area drawn between these shares of the full ellipse, extra blur passes up to this many,
    // grey noise drawn between noise / 2 and noise, and stronger dry breaks and wet merges.
    bool varied = false;
    double minContactArea = 0.6;
    double maxContactArea = 0.9;
    int maxBlur = 2;
};

// The conditions one impression was rendered under, and the cells (8 x 8 master pixels) of the
// master that show in the delivered window with firm contact.
struct ImpressionInfo {
    double rotation = 0;
    double contactArea = 1;
    double skin = 0;  // > 0 dry, < 0 wet
    int blur = 0;
    std::vector<std::uint8_t> footprint;
    // The warp: raw pixel (u, v) shows master point MasterOf(u, v).
    double shiftX = 0, shiftY = 0, masterWidth = 0, masterHeight = 0;
    double warp[2][12] = {};  // two smooth fields of three waves: amplitude, x and y frequency, phase
    void MasterOf(double u, double v, double& sx, double& sy) const;
};

// Share of the smaller footprint that the two impressions have in common.
double CommonArea(const ImpressionInfo& a, const ImpressionInfo& b);

// The master print of finger `seed`; the same seed always gives the same finger.
Finger MakeFinger(std::uint32_t seed);

// A finger whose pattern class (plain arches too), ridge spacing (about 7.5..11 pixels) and
// contrast vary with `seed`, for beds that must not fit one kind of print.
Finger MakeVariedFinger(std::uint32_t seed);

// One impression (raw 256 x 288) of `finger`, warped and rendered as `seed` decides.
std::vector<std::uint8_t> MakeImpression(const Finger& finger, std::uint32_t seed, const Distortion& distortion,
                                         ImpressionInfo* info = nullptr);

// One impression taken under exactly these conditions (dry and wet skin as in the varied
// conditions); `seed` decides the warp, the skin's patches and the noise.
struct Conditions {
    double rotation = 0;  // degrees
    double shiftX = 0, shiftY = 0;
    double elastic = 3;
    double contactX = 0, contactY = 0;  // contact centre off the window's centre, pixels
    double contactArea = 1;             // share of the full contact ellipse
    double skin = 0;                    // > 0 dry, < 0 wet
    double noise = 8;
    int blur = 0;
};
std::vector<std::uint8_t> MakeImpressionUnder(const Finger& finger, std::uint32_t seed, const Conditions& conditions,
                                              ImpressionInfo* info = nullptr);

// The master itself, centred, full contact, no warp and little noise.
std::vector<std::uint8_t> MasterImpression(const Finger& finger);

}  // namespace synth
