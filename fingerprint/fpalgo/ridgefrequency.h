#pragma once

#include "orientation.h"
#include "segmentation.h"

namespace fpalgo {

inline constexpr int kFrequencyBlock = 16;
inline constexpr float kMinRidgePeriod = 4.0f;
inline constexpr float kMaxRidgePeriod = 13.0f;

// Ridge period in pixels per 16 x 16 block, from the spacing of the peaks of the grey profile
// taken across the ridges; blocks without a clear profile take the median of the others.
FloatPlane EstimateRidgePeriod(const FloatPlane& image, const OrientationField& field, const Segmentation& seg);

}  // namespace fpalgo
