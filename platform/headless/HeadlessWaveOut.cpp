#include "platform/headless/HeadlessWaveOut.h"

#include <algorithm>

namespace plat {

namespace {
// The devices whose callbacks run on this thread, innermost last (a callback of one device
// may hand back another's buffers, as a reset does); nested hand-backs are few.
thread_local std::vector<const HeadlessWaveOut*> handingBack;
}  // namespace

bool HeadlessWaveOut::OnAnyDeviceThread() { return !handingBack.empty(); }

bool HeadlessWaveOut::OnDeviceThread() const {
    return std::find(handingBack.begin(), handingBack.end(), this) != handingBack.end();
}

HeadlessWaveOut::HeadlessWaveOut(const PcmFormat& format, WaveOutCallback callback, void* instance)
    : WaveOutDevice(format, callback, instance) {}

uint64_t HeadlessWaveOut::FramesToNs(uint64_t frames) const {
    // Rounded up, so that a buffer is never handed back before its last frame has played.
    const uint64_t rate = Format().samplesPerSecond;
    unsigned __int128 ns = static_cast<unsigned __int128>(frames) * 1'000'000'000u + rate - 1;
    return static_cast<uint64_t>(ns / rate);
}

uint32_t HeadlessWaveOut::Frames(const WaveHeader& header) const {
    return header.length / Format().blockAlign;
}

void HeadlessWaveOut::Queue(WaveHeader& header, uint64_t nowNs) {
    if (queue.empty() && !(runGoesOn && nowNs <= lastEndNs)) {
        // A new run after a gap (or the first): it starts now. A buffer queued at the very
        // moment the last one ended continues that run without a gap.
        epochNs = nowNs;
        framesBeforeFront = 0;
    }
    queue.push_back(&header);
}

uint64_t HeadlessWaveOut::FrontEndNs() const {
    return epochNs + FramesToNs(framesBeforeFront + Frames(*queue.front()));
}

WaveHeader& HeadlessWaveOut::PopFront() {
    WaveHeader& header = *queue.front();
    lastEndNs = FrontEndNs();
    runGoesOn = true;
    framesBeforeFront += Frames(header);
    queue.pop_front();
    return header;
}

std::vector<WaveHeader*> HeadlessWaveOut::TakeAll(uint64_t nowNs, uint32_t& playedBytes) {
    playedBytes = 0;
    if (!queue.empty()) {
        const uint64_t startNs = epochNs + FramesToNs(framesBeforeFront);
        if (nowNs > startNs) {
            const uint64_t rate = Format().samplesPerSecond;
            uint64_t frames = static_cast<uint64_t>(static_cast<unsigned __int128>(nowNs - startNs) * rate /
                                                    1'000'000'000u);
            frames = std::min<uint64_t>(frames, Frames(*queue.front()));
            playedBytes = static_cast<uint32_t>(frames * Format().blockAlign);
        }
    }
    std::vector<WaveHeader*> taken(queue.begin(), queue.end());
    queue.clear();
    // The device is idle from now; what comes next starts a new run.
    runGoesOn = false;
    return taken;
}

void HeadlessWaveOut::RunHandBack(std::unique_lock<std::mutex>& lock, WaveHeader& header) {
    // One thread hands back at a time; the thread already inside may go deeper.
    if (!OnDeviceThread()) WaitUntilIdle(lock);
    ++handBacks;
    handBackThread = std::this_thread::get_id();
    handingBack.push_back(this);
    lock.unlock();
    HandBack(header);
    lock.lock();
    handingBack.pop_back();
    if (--handBacks == 0) {
        handBackThread = std::thread::id{};
        idle.notify_all();
    }
}

void HeadlessWaveOut::WaitUntilIdle(std::unique_lock<std::mutex>& lock) {
    idle.wait(lock, [this] { return handBacks == 0 || handBackThread == std::this_thread::get_id(); });
}

}  // namespace plat
