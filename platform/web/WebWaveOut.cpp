/*
 * Moves queued 16-bit mono buffers into the ring that the page's audio worklet plays, on a thread
 * of the device's own. Queue links a buffer and wakes Main, which tops the ring up through
 * FillAndHandBack and CopyChunk and returns finished buffers to the program. The mutex guards the
 * queue and quit; handBacks covers the returning of buffers and is taken before the mutex wherever
 * both are held. Open starts the thread, and Close joins it once the queue is empty.
 */
#include "platform/web/WebWaveOut.h"

#include <emscripten/threading.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>

namespace plat {

static_assert(offsetof(WebSoundRing, written) == 0 && offsetof(WebSoundRing, read) == 4 &&
                  offsetof(WebSoundRing, playing) == 8 && offsetof(WebSoundRing, gaps) == 12 &&
                  offsetof(WebSoundRing, open) == 16 && offsetof(WebSoundRing, rate) == 20 &&
                  offsetof(WebSoundRing, frames) == 24 && offsetof(WebSoundRing, target) == 28 &&
                  offsetof(WebSoundRing, samples) == 32,
              "the worklet reads the ring at these offsets");
// CopyChunk masks a count with RingFrames - 1 to find its place. As 2^32 is a multiple of the
// length, the place runs on when a counter wraps: count 4294967295 falls on 8191 and the next, 0,
// on 0.
static_assert((WebSoundRing::RingFrames & (WebSoundRing::RingFrames - 1)) == 0, "a power of two");

namespace {
// The device whose thread this is, if any.
thread_local const WebWaveOut* ownDevice = nullptr;
}  // namespace

WebWaveOut::WebWaveOut(const PcmFormat& format, WaveOutCallback callback, void* instance, WebSoundRing& ring)
    : WaveOutDevice(format, callback, instance), ring(ring) {}

WebWaveOut::~WebWaveOut() {
    {
        std::lock_guard lock(mutex);
        quit = true;
    }
    changed.notify_all();
    if (thread.joinable()) thread.join();
}

bool WebWaveOut::OnOwnThread() const { return ownDevice == this; }

uint32_t WebWaveOut::Open() {
    if (Format().channels != 1 || Format().bitsPerSample != 16) return WaveErrorBadFormat;
    ring.rate.store(Format().samplesPerSecond, std::memory_order_relaxed);
    // Released after the rate, so that a reader that acquires open as 1 also sees this device's
    // rate.
    ring.open.store(1, std::memory_order_release);
    thread = std::thread([this] { Main(); });
    return WaveOk;
}

bool WebWaveOut::CopyChunk(uint32_t frames, WaveHeader*& done) {
    WaveHeader** doneTail = &done;
    uint32_t at = ring.written.load(std::memory_order_relaxed);
    uint32_t copied = 0;
    while (copied < frames && head) {
        // Lengths are in bytes, two to a frame: a chunk of 128 frames from a 300-byte buffer
        // leaves frontOffset at 256, and the next chunk takes the last 22 frames and then 106 from
        // the buffer behind.
        const uint32_t left = (head->length - frontOffset) / 2;
        const uint32_t n = std::min(frames - copied, left);
        const auto* source = reinterpret_cast<const uint8_t*>(head->data) + frontOffset;
        for (uint32_t i = 0; i < n; ++i) {
            int16_t sample;
            std::memcpy(&sample, source + 2 * i, 2);
            ring.samples[(at + i) & (WebSoundRing::RingFrames - 1)] = sample;
        }
        at += n;
        copied += n;
        frontOffset += 2 * n;
        // Less than two bytes hold no sample, so an odd last byte is dropped and a buffer of 0 or
        // 1 bytes is finished without a copy.
        if (head->length - frontOffset < 2) {
            WaveHeader* finished = head;
            head = head->next;
            if (!head) tail = nullptr;
            finished->next = nullptr;
            *doneTail = finished;
            doneTail = &finished->next;
            frontOffset = 0;
        }
    }
    // Released only after the samples are in place, so that a reader that acquires the new count
    // finds them.
    ring.written.store(at, std::memory_order_release);
    return copied > 0;
}

uint32_t WebWaveOut::PlayedFrames(bool playing, uint32_t rate, Pace& pace) const {
    if (playing) {
        pace.on = false;
        return ring.read.load(std::memory_order_acquire);
    }
    if (!pace.on) {
        pace.on = true;
        pace.start = std::chrono::steady_clock::now();
        // The clock starts level with what is written. From a base of 1000 at 22,050 Hz, 1220
        // frames count as played 10 ms later.
        pace.base = ring.written.load(std::memory_order_relaxed);
    }
    const auto elapsed = std::chrono::steady_clock::now() - pace.start;
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
    return pace.base + static_cast<uint32_t>(static_cast<uint64_t>(us) * rate / 1000000);
}

bool WebWaveOut::FillAndHandBack(uint32_t frames, std::unique_lock<std::mutex>& lock,
                                 std::chrono::steady_clock::time_point& lastHandBack) {
    // Hand-backs are taken before the queue (as in a reset), so that a reset either
    // returns a buffer itself or waits for its hand-back here to finish.
    lock.unlock();
    std::lock_guard running(handBacks);
    lock.lock();
    // The mutex was let go above, so a close may have come. A reset may have emptied the queue
    // too; then CopyChunk copies nothing and Main waits again.
    if (quit) return false;
    WaveHeader* done = nullptr;
    CopyChunk(frames, done);
    if (done) lastHandBack = std::chrono::steady_clock::now();
    lock.unlock();
    HandBackAll(done);
    lock.lock();
    return true;
}

// The device's thread: keeps the ring aheadFrames ahead of what the worklet has played
// (of the clock's pace while it does not play), copying from the queue and handing back
// every buffer whose last byte has left, with no lock of ours but handBacks held, so that
// the program's callback may queue buffers again.
void WebWaveOut::Main() {
    ownDevice = this;
    using Clock = std::chrono::steady_clock;
    const uint32_t rate = std::max<uint32_t>(Format().samplesPerSecond, 1);
    Pace pace;
    Clock::time_point lastHandBack{};
    // At 22,050 Hz a chunk lasts 5804 microseconds, so the spacing is 2902.
    const auto spacing = std::chrono::microseconds(int64_t{ChunkFrames} * 1000000 / rate /
                                                   HandBackSpacingDivisor);
    uint32_t aheadFrames = StartAheadFrames;
    uint32_t gapsSeen = ring.gaps.load(std::memory_order_relaxed);
    ring.target.store(aheadFrames, std::memory_order_relaxed);
    std::unique_lock lock(mutex);
    while (!quit) {
        const bool playing = ring.playing.load(std::memory_order_acquire) != 0;
        const uint32_t played = PlayedFrames(playing, rate, pace);
        if (const uint32_t gaps = ring.gaps.load(std::memory_order_relaxed); gaps != gapsSeen) {
            gapsSeen = gaps;
            aheadFrames = std::min(aheadFrames + ChunkFrames, MaxAheadFrames);
            ring.target.store(aheadFrames, std::memory_order_relaxed);
        }
        // Read as signed, the difference stays right over a wrap (written 5, played 4294967290
        // gives 11) and goes negative when the clock has run past the written samples.
        const auto ahead = static_cast<int32_t>(ring.written.load(std::memory_order_relaxed) - played);
        if (ahead < static_cast<int32_t>(aheadFrames)) {
            if (!head) {
                changed.wait_for(lock, std::chrono::milliseconds(5));
                continue;
            }
            const auto sinceHandBack = Clock::now() - lastHandBack;
            if (sinceHandBack < spacing && ahead >= static_cast<int32_t>(ChunkFrames)) {
                changed.wait_for(lock, spacing - sinceHandBack);
                continue;
            }
            // Only the shortfall is copied: 200 frames ahead of a target of 256 gives 56. A
            // negative ahead counts as 0, and the chunk size caps the result.
            const uint32_t frames = std::min<uint32_t>(
                ChunkFrames, aheadFrames - static_cast<uint32_t>(std::max(ahead, 0)));
            if (!FillAndHandBack(frames, lock, lastHandBack)) break;
            continue;
        }
        if (playing) {
            // The worklet wakes us when it has played a quantum; the time-out only lets us
            // see a close or a stop of the worklet.
            lock.unlock();
            // Returns at once if read has already moved from played, so a quantum played since the
            // count was loaded is not slept through.
            emscripten_futex_wait(&ring.read, played, 4.0);
            lock.lock();
        } else {
            changed.wait_for(lock, std::chrono::milliseconds(2));
        }
    }
}

void WebWaveOut::Queue(WaveHeader& header) {
    {
        std::lock_guard lock(mutex);
        QueueAtBack(head, tail, frontOffset, header);
    }
    changed.notify_all();
}

uint32_t WebWaveOut::Reset() {
    // The mutex is recursive, so the program's callback may reset from inside a hand-back on the
    // same thread.
    std::lock_guard running(handBacks);
    WaveHeader* taken = nullptr;
    {
        std::lock_guard lock(mutex);
        taken = TakeAll(head, tail, frontOffset);
    }
    HandBackAll(taken);
    return WaveOk;
}

uint32_t WebWaveOut::Close() {
    {
        std::lock_guard lock(mutex);
        if (head) return WaveErrorStillPlaying;
    }
    if (OnOwnThread()) return WaveErrorBadParameter;  // cannot end its own thread
    {
        std::lock_guard lock(mutex);
        quit = true;
    }
    changed.notify_all();
    if (thread.joinable()) thread.join();
    // Cleared after the join, when this device's thread can no longer write to the ring.
    ring.open.store(0, std::memory_order_release);
    return WaveOk;
}

void WebWaveOut::Abandon() {
    std::lock_guard running(handBacks);
    std::lock_guard lock(mutex);
    head = tail = nullptr;
    frontOffset = 0;
}

}  // namespace plat
