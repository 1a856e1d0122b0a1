/*
 * Builds a whole 8-bit grey bitmap file in memory, using little-endian field writers, and writes
 * it out in one call.
 */
#include "bitmapfile.h"

#include <cstdio>
#include <vector>

namespace fpreader {

namespace {

// 14-byte file header plus 40-byte information header plus 256 four-byte palette entries: 1078.
constexpr int kPixelOffset = 14 + 40 + 256 * 4;

// Writes the low byte first, as the bitmap format stores its fields.
void Put16(std::vector<std::uint8_t>& out, int v)
{
    out.push_back(std::uint8_t(v & 0xFF));
    out.push_back(std::uint8_t((v >> 8) & 0xFF));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t((v >> (8 * i)) & 0xFF));
}

}  // namespace

bool WriteGreyBitmap(const std::string& path, const std::uint8_t* pixels, int width, int height, int whiteBytes)
{
    std::vector<std::uint8_t> out;
    out.reserve(kPixelOffset + std::size_t(width) * height);
    out.push_back('B');
    out.push_back('M');
    Put32(out, 0);  // file size left 0
    Put32(out, 0);
    Put32(out, kPixelOffset);
    Put32(out, 40);
    Put32(out, std::uint32_t(width));
    Put32(out, std::uint32_t(height));
    Put16(out, 1);
    Put16(out, 8);
    // These six fields are compression, image size, horizontal and vertical resolution, colours
    // used and important colours.
    for (int i = 0; i < 6; ++i) Put32(out, 0);  // no compression, other fields 0
    for (int i = 0; i < 256; ++i) {
        out.push_back(std::uint8_t(i));
        out.push_back(std::uint8_t(i));
        out.push_back(std::uint8_t(i));
        out.push_back(0);
    }
    // Widths of the reader's images are multiples of 4, so rows need no padding.
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const int i = y * width + x;
            // `whiteBytes` counts from the first byte of `pixels`, the top row, which is written
            // last because rows go bottom-up.
            out.push_back(i < whiteBytes ? 255 : pixels[i]);
        }
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // Closing is checked as well, so a failed final flush also gives false.
    return std::fclose(f) == 0 && ok;
}

}  // namespace fpreader
