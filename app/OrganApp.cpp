// The application object's frame tick, painting and pause state.
#include "app/OrganApp.h"

#include <algorithm>
#include <cstdio>

#include "app/Diagnostics.h"
#include "app/display/BlitBuf.h"
#include "platform/kernel/Clock.h"
#include "platform/ui/Window.h"
#include "app/stream/Sndout.h"

using namespace tonlark;

// Every other member starts from its initialiser: no pixel arrays or buffers yet, not
// ready, not paused.
OrganApp::OrganApp(BlitBuf* display_, ControlAccess* panel_) : display(display_), panel(panel_) {
    keyboard.SetSurface(&background);
    frameTimer.SetClock(plat::GetTickCount);
    soundTimer.SetClock(plat::GetTickCount);
    midi.SetLog(&diagnostics.log);
}

// One pass of the frame loop. While paused it only sleeps. Otherwise, while the synthesiser
// sounds, it renders the next block; it repaints when the picture changed; and if the
// synthesiser still sounds it hands the block over, which waits for the device and so
// paces the loop at one frame per block.
void OrganApp::FrameTick() {
    if (pulled) {
        // The device renders the sound itself: the frame follows it and repaints.
        if (paused) {
            plat::Sleep(20);
            frameTimer.Tick();
        } else {
            elapsedMs += frameTimer.Tick();
            if (repaintPending) {
                repaintPending = false;
                display->Paint();
            }
        }
        FollowPulledSound();
        PublishPressPlan();
        // A note's end on a device that cannot signal it is looked for every 10 ms.
        const bool longWait = !paused && (synth.silent || (pulledDevice && pulledDevice->SignalsUiWakes()));
        frameWaitMs = longWait ? PulledIdleWaitMs : 10;
        plat::SetIdleWait(frameWaitMs);
        return;
    }
    if (paused) {
        plat::Sleep(20);
        frameTimer.Tick();
        lastFrameSent = false;  // the pause is not a frame's time
        return;
    }
    uint32_t soundMs = 0;
    if (!synth.silent) soundMs = soundTimer.Tick();
    elapsedMs += frameTimer.Tick();
    if (!synth.silent) synth.Render(sampleBlock, blockLength);
    if (repaintPending) {
        repaintPending = false;
        display->Paint();
    }
    // The frame-rate figure counts the frames that hand a block over, each with the time
    // since the previous such frame when that one also handed a block over.
    const bool sends = !synth.silent;
    if (sends && lastFrameSent) {
        countedMs += static_cast<int32_t>(soundMs);
        frameCount += 1;
    }
    lastFrameSent = sends;
    if (sends) stream.Write(sampleBlock, static_cast<uint32_t>(blockLength));
    // Silent, the frames wait for input as long as usual: only sound needs them closer.
    plat::SetIdleWait(sends ? playingIdleWaitMs : 10);
}

void OrganApp::PaintIfReady() {
    if (ready) display->Paint();
}

void OrganApp::PaintRectIfReady(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (ready) display->PaintRect(x, y, width, height);
}

void OrganApp::Pause() {
    paused = true;
    if (pulled) pulled->SetPaused(true);
}

void OrganApp::Resume() {
    paused = false;
    if (pulled) pulled->SetPaused(false);
}

int32_t OrganApp::SynthNoteOn(int8_t program, int8_t loudness, int8_t note, int32_t durationMs,
                              float referenceHz, NoteHold hold) {
    // The voice is chosen from (or taken over in) the voices as the device has them now,
    // however long the frame waited.
    FollowBooks();
    if (adoptionActive && adoptingUsed < adopting.count) {
        // The device has started this voice already: the books take it over.
        const int32_t voice = adopting.handles[adoptingUsed++] >> 16;
        const uint16_t count = synth.StartVoice(voice, program, loudness, NoteFrequency(note, referenceHz),
                                                durationMs, hold);
        return (voice << 16) | count;
    }
    const int32_t handle = synth.NoteOn(program, loudness, note, durationMs, referenceHz, hold);
    if (pulled) {
        SoundEvent event;
        event.timeNs = plat::MonotonicNs();
        event.kind = SoundEventKind::StartVoice;
        event.voice = static_cast<int8_t>(handle >> 16);
        event.tag = static_cast<uint32_t>(handle);
        event.program = program;
        event.loudness = loudness;
        event.frequencyHz = NoteFrequency(note, referenceHz);
        event.durationMs = durationMs;
        event.sustain = hold == NoteHold::Sustains;
        pulled->Queue().Push(event);
    }
    return handle;
}

void OrganApp::SynthNoteOff(int32_t voiceIndex) {
    if (pulled && voiceIndex < synth.Polyphony()) {
        SoundEvent event;
        event.timeNs = plat::MonotonicNs();
        if (voiceIndex < 0) {
            event.kind = SoundEventKind::ReleaseAll;
        } else {
            const Voice& voice = synth.voices[voiceIndex];
            event.kind = SoundEventKind::ReleaseVoice;
            event.voice = static_cast<int8_t>(voiceIndex);
            event.tag = static_cast<uint32_t>((voiceIndex << 16) | voice.GetStartCount());
        }
        pulled->Queue().Push(event);
    }
    synth.NoteOff(voiceIndex);
}

void OrganApp::SynthPitchBend(int32_t value) {
    synth.SetPitchBend(value);
    if (pulled) {
        SoundEvent event;
        event.timeNs = plat::MonotonicNs();
        event.kind = SoundEventKind::PitchBend;
        event.bend = synth.PitchBend();
        pulled->Queue().Push(event);
    }
}

void OrganApp::FollowPulledSound() {
    FollowBooks();
    if (!pulledDevice) return;
    for (plat::Dropout dropout; pulledDevice->TakeDropout(dropout);) {
        char line[160];
        std::snprintf(line, sizeof line, "Sound dropout at %.3f s: %.1f ms of sound missing (%s)",
                      static_cast<double>(dropout.atNs - pulledOpenedNs) / 1e9,
                      static_cast<double>(dropout.lengthUs) / 1000.0, pulledDevice->Name());
        diagnostics.log.WriteLine(line);
    }
}

void OrganApp::FollowBooks() {
    if (!pulled) return;
    const uint64_t played = pulled->FramesRendered();
    // Silent, there is nothing to step: the books only catch up.
    if (synth.silent) followedFrames = played;
    while (followedFrames < played) {
        const auto n = static_cast<int32_t>(
            std::min<uint64_t>(played - followedFrames, static_cast<uint64_t>(blockLength)));
        synth.Render(sampleBlock, n);
        followedFrames += static_cast<uint64_t>(n);
    }
}

bool OrganApp::PulledCounts(const char*& name, plat::PulledSoundCounts& counts) const {
    if (!pulled || !pulledDevice) return false;
    name = pulledDevice->Name();
    counts = pulledDevice->Counts();
    return true;
}

int32_t OrganApp::PressMidiNote(int32_t note, int32_t loudness, int32_t velocity) {
    if (note >= 0 && note <= 127) BeginAdoption(static_cast<uint8_t>(note));
    const int32_t id = PressNote(note, loudness, velocity);
    EndAdoption();
    return id;
}

void OrganApp::BeginAdoption(uint8_t note) {
    adoptingUsed = 0;
    adoptionActive = inCycle && pulled && inCycle->TakeAdoption(note, adopting);
}

void OrganApp::PublishPressPlan() {
    if (inCycle)
        inCycle->Publish(keyboard.GetMode() == KeyboardMode::ChordMode, keyboard.GetChordType(),
                         keyboard.GetInversion(), keyboard.GetProgram(), pressHold);
}
