#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "command.h"
#include "fpreader.h"
#include "transport.h"

namespace fpreader {

// Where FU_OpenDevice looks for readers: every candidate in turn gets the presence probe.
using ReaderFinder = std::function<std::vector<std::shared_ptr<Transport>>()>;

// Replaces the finder (tests); an empty function restores the default: the simulated reader
// when $VMHYGL_FPREADER_SIM or the local setting "FpReaderSim" names its folder, else the
// removable SCSI disks.
void SetReaderFinder(ReaderFinder finder);
std::vector<std::shared_ptr<Transport>> FindReaders();

// The one lock of the library's exports, and the transfer buffer and length word it guards.
std::mutex& ExportLock();
struct TransferBuffer {
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(kImageBlockSize, 0);
    std::uint32_t length = 0;
};
TransferBuffer& SharedBuffer();

// Opened readers by handle.
FU_HANDLE RegisterReader(std::shared_ptr<Transport> reader);
void UnregisterReader(FU_HANDLE handle);
std::shared_ptr<Transport> ReaderFor(FU_HANDLE handle);

// Plain exchanges, no status: true when the reader took the request and moved `length` bytes
// (reads) or accepted it (writes). A null reader refuses everything.
bool Read(Transport* reader, std::uint8_t code, std::uint8_t parameter, std::uint8_t* data, std::uint32_t length,
          unsigned timeoutSeconds);

// A read repeated until the full length arrived or the command's time-out passed; FU_OK, or the
// reader's status after a failed read (command 13), or FU_PACKAGE_ERROR when that fails too.
int ReadWithStatus(Transport* reader, std::uint8_t code, std::uint8_t parameter, std::uint8_t* data,
                   std::uint32_t length, unsigned timeoutSeconds);

// A write sent once; the status comes from command 14 when it was accepted, from command 13 when
// it was refused, FU_PACKAGE_ERROR when the status read fails.
int WriteWithStatus(Transport* reader, std::uint8_t code, std::uint8_t parameter, std::uint8_t* data,
                    std::uint32_t length, unsigned timeoutSeconds);

}  // namespace fpreader
