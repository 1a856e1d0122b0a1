#pragma once

#include "record.h"

namespace fpalgo {

// Detailed comparison of two records: 256 x the pairs of the surest alignment + its rating
// (30..100) when that alignment is accepted, else its rating alone (0..29). An unusable record
// scores 0.
int DetailedCompare(const Record& live, const Record& stored);

}  // namespace fpalgo
