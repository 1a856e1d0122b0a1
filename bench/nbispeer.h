#pragma once

#include <cstdint>

// The NBIS minutiae detector of libfprint, timed as a peer of our extractor.
namespace nbispeer {

// True when the peer was built in.
bool Available();

// Detects minutiae on a grey image (rows top to bottom); the number found, or -1 on failure.
int DetectMinutiae(const std::uint8_t* image, int width, int height);

}  // namespace nbispeer
