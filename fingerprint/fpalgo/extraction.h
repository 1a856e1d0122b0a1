#pragma once

#include <optional>

#include "record.h"

namespace fpalgo {

// Quality on the record's scale below which an impression is refused.
inline constexpr int kMinQuality = 20;

// Extracts a format-5 record from a delivered image (152 x 200 grey pixels, header already
// painted white). The image is laid into the extraction frame row by row. No value when the
// image is refused: too small a print, no ridge structure, no minutiae or too poor a quality.
std::optional<Record> ExtractRecord(const unsigned char* image);

}  // namespace fpalgo
