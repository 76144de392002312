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

    // Hands back each header of a chain linked through WaveHeader::next, front first; the
    // same rules as HandBack.
    void HandBackAll(WaveHeader* chain) {
        while (chain) {
            WaveHeader* next = chain->next;
            HandBack(*chain);
            chain = next;
        }
    }

private:
    const PcmFormat format;
    const WaveOutCallback callback;
    void* const instance;  // the program's, passed back untouched
};

// A backend's queue of headers is head and tail, linked through WaveHeader::next, with
// frontOffset the bytes of head already used; the backend guards them with its own lock.

// Links header at the back of the queue; a header that becomes the front starts from its
// first byte.
inline void QueueAtBack(WaveHeader*& head, WaveHeader*& tail, uint32_t& frontOffset, WaveHeader& header) {
    header.next = nullptr;
    if (tail) {
        tail->next = &header;
    } else {
        head = &header;
        frontOffset = 0;
    }
    tail = &header;
}

// Empties the queue and returns what it held, still linked, for HandBackAll.
inline WaveHeader* TakeAll(WaveHeader*& head, WaveHeader*& tail, uint32_t& frontOffset) {
    WaveHeader* taken = head;
    head = tail = nullptr;
    frontOffset = 0;
    return taken;
}

// Drops a device from the kernel's list of open handles without closing it, for a backend
// that frees devices the program left open when the backend itself goes away.
void ForgetWaveOutDevice(WaveOutDevice* device);

}  // namespace plat
