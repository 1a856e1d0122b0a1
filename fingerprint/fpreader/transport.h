#pragma once

#include <cstdint>

#include "command.h"

namespace fpreader {

// The way command blocks reach a reader: the operating system's SCSI pass-through, or a
// simulated reader.
class Transport {
public:
    virtual ~Transport() = default;

    // Runs one exchange. False when the request was refused (not accepted, failed or timed
    // out); otherwise `transferred` holds the bytes moved in the data phase.
    virtual bool Execute(const Exchange& exchange, std::uint32_t& transferred) = 0;
};

}  // namespace fpreader
