#pragma once

#include <memory>
#include <string>
#include <vector>

#include "transport.h"

namespace fpreader {

// A removable SCSI disk driven with SG_IO requests carrying the reader's command blocks.
class SgIoTransport : public Transport {
public:
    // Opens the device node read-write; null when it cannot be opened.
    static std::unique_ptr<SgIoTransport> Open(const std::string& devicePath);
    ~SgIoTransport() override;

    bool Execute(const Exchange& exchange, std::uint32_t& transferred) override;

private:
    explicit SgIoTransport(int fd) : m_fd(fd) {}
    int m_fd = -1;
};

// Device nodes of the removable disks (/sys/block/*/removable is 1), in name order.
std::vector<std::string> RemovableDisks();

}  // namespace fpreader
