#pragma once

namespace fpalgo {

inline constexpr int kRawWidth = 256;
inline constexpr int kRawHeight = 288;
inline constexpr int kImageWidth = 152;
inline constexpr int kImageHeight = 200;
inline constexpr int kImageSize = kImageWidth * kImageHeight;
inline constexpr int kHeaderSize = 128;

// Resamples the window of rows 12..285 and columns 24..231 of a raw image into width x height
// (scale height / 274, centred horizontally; a window wider than the output is cut at the
// left edge rather than written before the row). Returns the number of rows written.
int TransformRawImage(const unsigned char* raw, unsigned char* output, int width, int height);

}  // namespace fpalgo
