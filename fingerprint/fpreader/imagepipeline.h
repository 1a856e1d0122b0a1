#pragma once

#include <cstdint>

namespace fpreader {

// Swaps every pair of bytes (2k with 2k+1) of a raw image as the reader sends it.
void SwapBytePairs(std::uint8_t* raw, int size);

// Cuts rows 12..285 and columns 24..231 out of a raw 256 x 288 image and resamples them
// bilinearly by 200/274 into the 152 x 200 delivered image.
void ResampleToDelivered(const std::uint8_t* raw, std::uint8_t* image);

}  // namespace fpreader
