#pragma once

#include "pairtable.h"

namespace fpalgo {

// Rough rating of a stored record against the live one (0..100): for every two minutiae of the
// same kind, one of each record, whose directions differ by at most 55 degrees, the three
// longest relations of the live minutia are looked up in the stored minutia's row; each one
// found adds 1.
int RoughRating(const GridRecord& live, const PairTable& liveTable, const GridRecord& stored,
                const PairTable& storedTable);

}  // namespace fpalgo
