#pragma once

#include <string>

#include "record.h"

namespace fpalgo {

inline constexpr int kTextLength = 342;

// Writes the 256 bytes as 342 characters of the library's alphabet (three bytes to four
// characters, most significant bits first) followed by a terminating zero: 343 bytes.
void WriteTemplateText(const BinaryTemplate& binary, char* text);

// Reads a template text back: 85 groups of four characters give 255 bytes, the 256th is 0.
// Reading stops at the text's terminating zero (missing characters read as 0) and never looks
// past 340 characters; characters outside the alphabet read as 0.
BinaryTemplate ReadTemplateText(const char* text);

// The alphabet in the library's order (64 characters); fixed for all stored templates.
const std::string& TextAlphabet();

}  // namespace fpalgo
