#pragma once

#include "record.h"

namespace fpalgo {

// Detailed comparison of two records: 256 x agreeing correspondences + rating (0..100) of the
// best alignment, or 0 when no alignment holds. An unusable record scores 0.
int DetailedCompare(const Record& live, const Record& stored);

}  // namespace fpalgo
