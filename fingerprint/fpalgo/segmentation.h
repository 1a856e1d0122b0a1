#pragma once

#include "plane.h"

namespace fpalgo {

inline constexpr int kSegmentBlock = 8;
// Fewest print blocks (8 x 8 pixels) that make an image worth extracting.
inline constexpr int kMinPrintArea = 40;

struct Segmentation {
    BytePlane mask;           // 1 = print, per pixel
    FloatPlane edgeDistance;  // distance in pixels to the nearest background pixel or frame edge
    int area = 0;             // print blocks
};

// Separates the print from the background by the grey spread of 8 x 8 blocks, closes small
// gaps and keeps the largest connected print region.
Segmentation SegmentPrint(const FloatPlane& grey);

}  // namespace fpalgo
