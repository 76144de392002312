// Sndout: the sound output stream. Streams the synthesiser's 16-bit mono blocks to the
// platform's wave-out device through two buffers that stay queued at all times. The frame
// loop hands over one block per frame with Write, which returns once the device's callback
// has copied it; when no block is waiting the callback refills the played buffer with the
// last sample, so the device never runs dry. The organ object owns the one stream.
//
// Threads: Open, Write, Stats, Capacity and Close run on the user-interface thread;
// Callback runs on the device's own thread (headless: as the device's, on the thread that
// moves the virtual clock, while it waits). Two auto-reset events order the hand-over of a
// block; nothing is locked.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/kernel/Event.h"
#include "platform/kernel/WaveOut.h"

// The stream's one state record. All members are zero while the stream is closed.
struct SndoutState {
    plat::EventHandle dataReady;             // auto-reset: a block is waiting (set by SndoutWrite)
    plat::EventHandle consumed;              // auto-reset: the callback has copied the waiting block
    plat::WaveOutHandle device;              // the open device
    plat::WaveHeader headers[2];             // one per buffer; the buffers belong to the stream
    uint32_t current;                        // buffer the device hands back next; callback only
    int16_t heldSample;                      // last sample copied; callback only
    std::atomic<const int16_t*> block;       // the caller's waiting block, not owned
    std::atomic<uint32_t> Len;               // samples in the waiting block
    std::atomic<uint32_t> capacity;          // buffer and block capacity in samples
    std::atomic<uint32_t> nSndoutUnderflow;  // buffers queued again without new data
    std::atomic<uint32_t> nSndoutWrite;      // blocks copied into a buffer
    std::atomic<bool> opened;                // written by the UI thread, read by the callback
    std::atomic<uint32_t> callbacksRunning;  // callbacks past their entry; close waits for 0
};

class Sndout {
public:
    Sndout() = default;
    Sndout(const Sndout&) = delete;
    Sndout& operator=(const Sndout&) = delete;
    ~Sndout() { Close(); }

    // Opens the device for 16-bit mono PCM at sampleRate with two buffers of blockLen
    // samples and queues both (silent). Returns 0, or the device's non-zero error code.
    uint32_t Open(uint32_t sampleRate, uint32_t blockLen);

    // Hands count samples to the callback and waits (at most 1000 ms) until they are
    // copied; the samples must stay unchanged until the call returns. A count above the
    // capacity is cut to it. Returns the capacity, or 0 when the stream is not open.
    uint32_t Write(const int16_t* samples, uint32_t count);

    // Stops the device and releases buffers and events, after any callback already running
    // has finished. Does nothing when the stream is not open.
    void Close();

    // Writes the statistics text into text, which holds at least 200 characters.
    void Stats(char* text) const;

    uint32_t Capacity() const;

    // The device callback (instance: the stream): refills the buffer the device has just
    // played and queues it again. Never blocks.
    static void Callback(plat::WaveOutHandle device, uint32_t message, void* instance,
                         plat::WaveHeader* header);

    // The stream's state, for the statistics and the tests.
    const SndoutState& State() const { return state; }
    // Hand-overs whose wait for the callback timed out. Never reset.
    uint32_t WaitFails() const { return waitFails.load(std::memory_order_relaxed); }

    // Test seam: called inside every callback of an open stream, after its entry check and
    // before it touches a buffer. Null in the program.
    void (*callbackProbe)(const Sndout& stream) = nullptr;

private:
    void ReleaseBuffersAndEvents();
    void ClearState();

    SndoutState state{};
    std::atomic<uint32_t> waitFails{0};
};
