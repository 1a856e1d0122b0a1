#pragma once

#include <vector>

#include "orientation.h"
#include "segmentation.h"

namespace fpalgo {

struct FoundMinutia {
    int x = 0;  // extraction-frame pixels
    int y = 0;
    int direction = 0;  // whole degrees 0..359
    int kind = 1;       // 1 ridge ending, 2 bifurcation
    float reliability = 0;
};

// Finds ridge endings and bifurcations on a thinned ridge map by their crossing number, gives
// each its direction from the traced ridge, and removes the false ones: those near the print's
// edge, spurs, short pieces, bridges, broken ridges and clusters.
std::vector<FoundMinutia> DetectMinutiae(const BytePlane& skeleton, const OrientationField& field,
                                         const Segmentation& seg, float ridgePeriod);

}  // namespace fpalgo
