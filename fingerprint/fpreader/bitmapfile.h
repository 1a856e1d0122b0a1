#pragma once

#include <cstdint>
#include <string>

namespace fpreader {

// Writes an uncompressed 8-bit grey bitmap (file header with size field 0 and pixel data at
// 1078, 40-byte information header, 256 grey palette entries, rows bottom-up). The first
// `whiteBytes` pixels of the top row are written as 255. False when the file cannot be written.
bool WriteGreyBitmap(const std::string& path, const std::uint8_t* pixels, int width, int height, int whiteBytes);

}  // namespace fpreader
