// The sound output stream: two buffers that the device plays in turn, refilled by the
// callback with the waiting block or, when none waits, with the last sample played.
#include "app/stream/Sndout.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

constexpr uint32_t HandOverTimeoutMs = 1000;

}  // namespace

// Frees what a partial open made; the device is closed by the caller when it opened.
void Sndout::ReleaseBuffersAndEvents() {
    for (plat::WaveHeader& h : state.headers) {
        if (h.data) {
            if (h.flags & plat::WaveHeaderPrepared) plat::WaveOutUnprepare(state.device, &h);
            std::free(h.data);
        }
        h = plat::WaveHeader{};
    }
    if (state.dataReady) plat::CloseEvent(state.dataReady);
    if (state.consumed) plat::CloseEvent(state.consumed);
    state.dataReady = nullptr;
    state.consumed = nullptr;
}

void Sndout::ClearState() {
    state.dataReady = nullptr;
    state.consumed = nullptr;
    state.device = nullptr;
    state.headers[0] = plat::WaveHeader{};
    state.headers[1] = plat::WaveHeader{};
    state.current = 0;
    state.heldSample = 0;
    state.block.store(nullptr, std::memory_order_relaxed);
    state.Len.store(0, std::memory_order_relaxed);
    state.capacity.store(0, std::memory_order_relaxed);
    state.nSndoutUnderflow.store(0, std::memory_order_relaxed);
    state.nSndoutWrite.store(0, std::memory_order_relaxed);
    state.opened.store(false);
}

uint32_t Sndout::Open(uint32_t sampleRate, uint32_t blockLen) {
    if (state.opened.load()) return 0;
    const plat::PcmFormat format = plat::MakePcmFormat(sampleRate, 1, 16);
    plat::WaveOutHandle device = nullptr;
    const uint32_t result = plat::WaveOutOpen(&device, format, Callback, this);
    if (result != plat::WaveOk) return result;
    state.device = device;

    state.dataReady = plat::CreateEvent(plat::EventReset::Auto, plat::EventInitial::Clear);
    state.consumed = plat::CreateEvent(plat::EventReset::Auto, plat::EventInitial::Clear);
    state.capacity.store(blockLen, std::memory_order_relaxed);
    state.nSndoutUnderflow.store(0, std::memory_order_relaxed);
    state.nSndoutWrite.store(0, std::memory_order_relaxed);
    state.block.store(nullptr, std::memory_order_relaxed);
    state.Len.store(0, std::memory_order_relaxed);

    // Failures after the device opened are reported as a device that cannot be set up:
    // the stream then stays closed, so the program runs silent instead of half-open.
    bool ok = state.dataReady && state.consumed && blockLen > 0;
    for (plat::WaveHeader& h : state.headers) {
        if (!ok) break;
        h = plat::WaveHeader{};
        h.data = static_cast<char*>(std::calloc(blockLen, sizeof(int16_t)));
        h.length = blockLen * 2;
        ok = h.data && plat::WaveOutPrepare(device, &h) == plat::WaveOk;
    }
    if (!ok) {
        ReleaseBuffersAndEvents();
        plat::WaveOutClose(device);
        ClearState();
        return plat::WaveErrorNoMemory;
    }

    state.current = 0;
    state.opened.store(true);
    const bool queued = plat::WaveOutWrite(device, &state.headers[0]) == plat::WaveOk &&
                        plat::WaveOutWrite(device, &state.headers[1]) == plat::WaveOk;
    if (!queued) {
        Close();
        return plat::WaveErrorNoMemory;
    }
    return 0;
}

void Sndout::Callback(plat::WaveOutHandle device, uint32_t message, void* instance, plat::WaveHeader*) {
    Sndout& stream = *static_cast<Sndout*>(instance);
    SndoutState& s = stream.state;
    // Entered before the open check, so that SndoutClose, which clears opened and then
    // waits for this count to reach 0, never frees a buffer under a running callback.
    s.callbacksRunning.fetch_add(1);
    if (!s.opened.load() || message != plat::WaveOutDone) {
        s.callbacksRunning.fetch_sub(1);
        return;
    }
    if (stream.callbackProbe) stream.callbackProbe(stream);

    plat::WaveHeader& h = s.headers[s.current];
    int16_t* buffer = reinterpret_cast<int16_t*>(h.data);
    if (plat::WaitForEvent(s.dataReady, 0) == plat::WaitResult::Signalled) {
        plat::ResetEvent(s.dataReady);
        const uint32_t len = s.Len.load(std::memory_order_relaxed);
        const int16_t* block = s.block.load(std::memory_order_relaxed);
        h.length = len * 2;
        std::memcpy(buffer, block, len * sizeof(int16_t));
        s.heldSample = buffer[len - 1];
        plat::SetEvent(s.consumed);
        s.nSndoutWrite.fetch_add(1, std::memory_order_relaxed);
    } else {
        const uint32_t n = h.length / 2;
        for (uint32_t i = 0; i < n; ++i) buffer[i] = s.heldSample;
        s.nSndoutUnderflow.fetch_add(1, std::memory_order_relaxed);
    }
    plat::WaveOutWrite(device, &h);
    s.current = (s.current + 1) % 2;
    s.callbacksRunning.fetch_sub(1);
}

uint32_t Sndout::Write(const int16_t* samples, uint32_t count) {
    if (!state.opened.load()) return 0;
    const uint32_t capacity = state.capacity.load(std::memory_order_relaxed);
    if (count == 0) return capacity;  // nothing to hand over
    state.block.store(samples, std::memory_order_relaxed);
    state.Len.store(count < capacity ? count : capacity, std::memory_order_relaxed);
    plat::SetEvent(state.dataReady);
    if (plat::WaitForEvent(state.consumed, HandOverTimeoutMs) != plat::WaitResult::Signalled) {
        waitFails.fetch_add(1, std::memory_order_relaxed);
        // Withdraw the block, so that no late callback copies it while the caller renders
        // the next one into the same memory. If the callback took it already, it is copying
        // right now and never blocks: wait for its signal, so the copy is complete and the
        // next hand-over does not return on this one's signal.
        if (plat::WaitForEvent(state.dataReady, 0) != plat::WaitResult::Signalled)
            plat::WaitForEvent(state.consumed, plat::WaitForever);
    }
    return capacity;
}

void Sndout::Close() {
    if (!state.opened.load()) return;
    state.opened.store(false);
    // A callback that passed its open check before the store above still runs; the buffers
    // stay until it has finished.
    while (state.callbacksRunning.load() != 0) std::this_thread::yield();
    plat::WaveOutReset(state.device);
    ReleaseBuffersAndEvents();
    plat::WaveOutClose(state.device);
    ClearState();
}

void Sndout::Stats(char* text) const {
    if (!state.opened.load()) {
        std::snprintf(text, 200, "Sndout not initialized or already closed");
        return;
    }
    std::snprintf(text, 200, "nSndoutUnderflow = %ld\nnSndoutWrite = %ld\nLen = %ld\nWaitFail = %d",
                  static_cast<long>(state.nSndoutUnderflow.load(std::memory_order_relaxed)),
                  static_cast<long>(state.nSndoutWrite.load(std::memory_order_relaxed)),
                  static_cast<long>(state.Len.load(std::memory_order_relaxed)),
                  static_cast<int>(waitFails.load(std::memory_order_relaxed)));
}

uint32_t Sndout::Capacity() const { return state.capacity.load(std::memory_order_relaxed); }
