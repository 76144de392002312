#include "platform/web/WebPulledSound.h"

#include <emscripten/threading.h>

#include <algorithm>
#include <chrono>

namespace plat {

uint32_t WebPulledSound::Open(uint32_t rate_, PullRender render_, void* context_, std::string& problem) {
    (void)problem;
    Close();
    rate = std::max<uint32_t>(rate_, 1);
    render = render_;
    context = context_;
    watch.Reset(rate, 4);
    periods.store(0, std::memory_order_relaxed);
    quit.store(false, std::memory_order_relaxed);
    ring.rate.store(rate, std::memory_order_relaxed);
    ring.open.store(1, std::memory_order_release);
    thread = std::thread([this] { Main(); });
    return 0;
}

void WebPulledSound::Close() {
    quit.store(true, std::memory_order_release);
    if (thread.joinable()) thread.join();
    ring.open.store(0, std::memory_order_release);
}

PulledSoundCounts WebPulledSound::Counts() const {
    PulledSoundCounts counts;
    counts.periods = periods.load(std::memory_order_relaxed);
    counts.dropouts = watch.Count();
    counts.lastFrames = PeriodFrames;
    return counts;
}

// The device's thread: keeps the ring ahead of what the worklet has played (of the clock's
// pace while it does not play), rendering a period into it whenever it falls short. Each
// quantum the worklet finds short is a dropout, and the ring's lead grows by a period (up
// to WebWaveOut::MaxAheadFrames) so that the browser's bursts fit.
void WebPulledSound::Main() {
    using Clock = std::chrono::steady_clock;
    bool paced = false;
    Clock::time_point paceStart{};
    uint32_t paceBase = 0;
    uint32_t ahead = WebWaveOut::StartAheadFrames;
    uint32_t gapsSeen = ring.gaps.load(std::memory_order_relaxed);
    ring.target.store(ahead, std::memory_order_relaxed);
    int16_t period[PeriodFrames];
    while (!quit.load(std::memory_order_acquire)) {
        const bool playing = ring.playing.load(std::memory_order_acquire) != 0;
        uint32_t played = 0;
        if (playing) {
            paced = false;
            played = ring.read.load(std::memory_order_acquire);
        } else {
            if (!paced) {
                paced = true;
                paceStart = Clock::now();
                paceBase = ring.written.load(std::memory_order_relaxed);
            }
            const auto us =
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - paceStart).count();
            played = paceBase + static_cast<uint32_t>(static_cast<uint64_t>(us) * rate / 1000000);
        }
        if (const uint32_t gaps = ring.gaps.load(std::memory_order_relaxed); gaps != gapsSeen) {
            watch.Report(MonotonicNs(),
                         static_cast<uint32_t>(uint64_t{gaps - gapsSeen} * PeriodFrames * 1000000 / rate));
            gapsSeen = gaps;
            ahead = std::min(ahead + PeriodFrames, WebWaveOut::MaxAheadFrames);
            ring.target.store(ahead, std::memory_order_relaxed);
        }
        const uint32_t written = ring.written.load(std::memory_order_relaxed);
        if (static_cast<int32_t>(written - played) < static_cast<int32_t>(ahead)) {
            render(context, period, PeriodFrames, MonotonicNs());
            for (uint32_t i = 0; i < PeriodFrames; ++i)
                ring.samples[(written + i) & (WebSoundRing::RingFrames - 1)] = period[i];
            ring.written.store(written + PeriodFrames, std::memory_order_release);
            periods.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        if (playing) {
            // The worklet wakes us when it has played a quantum; the time-out only lets us
            // see a close or a stop of the worklet.
            emscripten_futex_wait(&ring.read, played, 4.0);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
}

}  // namespace plat
