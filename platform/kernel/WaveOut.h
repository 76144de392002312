#pragma once
// The wave-out device: a queue of caller-owned buffers played in order at the opened rate.
// The device hands each buffer back through the callback, on its own thread, with the done
// message, once it has played it (or once a reset returns it unplayed). (The headless
// device, whose clock is virtual, runs the callback on the thread that moves its clock,
// while that thread waits, as if on a thread of its own.)

#include <cstdint>

namespace plat {

// The PCM format record, laid out as 18 little-endian bytes without padding.
#pragma pack(push, 1)
struct PcmFormat {
    uint16_t formatTag = 0;              // PcmFormatTag
    uint16_t channels = 0;               // 1 (mono) or 2
    uint32_t samplesPerSecond = 0;       // e.g. 22050
    uint32_t averageBytesPerSecond = 0;  // samplesPerSecond * blockAlign
    uint16_t blockAlign = 0;             // channels * bitsPerSample / 8
    uint16_t bitsPerSample = 0;          // 8 or 16
    uint16_t extraSize = 0;              // 0: no extra format bytes follow
};
#pragma pack(pop)
static_assert(sizeof(PcmFormat) == 18, "the PCM format record is 18 bytes");

inline constexpr uint16_t PcmFormatTag = 1;

// Header flags (WaveHeader::flags); the device sets and clears them, the caller starts at 0.
inline constexpr uint32_t WaveHeaderDone = 0x1;      // played or returned; set before the callback
inline constexpr uint32_t WaveHeaderPrepared = 0x2;  // between prepare and unprepare
inline constexpr uint32_t WaveHeaderQueued = 0x4;    // between write and its hand-back

// One buffer: the caller owns the record and the sample memory and keeps both alive from
// prepare to unprepare.
struct WaveHeader {
    char* data = nullptr;        // the samples
    uint32_t length = 0;         // bytes to play; a whole number of blocks
    uint32_t bytesRecorded = 0;  // unused for output, kept 0
    uintptr_t user = 0;          // the caller's own value; the device never touches it
    uint32_t flags = 0;          // WaveHeader* flags above
    uint32_t loops = 0;          // unused, kept 0
    WaveHeader* next = nullptr;  // the device's own link while queued
    uintptr_t reserved = 0;      // the device's own
};

// Result codes: 0 for success, the rest non-zero.
inline constexpr uint32_t WaveOk = 0;
inline constexpr uint32_t WaveErrorBadHandle = 1;     // null or closed device
inline constexpr uint32_t WaveErrorNoDevice = 2;      // there is no sound device
inline constexpr uint32_t WaveErrorBadFormat = 3;     // a format the device cannot play
inline constexpr uint32_t WaveErrorStillPlaying = 4;  // header or device still queued
inline constexpr uint32_t WaveErrorUnprepared = 5;    // write of a header not prepared
inline constexpr uint32_t WaveErrorBadParameter = 6;  // null pointer, empty or odd buffer
inline constexpr uint32_t WaveErrorNoMemory = 7;      // the device could not be set up

// Device messages passed to the callback.
inline constexpr uint32_t WaveOutDone = 957;  // header: the buffer just played or returned

class WaveOutDevice;  // the backend's device, opaque to the program
using WaveOutHandle = WaveOutDevice*;

// Runs on the device's own thread; must not block. header is the buffer handed back.
using WaveOutCallback = void (*)(WaveOutHandle device, uint32_t message, void* instance, WaveHeader* header);

// Opens the sound device with format (callback and instance as above); 0 and *device set,
// or a non-zero code and *device null.
uint32_t WaveOutOpen(WaveOutHandle* device, const PcmFormat& format, WaveOutCallback callback,
                     void* instance);
// Marks a header ready for the device. Preparing a prepared header is harmless.
uint32_t WaveOutPrepare(WaveOutHandle device, WaveHeader* header);
// Undoes prepare; WaveErrorStillPlaying while the header is queued.
uint32_t WaveOutUnprepare(WaveOutHandle device, WaveHeader* header);
// Queues a prepared header behind the others; callable from the callback.
uint32_t WaveOutWrite(WaveOutHandle device, WaveHeader* header);
// Stops and returns every queued header with the done message; when it returns no callback
// runs any more (unless new buffers are written).
uint32_t WaveOutReset(WaveOutHandle device);
// Closes the device; WaveErrorStillPlaying while headers are queued.
uint32_t WaveOutClose(WaveOutHandle device);

// The record for 16-bit PCM at rate with channels (1 or 2).
PcmFormat MakePcmFormat(uint32_t rate, uint16_t channels = 1, uint16_t bitsPerSample = 16);
// True if format is PCM the devices play: 1-2 channels, 8 or 16 bits, a consistent block
// alignment and byte rate, 1000 to 192000 samples a second.
bool IsPlayableFormat(const PcmFormat& format);

}  // namespace plat
