#pragma once

#include "plane.h"

namespace fpalgo {

// Thins ridges (value 1) to 8-connected lines one pixel wide, keeping their ends and
// connectivity (two-subiteration parallel thinning).
void ThinRidges(BytePlane& ridges);

// Fills enclosed background holes smaller than `maxHole` pixels and removes ridge specks smaller
// than `maxSpeck`, both typical of noise and pores.
void CleanRidges(BytePlane& ridges, const BytePlane& mask, int maxHole, int maxSpeck);

}  // namespace fpalgo
