/*
 * Checks the program's wave-out calls and passes the valid ones to the current backend, which does
 * the playing. A device enters the shared list when it opens, and every later call first looks its
 * handle up there. A buffer's flags carry its state: prepare, then write, then the device's
 * hand-back, after which it may be written again or unprepared.
 */
#include "platform/kernel/WaveOut.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/kernel/Backend.h"
#include "platform/kernel/WaveOutDevice.h"

namespace plat {

namespace {

// The devices opened and not yet closed, so that a stale or foreign handle is refused
// instead of followed.
std::mutex liveMutex;
std::vector<WaveOutDevice*> liveDevices;

// Compares the pointer by value and never follows it, so a handle to a freed device can be tested.
// The backend test also covers the callers, which use CurrentBackend() without checking it again.
bool IsLive(WaveOutHandle device) {
    if (!device || !CurrentBackend()) return false;
    std::lock_guard lock(liveMutex);
    return std::find(liveDevices.begin(), liveDevices.end(), device) != liveDevices.end();
}

}  // namespace

// A device that is not in the list leaves it unchanged. The device itself is not freed here.
void ForgetWaveOutDevice(WaveOutDevice* device) {
    std::lock_guard lock(liveMutex);
    liveDevices.erase(std::remove(liveDevices.begin(), liveDevices.end(), device), liveDevices.end());
}

WaveOutDevice::WaveOutDevice(const PcmFormat& format, WaveOutCallback callback, void* instance)
    : format(format), callback(callback), instance(instance) {}

void WaveOutDevice::HandBack(WaveHeader& header) {
    header.next = nullptr;
    // The flags change before the callback runs, because WaveOutWrite and WaveOutUnprepare refuse
    // a header still marked queued and the callback may call either.
    header.flags = (header.flags & ~WaveHeaderQueued) | WaveHeaderDone;
    if (callback) callback(this, WaveOutDone, instance, &header);
}

PcmFormat MakePcmFormat(uint32_t rate, uint16_t channels, uint16_t bitsPerSample) {
    PcmFormat format;
    format.formatTag = PcmFormatTag;
    format.channels = channels;
    format.samplesPerSecond = rate;
    // For 22050 Hz, mono, 16 bits this gives 1 * 16 / 8 = 2 bytes a block, and 44100 bytes a
    // second below.
    format.blockAlign = static_cast<uint16_t>(channels * bitsPerSample / 8);
    format.averageBytesPerSecond = rate * format.blockAlign;
    format.bitsPerSample = bitsPerSample;
    format.extraSize = 0;
    return format;
}

bool IsPlayableFormat(const PcmFormat& format) {
    if (format.formatTag != PcmFormatTag) return false;
    if (format.channels < 1 || format.channels > 2) return false;
    if (format.bitsPerSample != 8 && format.bitsPerSample != 16) return false;
    if (format.samplesPerSecond < 1000 || format.samplesPerSecond > 192000) return false;
    if (format.blockAlign != format.channels * format.bitsPerSample / 8) return false;
    // The limits above keep this product small: at most 192000 * 4 = 768000.
    return format.averageBytesPerSecond == format.samplesPerSecond * format.blockAlign;
}

uint32_t WaveOutOpen(WaveOutHandle* device, const PcmFormat& format, WaveOutCallback callback,
                     void* instance) {
    if (!device) return WaveErrorBadParameter;
    *device = nullptr;
    Backend* backend = CurrentBackend();
    if (!backend) return WaveErrorNoDevice;
    if (!IsPlayableFormat(format)) return WaveErrorBadFormat;
    WaveOutDevice* opened = nullptr;
    uint32_t result = backend->WaveOutOpen(format, callback, instance, opened);
    if (result != WaveOk) return result;
    if (!opened) return WaveErrorNoDevice;
    {
        std::lock_guard lock(liveMutex);
        liveDevices.push_back(opened);
    }
    *device = opened;
    return WaveOk;
}

uint32_t WaveOutPrepare(WaveOutHandle device, WaveHeader* header) {
    if (!IsLive(device)) return WaveErrorBadHandle;
    // Only whole blocks pass: with 16-bit stereo (4 bytes a block) a length of 4096 is taken and
    // 4098 refused.
    if (!header || !header->data || header->length == 0 ||
        header->length % device->Format().blockAlign != 0) {
        return WaveErrorBadParameter;
    }
    header->flags |= WaveHeaderPrepared;
    return WaveOk;
}

uint32_t WaveOutUnprepare(WaveOutHandle device, WaveHeader* header) {
    if (!IsLive(device)) return WaveErrorBadHandle;
    if (!header) return WaveErrorBadParameter;
    if (header->flags & WaveHeaderQueued) return WaveErrorStillPlaying;
    header->flags &= ~WaveHeaderPrepared;
    return WaveOk;
}

uint32_t WaveOutWrite(WaveOutHandle device, WaveHeader* header) {
    if (!IsLive(device)) return WaveErrorBadHandle;
    if (!header) return WaveErrorBadParameter;
    if (!(header->flags & WaveHeaderPrepared)) return WaveErrorUnprepared;
    if (header->flags & WaveHeaderQueued) return WaveErrorStillPlaying;
    // The callback may shorten a buffer before queueing it again; it must stay playable.
    if (!header->data || header->length == 0 || header->length % device->Format().blockAlign != 0) {
        return WaveErrorBadParameter;
    }
    header->next = nullptr;
    // Marked queued before the backend gets the header, since the device's thread may hand it back
    // before the call below returns; setting the flag afterwards would leave a finished buffer
    // looking queued.
    header->flags = (header->flags & ~WaveHeaderDone) | WaveHeaderQueued;
    uint32_t result = CurrentBackend()->WaveOutWrite(*device, *header);
    // A refused header goes back to prepared, so it can be written again or unprepared.
    if (result != WaveOk) header->flags &= ~WaveHeaderQueued;
    return result;
}

uint32_t WaveOutReset(WaveOutHandle device) {
    if (!IsLive(device)) return WaveErrorBadHandle;
    return CurrentBackend()->WaveOutReset(*device);
}

uint32_t WaveOutClose(WaveOutHandle device) {
    if (!IsLive(device)) return WaveErrorBadHandle;
    uint32_t result = CurrentBackend()->WaveOutClose(*device);
    // A refused close leaves the device listed and alive, so the caller can reset it and close the
    // same handle again.
    if (result != WaveOk) return result;
    {
        std::lock_guard lock(liveMutex);
        liveDevices.erase(std::find(liveDevices.begin(), liveDevices.end(), device));
    }
    delete device;
    return WaveOk;
}

}  // namespace plat
