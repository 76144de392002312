#pragma once
// The base of a backend's wave-out device: what every backend keeps about an open device
// and the hand-back that every backend does the same way. A backend derives its own device
// from it (its queue, its thread) and returns it from Backend::WaveOutOpen.

#include "platform/kernel/WaveOut.h"

namespace plat {

class WaveOutDevice {
public:
    WaveOutDevice(const PcmFormat& format, WaveOutCallback callback, void* instance);
    WaveOutDevice(const WaveOutDevice&) = delete;
    WaveOutDevice& operator=(const WaveOutDevice&) = delete;
    virtual ~WaveOutDevice() = default;

    const PcmFormat& Format() const { return format; }

    // Marks header done and no longer queued, then runs the callback with the done message.
    // Called by the backend on the device's own thread, with none of its locks held.
    void HandBack(WaveHeader& header);

private:
    const PcmFormat format;
    const WaveOutCallback callback;
    void* const instance;  // the program's, passed back untouched
};

// Drops a device from the kernel's list of open handles without closing it, for a backend
// that frees devices the program left open when the backend itself goes away.
void ForgetWaveOutDevice(WaveOutDevice* device);

}  // namespace plat
