#include "detailedcompare.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "alignment.h"

namespace fpalgo {

namespace {

// Rating points per unit of assurance above or below the least accepted one, which rates 30.
constexpr double kRatingPerUnit = 10.0;

}  // namespace

int DetailedCompare(const Record& liveRecord, const Record& storedRecord)
{
    const GridRecord live = UnpackToGrid(liveRecord);
    const GridRecord stored = UnpackToGrid(storedRecord);
    if (live.count == 0 || stored.count == 0) return 0;

    // Alignments are grown from each record in turn: a growth follows the minutiae of the record
    // it starts from, and where one order stops short at a stretched patch the other may go round
    // it. Two impressions then rate alike whichever of them is taken as the live one.
    const std::vector<Candidate> forward = FindCandidates(live, stored);
    const std::vector<Candidate> backward = FindCandidates(stored, live);
    const Candidate* best = nullptr;
    for (const auto* candidates : {&forward, &backward})
        for (const Candidate& c : *candidates)
            if (!best || c.assurance > best->assurance) best = &c;
    if (!best) return 0;
    // An accepted alignment is worth 256 for each of its pairs on top of its rating; a refused
    // one only its rating, below 30, which the lower levels may still accept.
    const double above = best->assurance - gMinScore;
    const int rating = std::clamp(int(std::floor(30.0 + kRatingPerUnit * above)), 0, 100);
    if (above < 0) return std::min(rating, 29);
    return 256 * int(best->listed.size()) + rating;
}

}  // namespace fpalgo
