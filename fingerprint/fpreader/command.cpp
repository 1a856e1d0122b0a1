/*
 * Builds the command block and transfer description for one exchange with the reader.
 */
#include "command.h"

namespace fpreader {

Exchange MakeExchange(Direction direction, std::uint8_t code, std::uint8_t parameter, std::uint8_t* data,
                      std::uint32_t length, unsigned timeoutSeconds)
{
    Exchange e;
    if (length == 1) length = 2;
    // Bytes 3 to 6 and 9 stay zero from the block's value-initialisation.
    e.block[0] = direction == Direction::kIn ? 'R' : 'W';
    e.block[1] = code;
    e.block[2] = parameter;
    e.block[7] = std::uint8_t(length & 0xFF);
    e.block[8] = std::uint8_t((length >> 8) & 0xFF);
    e.direction = direction;
    e.data = data;
    e.length = length;
    e.timeoutSeconds = timeoutSeconds;
    return e;
}

}  // namespace fpreader
