#pragma once

#include <vector>

#include "record.h"

namespace fpalgo {

// Smallest normalising count of a comparison, so that a few pairs in a tiny overlap do not
// rate as a full match.
inline constexpr int kMinNormalisingCount = 10;

// Weights of a correspondence: minutiae of the same kind agree more surely than an ending paired
// with a bifurcation.
inline constexpr int kSameKindWeight = 2;
inline constexpr int kOtherKindWeight = 1;

struct Correspondence {
    int live = 0;
    int stored = 0;
    int weight = kOtherKindWeight;
};

// Carries the live point (fromX, fromY) onto (toX, toY), turning by `rotation` degrees.
struct Transform {
    double fromX = 0, fromY = 0;
    double toX = 0, toY = 0;
    double rotation = 0;
};

// A candidate alignment: an anchor pair of minutiae (one of each record) and the minutiae that
// the two pair tables place alike around it. The anchor is the first listed correspondence.
struct Candidate {
    int support = 0;
    double strength = 0;
    double evidence = 0;   // minutiae of the two records that overlap under the alignment
    double score = 0;      // pairs less a share of the overlapping minutiae: ranks the growths
    double assurance = 0;  // how surely the alignment shows one finger: the decision
    std::vector<Correspondence> listed;
};

// Least assurance of an accepted alignment (the benchmark tools vary it).
extern double gMinScore;

// Up to three distinct candidates, strongest first: alignments grown from the pairs of minutiae
// whose local structures agree best or that most agreeing minutia pairs vote for, each with its
// assurance.
std::vector<Candidate> FindCandidates(const GridRecord& live, const GridRecord& stored);

// The transformation that lays the anchor's live minutia onto its stored one.
Transform AnchorTransform(const Candidate& c, const GridRecord& live, const GridRecord& stored);

// The rotation and shift fitted by least squares to all listed correspondences.
Transform FittedTransform(const Candidate& c, const GridRecord& live, const GridRecord& stored);

}  // namespace fpalgo
