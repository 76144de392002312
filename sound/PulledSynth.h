// PulledSynth: a synthesiser that the sound device's own thread renders, a period at a time,
// exactly the frames the device asks for. The user-interface thread keeps its own Synth
// for its bookkeeping (which voice plays which note, when a note ends) and tells this one
// what it did through the event queue; each event is applied at its place in the period,
// so a note sounds one period after it was played, whatever the frame loop was doing.
//
// Threads: Queue().Push on the user-interface thread; Render on the device's thread;
// FramesRendered on any. Render takes no lock, allocates nothing and calls no system
// function.
#pragma once

#include <atomic>
#include <cstdint>

#include "sound/SoundEvents.h"
#include "sound/Synth.h"

namespace tonlark {

class PulledSynth {
public:
    // Sets the synthesiser up for rate, forgets every event and the periods rendered; its
    // polyphony stays as set (it must be the user-interface thread's). Not while a device
    // renders.
    void Setup(int32_t rate);

    SoundEventQueue& Queue() { return queue; }

    // Renders frames samples into samples for the period that begins at periodNs on the
    // monotonic clock. The events stamped before periodNs are applied in order, each at
    // the frame its time has in the window from the previous period's start to this one's
    // (the first period, or one after a long gap, takes a window of its own length); an
    // event stamped before the window starts the period. Events stamped at or after
    // periodNs wait for the next period. True when the period carried sound.
    bool Render(int16_t* samples, int32_t frames, int64_t periodNs);

    // While paused a period holds the last sample played, the voices stand still and the
    // events wait, so that the notes resume where they stopped. The user-interface thread.
    void SetPaused(bool paused) { pausedFlag.store(paused, std::memory_order_release); }

    // True when a voice that sounded at the last call sounds no longer (a note ended on
    // its own, or let go, faded out): the user-interface thread's books then have an end
    // to find. Called after every period, it finds every end but that of a note started
    // and ended within one period. The device's thread, between periods.
    bool TakeVoiceEnded();

    // Frames rendered since Setup. Any thread.
    uint64_t FramesRendered() const { return framesRendered.load(std::memory_order_acquire); }

    // The device's thread, between periods: a note that arrived with the device's own
    // period, to sound in the next Render at frame of frames (counted in the device's
    // frames; the render maps the place onto its own). It takes the voice that a note
    // started now would take, and the returned handle is the one the user-interface
    // thread's synthesiser gives when it starts that voice next; -1 when the period has no
    // room for more.
    int32_t StartInPeriod(int8_t program, int8_t loudness, float frequencyHz, int32_t durationMs,
                          NoteHold hold, uint32_t frame, uint32_t frames);
    // The same for a release of the note handle gave.
    void ReleaseInPeriod(int32_t handle, uint32_t frame, uint32_t frames);

    // The frame within a period of frames frames, from windowStartNs to periodNs, at which
    // an event stamped timeNs is applied.
    static int32_t EventFrame(int64_t timeNs, int64_t windowStartNs, int64_t periodNs, int32_t frames);

    Synth synth;  // the device thread's; read elsewhere only while no device renders

private:
    void Apply(const SoundEvent& event, bool own);

    // The events of the coming period that the device's thread added itself.
    struct PeriodEvent {
        SoundEvent event;
        uint32_t frame = 0;
        uint32_t frames = 1;
    };
    static constexpr int32_t PeriodRoom = 64;
    PeriodEvent periodEvents[PeriodRoom];
    int32_t periodCount = 0;
    Synth chooser;  // the voices as the next start finds them, for its choice
    bool chooserCurrent = false;
    uint16_t startCounts[MaxVoiceCount] = {};  // the user-interface thread's start count of each voice
    bool released[MaxVoiceCount] = {};         // the device let the voice's note go itself
    SoundEventQueue queue;
    int64_t previousNs = 0;
    bool havePrevious = false;
    uint32_t tags[MaxVoiceCount] = {};  // the note each voice plays, by its handle
    int16_t lastSample = 0;
    uint64_t soundingVoices = 0;  // a bit for each voice that sounded at TakeVoiceEnded's last call
    std::atomic<bool> pausedFlag{false};
    std::atomic<uint64_t> framesRendered{0};
};

}  // namespace tonlark
