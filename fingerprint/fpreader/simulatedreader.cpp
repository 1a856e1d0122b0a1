/*
 * Stands in for a fingerprint reader behind the Transport interface, so tests can drive the
 * command set without hardware. Each Execute takes the mutex, reloads state from the folder when
 * one was given, logs the exchange, applies any queued fault and only then lets Answer carry out
 * the command. The setters change the same mutex-guarded state between exchanges. Every command
 * Answer handles, except the two status reads, stores its outcome in m_status for a later status
 * read to report. A take-image command must come first, because the image-block and two-tone
 * commands work only on the image it captures.
 */
#include "simulatedreader.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "fpreader.h"

namespace fpreader {

namespace {

// Reads the whole file as raw bytes; it fails only when the file cannot be opened, so an empty
// file answers true with an empty vector.
bool ReadFile(const std::string& path, std::vector<std::uint8_t>& out)
{
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

bool FileExists(const std::string& path)
{
    // Existence is tested by opening for reading, so a file that exists but cannot be read counts
    // as missing.
    return std::ifstream(path).good();
}

// Stores the low 16 bits little-endian; for example 0x3000 becomes p[0] = 0x00, p[1] = 0x30.
void PutWord(std::uint8_t* p, int value)
{
    p[0] = std::uint8_t(value & 0xFF);
    p[1] = std::uint8_t((value >> 8) & 0xFF);
}

}  // namespace

// Starts with a zero-filled block, so the reader-block command always has kReaderBlockSize bytes
// to give.
SimulatedReader::SimulatedReader() : m_readerBlock(kReaderBlockSize, 0) {}

std::shared_ptr<SimulatedReader> SimulatedReader::FromFolder(const std::string& folder)
{
    auto r = std::make_shared<SimulatedReader>();
    // Only the folder is stored here; its files are read by LoadFolder at every Execute.
    r->m_folder = folder;
    return r;
}

void SimulatedReader::PlaceFinger(std::vector<std::uint8_t> rawImage)
{
    std::lock_guard lock(m_mutex);
    // Pads with 255 or cuts the image to FU_RAW_SIZE, so a capture always has the full size the
    // image-block check requires.
    rawImage.resize(FU_RAW_SIZE, 255);
    m_raw = std::move(rawImage);
    m_fingerPlaced = true;
    // Finger state 0 means a finger is on the glass.
    m_fingerState = 0;
}

void SimulatedReader::LiftFinger()
{
    std::lock_guard lock(m_mutex);
    m_fingerPlaced = false;
    m_fingerState = 1;
}

void SimulatedReader::SetReaderBlock(std::vector<std::uint8_t> block)
{
    std::lock_guard lock(m_mutex);
    block.resize(kReaderBlockSize, 0);
    m_readerBlock = std::move(block);
}

void SimulatedReader::SetFingerState(std::uint8_t state)
{
    std::lock_guard lock(m_mutex);
    m_fingerState = state;
}

void SimulatedReader::SetSerialNumber(const std::string& serial)
{
    std::lock_guard lock(m_mutex);
    m_serial = serial;
}

void SimulatedReader::SetVersion(const std::string& version)
{
    std::lock_guard lock(m_mutex);
    m_version = version;
}

void SimulatedReader::ShortenNext(int code, int times)
{
    std::lock_guard lock(m_mutex);
    // Replaces any earlier count for this code rather than adding to it; a count of zero or less
    // turns the fault off.
    m_short[code] = times;
}

void SimulatedReader::RefuseNext(int code, int times)
{
    std::lock_guard lock(m_mutex);
    m_refuse[code] = times;
}

void SimulatedReader::TimeOutNext(int code, int times)
{
    std::lock_guard lock(m_mutex);
    m_timeout[code] = times;
}

void SimulatedReader::SetStatusReadsFail(bool fail)
{
    std::lock_guard lock(m_mutex);
    m_statusReadsFail = fail;
}

void SimulatedReader::SetAbsent(bool absent)
{
    std::lock_guard lock(m_mutex);
    m_absent = absent;
}

void SimulatedReader::SetStatus(int status)
{
    std::lock_guard lock(m_mutex);
    m_status = status;
}

std::vector<SimulatedReader::Record> SimulatedReader::Log() const
{
    std::lock_guard lock(m_mutex);
    return m_log;
}

void SimulatedReader::ClearLog()
{
    std::lock_guard lock(m_mutex);
    m_log.clear();
}

std::vector<std::uint8_t> SimulatedReader::WrittenData() const
{
    std::lock_guard lock(m_mutex);
    return m_written;
}

void SimulatedReader::LoadFolder()
{
    // With a folder set, each command overwrites the absent flag, the finger and the finger state
    // from the files, so the matching setters hold only until the next exchange.
    if (m_folder.empty()) return;
    m_absent = FileExists(m_folder + "/absent");
    std::vector<std::uint8_t> raw;
    // Without image.raw the finger is lifted but the previous m_raw stays; without header.bin the
    // previous reader block stays.
    m_fingerPlaced = ReadFile(m_folder + "/image.raw", raw);
    if (m_fingerPlaced) {
        raw.resize(FU_RAW_SIZE, 255);
        m_raw = std::move(raw);
    }
    std::vector<std::uint8_t> block;
    if (ReadFile(m_folder + "/header.bin", block)) {
        block.resize(kReaderBlockSize, 0);
        m_readerBlock = std::move(block);
    }
    m_fingerState = m_fingerPlaced ? 0 : 1;
}

bool SimulatedReader::TakeFault(std::map<int, int>& faults, int code)
{
    auto it = faults.find(code);
    // Consumes one count per matching exchange: after RefuseNext(6, 2) the first two exchanges of
    // code 6 fail and the third goes through.
    if (it == faults.end() || it->second <= 0) return false;
    --it->second;
    return true;
}

bool SimulatedReader::Execute(const Exchange& e, std::uint32_t& transferred)
{
    std::lock_guard lock(m_mutex);
    // Zeroed first so every failed exchange reports no bytes moved.
    transferred = 0;
    LoadFolder();
    Record r;
    r.block = e.block;
    r.direction = e.direction;
    r.length = e.length;
    r.timeoutSeconds = e.timeoutSeconds;
    if (e.direction == Direction::kOut && e.data != nullptr) r.dataOut.assign(e.data, e.data + e.length);
    // Logged before any fault check, so refused, timed-out and unanswered exchanges appear in the
    // log too.
    m_log.push_back(std::move(r));

    if (m_absent) return false;
    const int code = e.Code();
    const bool statusRead = code == kStatusAfterRead || code == kStatusAfterWrite;
    if (statusRead && m_statusReadsFail) return false;
    // Refusal is checked before timeout, so with both counts set for one code the refusals are
    // used up first.
    if (TakeFault(m_refuse, code)) {
        m_status = FU_COMMAND_ERROR;
        return false;
    }
    if (TakeFault(m_timeout, code)) {
        m_status = FU_TIME_OUT;
        return false;
    }
    std::uint32_t moved = Answer(e);
    // Halving happens after Answer has run, so the command's effects take place in full and only
    // the count shrinks: 20 becomes 10, and 1 becomes 0.
    if (TakeFault(m_short, code)) moved /= 2;
    transferred = moved;
    return true;
}

// Carries out one accepted command; answers the bytes moved.
std::uint32_t SimulatedReader::Answer(const Exchange& e)
{
    const bool in = e.direction == Direction::kIn;
    // Copies at most e.length bytes; with no buffer nothing is copied and 0 is answered, though
    // the status is already set.
    auto give = [&](const std::uint8_t* from, std::uint32_t n) {
        if (e.data == nullptr) return 0u;
        n = std::min(n, e.length);
        std::memcpy(e.data, from, n);
        return n;
    };
    switch (e.Code()) {
        case kProbe: {
            // A probe that is not a read of at least two bytes falls through to the command-error
            // status.
            if (!in || e.length < 2) break;
            std::uint8_t word[2];
            PutWord(word, FU_OK);
            m_status = FU_OK;
            return give(word, 2);
        }
        case kClear:
        case kReset:
            m_status = FU_OK;
            return 0;
        case kSerialNumber: {
            std::uint8_t sn[16] = {};
            // The serial is cut to 16 bytes and zero-filled after; a 16-byte serial carries no
            // terminating zero.
            std::memcpy(sn, m_serial.data(), std::min<std::size_t>(16, m_serial.size()));
            m_status = FU_OK;
            return give(sn, 16);
        }
        case kFirmwareVersion: {
            std::uint8_t v[20] = {};
            std::memcpy(v, m_version.data(), std::min<std::size_t>(20, m_version.size()));
            m_status = FU_OK;
            return give(v, 20);
        }
        case kTakeImage:
            if (m_fingerPlaced) {
                // A copy, so a later two-tone pass changes the captured image and never m_raw.
                m_captured = m_raw;
                m_status = FU_OK;
            } else {
                m_status = FU_NO_FINGER;
            }
            return 0;
        case kReaderBlock:
            m_status = FU_OK;
            return give(m_readerBlock.data(), kReaderBlockSize);
        case kImageBlock: {
            const int block = e.Parameter();
            // Refused until a full-size image has been captured; block 2, for example, covers
            // bytes from 2 * kImageBlockSize up to 3 * kImageBlockSize.
            if (block > 3 || m_captured.size() != std::size_t(FU_RAW_SIZE)) {
                m_status = FU_NO_DATA;
                return 0;
            }
            // The firmware sends every pair of bytes swapped.
            std::vector<std::uint8_t> part(m_captured.begin() + block * kImageBlockSize,
                                           m_captured.begin() + (block + 1) * kImageBlockSize);
            // Swaps within each pair, so bytes a b c d go out as b a d c.
            for (std::size_t i = 0; i + 1 < part.size(); i += 2) std::swap(part[i], part[i + 1]);
            m_status = FU_OK;
            return give(part.data(), kImageBlockSize);
        }
        case kPrepareTwoTone:
            if (m_captured.size() == std::size_t(FU_RAW_SIZE)) {
                // Mode 0 splits at mid-grey; any other mode is the threshold itself.
                const int threshold = e.Parameter() == 0 ? 128 : e.Parameter();
                // Rewrites the captured image in place, so later image-block reads return the
                // two-tone image; with threshold 128, a value of 127 becomes 0 and 128 becomes
                // 255.
                for (std::uint8_t& v : m_captured) v = v < threshold ? 0 : 255;
                m_status = FU_OK;
            } else {
                m_status = FU_NO_DATA;
            }
            return e.length;
        case kFingerState: {
            const std::uint8_t state[2] = {m_fingerState, 0};
            m_status = FU_OK;
            return give(state, 2);
        }
        case kStatusAfterRead:
        case kStatusAfterWrite: {
            std::uint8_t word[2];
            // Status reads leave m_status untouched, so repeated reads report the same value.
            PutWord(word, m_status);
            return give(word, 2);
        }
        case kWriteData:
            // Accumulates across commands; nothing in this class empties it.
            if (e.data != nullptr) m_written.insert(m_written.end(), e.data, e.data + e.length);
            m_status = FU_OK;
            return e.length;
        case kSpeaker:
            m_status = FU_OK;
            return e.length;
        default:
            break;
    }
    // Unknown codes share this status with a probe that is not a read of at least two bytes.
    m_status = FU_COMMAND_ERROR;
    return 0;
}

}  // namespace fpreader
