// The four exports of the template library.
#include <algorithm>
#include <cstring>

#include "detailedcompare.h"
#include "extraction.h"
#include "fpalgo.h"
#include "imagetransform.h"
#include "pairtable.h"
#include "record.h"
#include "roughrating.h"
#include "templatetext.h"

namespace fpalgo {

namespace {

constexpr int kMergeMinMinutiae = 10;
constexpr int kMergeMinValue = 50;
constexpr int kConfirmLevel = 3;

// Returns the first detailed value that reaches 10 x level, trying stored slots in the order
// chosen below, and 0 when none reaches it; level 3 needs 30.
int Compare(const BinaryTemplate& liveBinary, const BinaryTemplate& storedBinary, int level)
{
    if (level < 1 || level > 5) return -2;
    const int threshold = 10 * level;
    const Record live = FirstRecord(liveBinary);
    const Record slots[2] = {FirstRecord(storedBinary), SecondRecord(storedBinary)};

    // The slot that rates best against the live record is the only one compared in detail;
    // when neither rates at all, both are compared in order.
    const GridRecord liveGrid = UnpackToGrid(live);
    const PairTable liveTable = BuildPairTable(liveGrid);
    int ratings[2];
    for (int s = 0; s < 2; ++s) {
        const GridRecord g = UnpackToGrid(slots[s]);
        ratings[s] = (liveGrid.count && g.count) ? RoughRating(liveGrid, liveTable, g, BuildPairTable(g)) : 0;
    }
    // Example: ratings {0, 0} compare slot 0 and then slot 1; ratings {4, 7} compare only slot 1;
    // on a tie of non-zero ratings, slot 0 wins.
    int order[2] = {0, 1};
    int compared = 2;
    if (ratings[0] > 0 || ratings[1] > 0) {
        order[0] = ratings[1] > ratings[0] ? 1 : 0;
        compared = 1;
    }
    for (int k = 0; k < compared; ++k) {
        const int value = DetailedCompare(live, slots[order[k]]);
        if (value >= threshold) return value;
    }
    return 0;
}

// Position of the last non-zero byte among 255, 251, ... 3: the more minutiae, the later.
int FillMark(const BinaryTemplate& b)
{
    // Scans downwards in steps of 4, so the highest filled position is found first; an all-zero
    // template gives 0.
    for (int p = 255; p >= 3; p -= 4)
        if (b[p] != 0) return p;
    return 0;
}

}  // namespace

}  // namespace fpalgo

using namespace fpalgo;

extern "C" int vqFeatureExtraction(unsigned char* image, char* features)
{
    if (image == nullptr || features == nullptr) return 0;
    BinaryTemplate binary{};
    // A template made by the reader is copied as it stands, kRecordSize bytes, and no extraction
    // runs.
    if (image[0] == kFormatMark) {
        // The reader made the template itself.
        std::copy_n(image, kRecordSize, binary.begin());
    } else {
        // The header bytes lie inside the image that ExtractRecord reads, so they are overwritten
        // with white first.
        std::memset(image, 255, kHeaderSize);
        const std::optional<Record> record = ExtractRecord(image);
        if (!record) return 0;
        std::copy(record->begin(), record->end(), binary.begin());
    }
    WriteTemplateText(binary, features);
    return 1;
}

extern "C" int vqCompare(const char* liveTemplate, const char* storedTemplate, int level)
{
    // The level is checked before the pointers, so a bad level gives -2 even when a template is
    // null.
    if (level < 1 || level > 5) return -2;
    if (liveTemplate == nullptr || storedTemplate == nullptr) return 0;
    return Compare(ReadTemplateText(liveTemplate), ReadTemplateText(storedTemplate), level);
}

extern "C" int vqTemplateMerge3(const char* template1, const char* template2, const char* template3, char* merged)
{
    if (merged == nullptr) return 0;
    // From here, every failing path leaves an empty text in `merged`.
    std::memset(merged, 0, 4);
    if (template1 == nullptr || template2 == nullptr || template3 == nullptr) return 0;
    const BinaryTemplate inputs[3] = {ReadTemplateText(template1), ReadTemplateText(template2),
                                      ReadTemplateText(template3)};
    Record records[3] = {FirstRecord(inputs[0]), FirstRecord(inputs[1]), FirstRecord(inputs[2])};
    // Best quality first; a later record moves ahead only when strictly better.
    std::stable_sort(std::begin(records), std::end(records),
                     [](const Record& l, const Record& r) { return l[2] > r[2]; });
    // Only the two best-rated records must pass; the third input still counts when choosing the
    // confirming template below.
    for (int k = 0; k < 2; ++k) {
        if (!IsUsable(records[k]) || records[k][1] < kMergeMinMinutiae || records[k][2] < kMinQuality) return 0;
    }
    if (DetailedCompare(records[0], records[1]) < kMergeMinValue) return 0;

    BinaryTemplate enrolment{};
    Record first = records[0];
    // The quality byte becomes the mean of both, e.g. 90 and 71 give 80. The check byte is then
    // recomputed because a byte it covers has changed.
    first[2] = std::uint8_t((records[0][2] + records[1][2]) / 2);
    first[3] = CheckByte(first);
    std::copy(first.begin(), first.end(), enrolment.begin());
    std::copy(records[1].begin(), records[1].end(), enrolment.begin() + kRecordSize);

    // On equal fill marks the earlier input is kept; its 1-based index is returned.
    int fullest = 0;
    for (int k = 1; k < 3; ++k)
        if (FillMark(inputs[k]) > FillMark(inputs[fullest])) fullest = k;
    // The fullest input, in its original form, must match the new enrolment at level 3 before the
    // merge is accepted.
    if (Compare(inputs[fullest], enrolment, kConfirmLevel) <= 0) return 0;
    WriteTemplateText(enrolment, merged);
    return fullest + 1;
}

extern "C" int vqImageTransform(const unsigned char* raw, unsigned char* output, int width, int height)
{
    return TransformRawImage(raw, output, width, height);
}
