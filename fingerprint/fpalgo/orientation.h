#pragma once

#include "plane.h"

namespace fpalgo {

struct OrientationField {
    FloatPlane angle;      // ridge direction in radians, 0..pi (rows growing downwards)
    FloatPlane coherence;  // 0 (no dominant direction) .. 1 (parallel ridges)
};

// Ridge orientation by averaging squared gradients over a window of about two ridge periods,
// then smoothing the doubled-angle field once more so that noise and creases do not flip it.
// The angle is worked out only where `print` (when given) marks the print; elsewhere it is 0.
OrientationField EstimateOrientation(const FloatPlane& image, const BytePlane* print = nullptr);

}  // namespace fpalgo
