#pragma once

#include <array>
#include <cstdint>

namespace fpreader {

enum class Direction { kIn, kOut };

// The reader's commands.
enum CommandCode : std::uint8_t {
    kProbe = 1,
    kClear = 2,
    kReset = 3,
    kSerialNumber = 4,
    kFirmwareVersion = 5,
    kTakeImage = 6,
    kReaderBlock = 7,
    kImageBlock = 9,
    kPrepareTwoTone = 10,
    kFingerState = 11,
    kStatusAfterRead = 13,
    kStatusAfterWrite = 14,
    kWriteData = 15,
    kSpeaker = 16,
};

inline constexpr unsigned kShortTimeout = 2;  // seconds
inline constexpr unsigned kLongTimeout = 18;
inline constexpr int kImageBlockSize = 0x4800;
inline constexpr int kReaderBlockSize = 256;
inline constexpr int kReaderHeaderSize = 128;

using CommandBlock = std::array<std::uint8_t, 10>;

// One exchange with the reader: the 10-byte command block, the direction and length of the
// data phase and the time-out.
struct Exchange {
    CommandBlock block{};
    Direction direction = Direction::kIn;
    std::uint8_t* data = nullptr;
    std::uint32_t length = 0;  // as sent: a length of 1 goes as 2
    unsigned timeoutSeconds = kShortTimeout;

    int Code() const { return block[1]; }
    int Parameter() const { return block[2]; }
};

// Builds the exchange for `code`: "R" or "W", the code, parameter byte 2, the transfer length
// low byte first in bytes 7 and 8. A length of 1 is sent as 2, so `data` must hold 2 bytes then.
Exchange MakeExchange(Direction direction, std::uint8_t code, std::uint8_t parameter, std::uint8_t* data,
                      std::uint32_t length, unsigned timeoutSeconds);

}  // namespace fpreader
