#pragma once

// Fingerprint reader library: finds the USB reader among the removable disks, takes finger
// images, writes them as bitmap files and turns status codes into texts. One caller at a time
// uses a reader; the library serialises its exports on one lock.

#ifdef __cplusplus
extern "C" {
#endif

// An opened reader; FU_INVALID_HANDLE is never a reader.
typedef void* FU_HANDLE;
#define FU_INVALID_HANDLE ((FU_HANDLE)(~(unsigned long)0))

// Status codes.
#define FU_OK 0x3000
#define FU_FAIL 0x30E0
#define FU_PACKAGE_ERROR 0x30E1
#define FU_NO_CONTROL 0x30E2
#define FU_NO_FINGER 0x30E3
#define FU_FINGER_FULL 0x30E4
#define FU_PARAMETER_ERROR 0x30E5
#define FU_TIME_OUT 0x30E6
#define FU_COMMAND_ERROR 0x30E7
#define FU_NO_USER 0x30E8
#define FU_NO_DATA 0x30E9

// Image sizes.
#define FU_IMAGE_WIDTH 152
#define FU_IMAGE_HEIGHT 200
#define FU_IMAGE_SIZE 30400
#define FU_RAW_WIDTH 256
#define FU_RAW_HEIGHT 288
#define FU_RAW_SIZE 73728

// 1 and the handle when a reader answered the presence probe, 0 otherwise. `index` is unused.
int FU_OpenDevice(int index, FU_HANDLE* handle);
// Closes a reader; always 1.
int FU_CloseDevice(FU_HANDLE handle);
// Takes an image into `image` (FU_IMAGE_SIZE bytes, the first 128 the reader header).
// FU_OK, FU_NO_FINGER while no finger lies on the glass, another reader status, or FU_FAIL for a
// null buffer.
int FU_GetFpImage(FU_HANDLE handle, unsigned char* image);
// As FU_GetFpImage, delivering the raw image (FU_RAW_SIZE bytes) unchanged.
int FU_GetFpImageEx(FU_HANDLE handle, unsigned char* raw);
// Takes an image, has the reader make it two-tone with `mode`, and reads it (FU_RAW_SIZE bytes).
int FU_GetBinImage(FU_HANDLE handle, unsigned char mode, unsigned char* raw);
// Reads the finger state byte into *value (left untouched when the read fails); FU_OK, or
// FU_FAIL for a null pointer.
int FU_IsFingerOn(FU_HANDLE handle, int* value);
// Writes a delivered image as a 152 x 200 8-bit bitmap file (header bytes shown white); 1 or 0.
int FU_MakeBMPFile(const char* path, const unsigned char* image);
// Writes a raw image as a 256 x 288 8-bit bitmap file; 1 or 0.
int FU_MakeBMPFileEx(const char* path, const unsigned char* raw);
// Firmware version (20 bytes) and serial number (16 bytes); status. FU_GetDevSN answers 16 for a
// null buffer.
int FU_GetDevVer(FU_HANDLE handle, unsigned char* version);
int FU_GetDevSN(FU_HANDLE handle, unsigned char* serial);
int FU_ClearDevice(FU_HANDLE handle);
int FU_ResetDevice(FU_HANDLE handle);
int FU_SpeakerCtrl(FU_HANDLE handle, unsigned char value);
// Writes `length` bytes (1..65535) to the reader's firmware store; status.
int FU_BurnCode(FU_HANDLE handle, const unsigned char* data, int length);
// The status text in UTF-8 (Chinese under a zh_CN locale, else English) into `text` (at least 64
// bytes); FU_OK, or FU_FAIL for a null buffer.
int FU_GetErrorString(int code, char* text);
// Clears 100 bytes of `buffer`, writes the library's version text and answers its length with
// the terminating zero (0 for a null buffer).
int FU_GetDLLVer(char* buffer);

#ifdef __cplusplus
}
#endif
