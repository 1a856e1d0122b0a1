/*
 * Keeps the registry of opened readers by handle, the reader finder, and the shared transfer
 * buffer. It also turns Exchanges into transport calls with status handling. The registry and
 * finder sit behind their own mutex. The transfer buffer has no lock of its own, so callers hold
 * ExportLock around every Read, ReadWithStatus or WriteWithStatus. Each of these builds its block
 * with MakeExchange and calls Transport::Execute. Failed status exchanges then read command 13 or
 * 14 into the shared buffer.
 */
#include "device.h"

#include <chrono>
#include <cstdlib>
#include <map>

#include "common/localsettings.h"
#include "sgiotransport.h"
#include "simulatedreader.h"

namespace fpreader {

namespace {

std::mutex g_registryMutex;
std::map<std::uintptr_t, std::shared_ptr<Transport>> g_readers;
std::uintptr_t g_nextHandle = 1;
ReaderFinder g_finder;

std::string SimulationFolder()
{
    const char* env = std::getenv("VMHYGL_FPREADER_SIM");
    // A non-empty environment value wins over the local setting; an empty one falls through to the
    // setting.
    if (env != nullptr && *env != '\0') return env;
    return common::ReadLocal(QStringLiteral("FpReaderSim")).toStdString();
}

std::vector<std::shared_ptr<Transport>> DefaultReaders()
{
    std::vector<std::shared_ptr<Transport>> readers;
    const std::string folder = SimulationFolder();
    // A simulation folder replaces the real disks entirely.
    if (!folder.empty()) {
        readers.push_back(SimulatedReader::FromFolder(folder));
        return readers;
    }
    for (const std::string& disk : RemovableDisks())
        if (auto t = SgIoTransport::Open(disk)) readers.push_back(std::move(t));
    return readers;
}

int StatusWord(const std::uint8_t* p)
{
    // Two bytes, low byte first.
    return p[0] | p[1] << 8;
}

// One status read (command 13 or 14) into the transfer buffer.
int ReadStatus(Transport* reader, std::uint8_t code)
{
    TransferBuffer& buffer = SharedBuffer();
    buffer.bytes[0] = buffer.bytes[1] = 0;
    // The status word lands in the first two bytes of the shared buffer, overwriting whatever a
    // failed read left there.
    if (!Read(reader, code, 0, buffer.bytes.data(), 2, kShortTimeout)) return FU_PACKAGE_ERROR;
    return StatusWord(buffer.bytes.data());
}

}  // namespace

void SetReaderFinder(ReaderFinder finder)
{
    std::lock_guard lock(g_registryMutex);
    g_finder = std::move(finder);
}

std::vector<std::shared_ptr<Transport>> FindReaders()
{
    // The finder is copied under the lock and called outside it. A finder that calls
    // SetReaderFinder would otherwise deadlock on the non-recursive mutex.
    ReaderFinder finder;
    {
        std::lock_guard lock(g_registryMutex);
        finder = g_finder;
    }
    return finder ? finder() : DefaultReaders();
}

std::mutex& ExportLock()
{
    static std::mutex lock;
    return lock;
}

TransferBuffer& SharedBuffer()
{
    static TransferBuffer buffer;
    return buffer;
}

FU_HANDLE RegisterReader(std::shared_ptr<Transport> reader)
{
    std::lock_guard lock(g_registryMutex);
    // Handles count up from 1 and are never reused, so a null handle never matches a reader.
    const std::uintptr_t id = g_nextHandle++;
    g_readers[id] = std::move(reader);
    // The handle is the counter value cast to a pointer, not an address.
    return reinterpret_cast<FU_HANDLE>(id);
}

void UnregisterReader(FU_HANDLE handle)
{
    std::lock_guard lock(g_registryMutex);
    g_readers.erase(reinterpret_cast<std::uintptr_t>(handle));
}

std::shared_ptr<Transport> ReaderFor(FU_HANDLE handle)
{
    std::lock_guard lock(g_registryMutex);
    auto it = g_readers.find(reinterpret_cast<std::uintptr_t>(handle));
    // Unknown or closed handles give null, which every exchange below treats as a refusal.
    return it == g_readers.end() ? nullptr : it->second;
}

bool Read(Transport* reader, std::uint8_t code, std::uint8_t parameter, std::uint8_t* data, std::uint32_t length,
          unsigned timeoutSeconds)
{
    if (reader == nullptr) return false;
    const Exchange e = MakeExchange(Direction::kIn, code, parameter, data, length, timeoutSeconds);
    std::uint32_t moved = 0;
    // Reset before the call, so a refused request leaves the recorded length at 0.
    SharedBuffer().length = 0;
    if (!reader->Execute(e, moved)) return false;
    SharedBuffer().length = moved;
    // Receiving more bytes than asked also counts as success.
    return moved >= length;
}

int ReadWithStatus(Transport* reader, std::uint8_t code, std::uint8_t parameter, std::uint8_t* data,
                   std::uint32_t length, unsigned timeoutSeconds)
{
    bool ok = false;
    if (reader != nullptr) {
        const auto start = std::chrono::steady_clock::now();
        const auto limit = std::chrono::seconds(timeoutSeconds);
        const Exchange e = MakeExchange(Direction::kIn, code, parameter, data, length, timeoutSeconds);
        for (;;) {
            std::uint32_t moved = 0;
            // Only an accepted but short transfer is retried.
            if (!reader->Execute(e, moved)) break;  // refused: no point asking again
            SharedBuffer().length = moved;
            if (moved >= length) {
                ok = true;
                break;
            }
            // The limit is measured from the first attempt, and each Execute carries its own
            // time-out, so the total wait can exceed the limit. A limit of 0 allows exactly one
            // attempt.
            if (std::chrono::steady_clock::now() - start >= limit) break;
        }
    }
    if (ok) return FU_OK;
    // With a null reader, the status read is refused too, so the result is FU_PACKAGE_ERROR.
    return ReadStatus(reader, kStatusAfterRead);
}

int WriteWithStatus(Transport* reader, std::uint8_t code, std::uint8_t parameter, std::uint8_t* data,
                    std::uint32_t length, unsigned timeoutSeconds)
{
    bool accepted = false;
    if (reader != nullptr) {
        const Exchange e = MakeExchange(Direction::kOut, code, parameter, data, length, timeoutSeconds);
        std::uint32_t moved = 0;
        accepted = reader->Execute(e, moved);
    }
    // The byte count moved by the write is ignored; only acceptance picks which status command is
    // read.
    return ReadStatus(reader, accepted ? kStatusAfterWrite : kStatusAfterRead);
}

}  // namespace fpreader
