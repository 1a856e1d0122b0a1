#pragma once

#include "orientation.h"
#include "segmentation.h"

namespace fpalgo {

// Contextual filtering: each print pixel is filtered with an even Gabor kernel tuned to the
// local ridge direction and period, then binarised (1 = ridge). Background pixels are 0.
BytePlane EnhanceAndBinarise(const FloatPlane& image, const OrientationField& field, const FloatPlane& period,
                             const Segmentation& seg);

}  // namespace fpalgo
