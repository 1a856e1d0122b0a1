#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "transport.h"

namespace fpreader {

// A reader that answers the command set as the firmware does, for tests and for working without
// the device. It keeps the status of the last command for commands 13 and 14, sends the image
// in four byte-swapped blocks, and can be told to misbehave.
class SimulatedReader : public Transport {
public:
    struct Record {
        CommandBlock block{};
        Direction direction = Direction::kIn;
        std::uint32_t length = 0;
        unsigned timeoutSeconds = 0;
        std::vector<std::uint8_t> dataOut;  // what a write command sent
    };

    SimulatedReader();

    // A reader whose finger comes from `folder`: "image.raw" (256 x 288 grey bytes) lies on the
    // glass while the file exists, "header.bin" (up to 256 bytes) is the reader block, and a file
    // "absent" makes the reader not answer. The files are read at every command.
    static std::shared_ptr<SimulatedReader> FromFolder(const std::string& folder);

    void PlaceFinger(std::vector<std::uint8_t> rawImage);
    void LiftFinger();
    void SetReaderBlock(std::vector<std::uint8_t> block);
    void SetFingerState(std::uint8_t state);
    void SetSerialNumber(const std::string& serial);
    void SetVersion(const std::string& version);

    // Faults, each for the next `times` exchanges of command `code`.
    void ShortenNext(int code, int times);  // data phase moves half the length
    void RefuseNext(int code, int times);   // request refused, status becomes FU_COMMAND_ERROR
    void TimeOutNext(int code, int times);  // request times out, status becomes FU_TIME_OUT
    void SetStatusReadsFail(bool fail);     // commands 13 and 14 are refused
    void SetAbsent(bool absent);            // the device does not answer at all
    void SetStatus(int status);             // the status the next status read reports

    std::vector<Record> Log() const;
    void ClearLog();
    std::vector<std::uint8_t> WrittenData() const;  // everything command 15 received

    bool Execute(const Exchange& exchange, std::uint32_t& transferred) override;

private:
    void LoadFolder();
    bool TakeFault(std::map<int, int>& faults, int code);
    std::uint32_t Answer(const Exchange& e);

    mutable std::mutex m_mutex;
    std::string m_folder;
    bool m_absent = false;
    bool m_statusReadsFail = false;
    bool m_fingerPlaced = false;
    std::vector<std::uint8_t> m_raw;          // upright raw image of the finger
    std::vector<std::uint8_t> m_readerBlock;  // 256 bytes
    std::vector<std::uint8_t> m_captured;     // image taken by the last command 6
    std::uint8_t m_fingerState = 1;           // nonzero: no finger on the glass
    std::string m_serial = "SIM0000000000001";
    std::string m_version = "FP-SIM 1.0";
    int m_status = 0x3000;
    std::map<int, int> m_short, m_refuse, m_timeout;
    std::vector<Record> m_log;
    std::vector<std::uint8_t> m_written;
};

}  // namespace fpreader
