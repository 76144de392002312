#include "platform/headless/HeadlessWaveOut.h"

#include <algorithm>

namespace plat {

namespace {
thread_local bool isDeviceThread = false;
}

bool HeadlessWaveOut::OnAnyDeviceThread() { return isDeviceThread; }

HeadlessWaveOut::HeadlessWaveOut(const PcmFormat& format, WaveOutCallback callback,
                                 void* instance, std::mutex& mutex)
    : WaveOutDevice(format, callback, instance), mutex(mutex) {
    std::lock_guard lock(mutex);
    thread = std::thread([this] { ThreadMain(); });
    threadId = thread.get_id();
}

HeadlessWaveOut::~HeadlessWaveOut() {
    if (thread.joinable()) {
        std::unique_lock lock(mutex);
        StopThread(lock);
    }
}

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
            uint64_t frames = static_cast<uint64_t>(
                static_cast<unsigned __int128>(nowNs - startNs) * rate / 1'000'000'000u);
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
    if (OnDeviceThread()) {
        lock.unlock();
        HandBack(header);
        lock.lock();
        return;
    }
    // One job at a time: a second caller waits for the slot.
    finished.wait(lock, [this] { return job == nullptr; });
    job = &header;
    const uint64_t ticket = ++jobsStarted;
    wake.notify_all();
    finished.wait(lock, [this, ticket] { return jobsFinished >= ticket; });
}

void HeadlessWaveOut::StopThread(std::unique_lock<std::mutex>& lock) {
    finished.wait(lock, [this] { return job == nullptr; });
    quit = true;
    wake.notify_all();
    lock.unlock();
    if (thread.joinable()) thread.join();
    lock.lock();
}

void HeadlessWaveOut::ThreadMain() {
    isDeviceThread = true;
    std::unique_lock lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return job != nullptr || quit; });
        if (!job) return;
        WaveHeader* header = job;
        lock.unlock();
        HandBack(*header);
        lock.lock();
        job = nullptr;
        ++jobsFinished;
        finished.notify_all();
    }
}

}  // namespace plat
