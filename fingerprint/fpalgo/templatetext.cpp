/*
 * Converts a 256-byte binary template to and from text, turning each three bytes into four
 * characters. It uses a 64-character alphabet that is shuffled once from fixed texts. TextAlphabet
 * builds the shuffled alphabet on first use, and ReverseAlphabet maps each of its characters back
 * to its index for reading. WriteTemplateText and ReadTemplateText share the same grouping into
 * 6-bit values, most significant first.
 */
#include "templatetext.h"

#include <array>
#include <cstring>

namespace fpalgo {

namespace {

// Stored templates depend on these four texts: never change them.
constexpr char kBaseAlphabet[] = "QWERTYUIOPASDFGHJKLZXCVBNMqwertyuiopasdfghjklzxcvbnm7410852963+-";
constexpr char kKeyA[] = "5204";
constexpr char kKeyB[] = "1987";
constexpr char kKeyC[] = "vmFingerTemplate";

// Reads the first four characters as decimal digits.
int FourDigits(const char* text)
{
    int v = 0;
    for (int i = 0; i < 4; ++i) v = v * 10 + (text[i] - '0');
    return v;
}

std::string ShuffledAlphabet()
{
    std::string a(kBaseAlphabet, 64);
    int byteSum = 0;
    for (int i = 0; i < 16; ++i) byteSum += static_cast<unsigned char>(kKeyC[i]);
    const int seed = FourDigits(kKeyA) + FourDigits(kKeyB) + byteSum;
    // Each position k swaps with one derived from the seed and a byte of the third text. Since
    // every step is a swap, the result stays a permutation of the same 64 characters.
    for (int k = 0; k < 64; ++k) {
        const int b = static_cast<unsigned char>(kKeyC[k % 16]);
        const int other = (seed + k * (b - 1)) % 64;
        std::swap(a[k], a[other]);
    }
    return a;
}

const std::array<int, 256>& ReverseAlphabet()
{
    // Built once on the first call; bytes that are not in the alphabet keep index 0.
    static const std::array<int, 256> reverse = [] {
        std::array<int, 256> r{};
        const std::string& a = TextAlphabet();
        for (int i = 0; i < 64; ++i) r[static_cast<unsigned char>(a[i])] = i;
        return r;
    }();
    return reverse;
}

}  // namespace

const std::string& TextAlphabet()
{
    static const std::string alphabet = ShuffledAlphabet();
    return alphabet;
}

void WriteTemplateText(const BinaryTemplate& binary, char* text)
{
    const std::string& a = TextAlphabet();
    // Two zero bytes pad the 256 bytes to 86 whole groups of three.
    std::array<std::uint8_t, 258> bytes{};
    std::memcpy(bytes.data(), binary.data(), kTemplateSize);
    char group[344];
    for (int g = 0; g < 86; ++g) {
        // Each group packs three bytes into 24 bits and emits four 6-bit indices, highest first;
        // bytes 0x00 0x00 0x01 give indices 0, 0, 0 and 1.
        const unsigned v = unsigned(bytes[3 * g]) << 16 | unsigned(bytes[3 * g + 1]) << 8 | bytes[3 * g + 2];
        group[4 * g] = a[(v >> 18) & 63];
        group[4 * g + 1] = a[(v >> 12) & 63];
        group[4 * g + 2] = a[(v >> 6) & 63];
        group[4 * g + 3] = a[v & 63];
    }
    std::memcpy(text, group, kTextLength);
    text[kTextLength] = '\0';
}

BinaryTemplate ReadTemplateText(const char* text)
{
    BinaryTemplate binary{};
    if (text == nullptr) return binary;
    const auto& reverse = ReverseAlphabet();
    const std::string& a = TextAlphabet();
    const std::size_t length = strnlen(text, 340);
    // Positions past the end of the text read as 0, so a short text decodes as if it were padded
    // with zero values.
    auto value = [&](std::size_t i) -> unsigned {
        if (i >= length) return 0;
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Characters outside the alphabet read as 0.
        return a[reverse[c]] == char(c) ? unsigned(reverse[c]) : 0u;
    };
    for (int g = 0; g < 85; ++g) {
        // Reverses the grouping of WriteTemplateText: four 6-bit values form 24 bits, which are
        // split back into three bytes.
        const unsigned v = value(4 * g) << 18 | value(4 * g + 1) << 12 | value(4 * g + 2) << 6 | value(4 * g + 3);
        binary[3 * g] = std::uint8_t(v >> 16);
        binary[3 * g + 1] = std::uint8_t(v >> 8);
        binary[3 * g + 2] = std::uint8_t(v);
    }
    return binary;
}

}  // namespace fpalgo
