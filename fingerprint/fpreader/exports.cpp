// The sixteen exports of the reader library. Each one holds the export lock for its whole run,
// since all commands share the one transfer buffer.
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "bitmapfile.h"
#include "device.h"
#include "fpreader.h"
#include "imagepipeline.h"
#include "status.h"

using namespace fpreader;

namespace {

// Copied with its terminating zero, so FU_GetDLLVer answers 13.
constexpr char kVersionText[] = "fpreader 1.3";
constexpr int kVersionBufferSize = 100;
// Reply lengths of the serial number and firmware version commands, and the bytes copied to the
// caller.
constexpr int kSerialSize = 16;
constexpr int kVersionSize = 20;

// Has the reader take an image; FU_NO_FINGER while no finger lies on the glass.
int TakeImage(Transport* reader)
{
    // Length 0 means no data phase. The long time-out leaves the reader time to wait for a finger.
    return WriteWithStatus(reader, kTakeImage, 0, nullptr, 0, kLongTimeout);
}

// Reads the four blocks of the taken image into `raw`, pairs swapped back.
int ReadRawBlocks(Transport* reader, std::uint8_t* raw)
{
    TransferBuffer& buffer = SharedBuffer();
    // Four blocks of 0x4800 bytes make 73728, FU_RAW_SIZE. The parameter byte selects the block.
    for (int block = 0; block < 4; ++block) {
        const int status = ReadWithStatus(reader, kImageBlock, std::uint8_t(block), buffer.bytes.data(),
                                          kImageBlockSize, kShortTimeout);
        if (status != FU_OK) return status;
        // Each block is copied out before the next read reuses the shared buffer.
        std::memcpy(raw + block * kImageBlockSize, buffer.bytes.data(), kImageBlockSize);
    }
    // Bytes are swapped once all four blocks are in place.
    SwapBytePairs(raw, FU_RAW_SIZE);
    return FU_OK;
}

int SimpleWrite(FU_HANDLE handle, std::uint8_t code)
{
    std::lock_guard lock(ExportLock());
    const auto reader = ReaderFor(handle);
    return WriteWithStatus(reader.get(), code, 0, nullptr, 0, kShortTimeout);
}

}  // namespace

extern "C" int FU_OpenDevice(int /*index*/, FU_HANDLE* handle)
{
    std::lock_guard lock(ExportLock());
    for (const auto& reader : FindReaders()) {
        std::uint8_t word[2] = {0, 0};
        // The reply must equal FU_OK, sent low byte first as 0x00, 0x30. The first reader that
        // answers wins, and the others are released with the vector.
        if (Read(reader.get(), kProbe, 0, word, 2, kShortTimeout) && (word[0] | word[1] << 8) == FU_OK) {
            // A null handle pointer still answers 1 when a reader replies, but that reader is not
            // registered.
            if (handle != nullptr) *handle = RegisterReader(reader);
            return 1;
        }
    }
    return 0;
}

extern "C" int FU_CloseDevice(FU_HANDLE handle)
{
    std::lock_guard lock(ExportLock());
    // Erasing an unknown handle does nothing.
    if (handle != FU_INVALID_HANDLE) UnregisterReader(handle);
    return 1;
}

extern "C" int FU_GetFpImage(FU_HANDLE handle, unsigned char* image)
{
    // A null buffer is rejected before the lock is taken.
    if (image == nullptr) return FU_FAIL;
    std::lock_guard lock(ExportLock());
    const auto reader = ReaderFor(handle);
    int status = TakeImage(reader.get());
    if (status != FU_OK) return status;
    std::vector<std::uint8_t> raw(FU_RAW_SIZE);
    status = ReadRawBlocks(reader.get(), raw.data());
    if (status != FU_OK) return status;
    // The whole 30400 bytes are written first; the header then overwrites the first 128 pixels of
    // the top row.
    ResampleToDelivered(raw.data(), image);

    // The reader block's first 128 bytes become the header; zero when the block cannot be read.
    TransferBuffer& buffer = SharedBuffer();
    std::memset(buffer.bytes.data(), 0, kReaderBlockSize);
    // The block is cleared again after a failed read, because the status read or a short transfer
    // may have left bytes in the buffer.
    if (ReadWithStatus(reader.get(), kReaderBlock, 0, buffer.bytes.data(), kReaderBlockSize, kShortTimeout) != FU_OK)
        std::memset(buffer.bytes.data(), 0, kReaderBlockSize);
    std::memcpy(image, buffer.bytes.data(), kReaderHeaderSize);
    return FU_OK;
}

extern "C" int FU_GetFpImageEx(FU_HANDLE handle, unsigned char* raw)
{
    if (raw == nullptr) return FU_FAIL;
    std::lock_guard lock(ExportLock());
    const auto reader = ReaderFor(handle);
    const int status = TakeImage(reader.get());
    if (status != FU_OK) return status;
    // The raw image is delivered without resampling or header.
    return ReadRawBlocks(reader.get(), raw);
}

extern "C" int FU_GetBinImage(FU_HANDLE handle, unsigned char mode, unsigned char* raw)
{
    if (raw == nullptr) return FU_FAIL;
    std::lock_guard lock(ExportLock());
    const auto reader = ReaderFor(handle);
    int status = TakeImage(reader.get());
    if (status != FU_OK) return status;
    std::uint8_t data[2] = {mode, 0};
    // The mode goes both as the parameter byte and as data. One data byte is sent as two, hence
    // the two-byte array.
    status = WriteWithStatus(reader.get(), kPrepareTwoTone, mode, data, 1, kLongTimeout);
    if (status != FU_OK) return status;
    return ReadRawBlocks(reader.get(), raw);
}

extern "C" int FU_IsFingerOn(FU_HANDLE handle, int* value)
{
    if (value == nullptr) return FU_FAIL;
    std::lock_guard lock(ExportLock());
    const auto reader = ReaderFor(handle);
    TransferBuffer& buffer = SharedBuffer();
    // These bytes are overwritten on a successful read. The export answers FU_OK whatever the
    // read's status.
    buffer.bytes[0] = 255;
    buffer.bytes[1] = 0;
    if (ReadWithStatus(reader.get(), kFingerState, 0, buffer.bytes.data(), 1, kShortTimeout) == FU_OK)
        *value = buffer.bytes[0];
    return FU_OK;
}

extern "C" int FU_MakeBMPFile(const char* path, const unsigned char* image)
{
    if (path == nullptr || image == nullptr) return 0;
    // The 128 header bytes are written as white pixels.
    return WriteGreyBitmap(path, image, FU_IMAGE_WIDTH, FU_IMAGE_HEIGHT, kReaderHeaderSize) ? 1 : 0;
}

extern "C" int FU_MakeBMPFileEx(const char* path, const unsigned char* raw)
{
    if (path == nullptr || raw == nullptr) return 0;
    return WriteGreyBitmap(path, raw, FU_RAW_WIDTH, FU_RAW_HEIGHT, 0) ? 1 : 0;
}

extern "C" int FU_GetDevVer(FU_HANDLE handle, unsigned char* version)
{
    if (version == nullptr) return FU_FAIL;
    std::lock_guard lock(ExportLock());
    const auto reader = ReaderFor(handle);
    TransferBuffer& buffer = SharedBuffer();
    const int status =
        ReadWithStatus(reader.get(), kFirmwareVersion, 0, buffer.bytes.data(), kVersionSize, kShortTimeout);
    // The caller's buffer is written only on success.
    if (status == FU_OK) std::memcpy(version, buffer.bytes.data(), kVersionSize);
    return status;
}

extern "C" int FU_GetDevSN(FU_HANDLE handle, unsigned char* serial)
{
    // A null buffer answers the required size rather than a status.
    if (serial == nullptr) return kSerialSize;
    std::lock_guard lock(ExportLock());
    const auto reader = ReaderFor(handle);
    TransferBuffer& buffer = SharedBuffer();
    const int status = ReadWithStatus(reader.get(), kSerialNumber, 0, buffer.bytes.data(), kSerialSize, kShortTimeout);
    if (status == FU_OK) std::memcpy(serial, buffer.bytes.data(), kSerialSize);
    return status;
}

extern "C" int FU_ClearDevice(FU_HANDLE handle)
{
    return SimpleWrite(handle, kClear);
}

extern "C" int FU_ResetDevice(FU_HANDLE handle)
{
    return SimpleWrite(handle, kReset);
}

extern "C" int FU_SpeakerCtrl(FU_HANDLE handle, unsigned char value)
{
    std::lock_guard lock(ExportLock());
    const auto reader = ReaderFor(handle);
    TransferBuffer& buffer = SharedBuffer();
    buffer.bytes[0] = value;
    buffer.bytes[1] = 0;
    // The value and a zero byte go as two data bytes with parameter 2.
    return WriteWithStatus(reader.get(), kSpeaker, 2, buffer.bytes.data(), 2, kShortTimeout);
}

extern "C" int FU_BurnCode(FU_HANDLE handle, const unsigned char* data, int length)
{
    // The length travels in 16 bits; a single byte goes as two, so it is padded here rather than
    // read past the caller's data.
    if (data == nullptr || length <= 0 || length > 0xFFFF) return FU_FAIL;
    std::lock_guard lock(ExportLock());
    const auto reader = ReaderFor(handle);
    std::vector<std::uint8_t> copy(data, data + length);
    if (copy.size() < 2) copy.resize(2, 0);
    // The parameter carries the length's low byte; for example, 300 bytes send 0x2C.
    const int status = WriteWithStatus(reader.get(), kWriteData, std::uint8_t(length & 0xFF), copy.data(),
                                       std::uint32_t(length), kLongTimeout);
    // The reader needs a second to store the block before the next command.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // The status is returned only after the pause, whether the write succeeded or not.
    return status;
}

extern "C" int FU_GetErrorString(int code, char* text)
{
    if (text == nullptr) return FU_FAIL;
    // No lock is needed, since neither the reader nor the shared buffer is touched.
    const std::string t = StatusText(code, ChineseLocale());
    std::memcpy(text, t.c_str(), t.size() + 1);
    return FU_OK;
}

extern "C" int FU_GetDLLVer(char* buffer)
{
    if (buffer == nullptr) return 0;
    std::memset(buffer, 0, kVersionBufferSize);
    // The 100 bytes were cleared first, so everything after the text is zero.
    std::memcpy(buffer, kVersionText, sizeof(kVersionText));
    return int(sizeof(kVersionText));
}
