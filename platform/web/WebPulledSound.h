#pragma once
// The page's sound, pulled: the device's own thread renders the organ's sound a worklet
// quantum (128 frames) at a time straight into the ring that the page's audio worklet plays
// (WebWaveOut.h gives the ring), each time the worklet has played one and woken it. The
// notes come to it as events stamped on the organ's thread (PulledSynth), so the sound is
// made where the worklet asks for it and neither the organ's frames nor the page's main
// thread can hold it up. Until the worklet plays, the thread keeps the clock's pace and the
// samples stay in the ring, so that the worklet can start at the first touch's samples.

#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/kernel/PulledSound.h"
#include "platform/web/WebWaveOut.h"

namespace plat {

class WebPulledSound final : public PulledSound {
public:
    explicit WebPulledSound(WebSoundRing& ring) : ring(ring) {}
    ~WebPulledSound() override { Close(); }

    uint32_t Open(uint32_t rate, PullRender render, void* context, std::string& problem) override;
    void Close() override;
    PulledSoundCounts Counts() const override;
    bool TakeDropout(Dropout& dropout) override { return watch.Take(dropout); }
    const char* Name() const override { return "the page's audio worklet"; }

    static constexpr uint32_t PeriodFrames = WebWaveOut::ChunkFrames;

private:
    void Main();

    WebSoundRing& ring;
    uint32_t rate = 22050;
    PullRender render = nullptr;
    void* context = nullptr;
    DropoutWatch watch;
    std::atomic<uint64_t> periods{0};
    std::atomic<bool> quit{false};
    std::thread thread;
};

}  // namespace plat
