// Start-up and shutdown of the application object: the buffers, the display, the sound
// output, the synthesiser, the surfaces, the keyboard and the chord panel, in that order.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/Diagnostics.h"
#include "app/OrganApp.h"
#include "app/display/BlitBuf.h"
#include "keyboard/Keyboard.h"
#include "platform/kernel/UiWake.h"
#include "app/stream/Sndout.h"
#include "sound/WaveTables.h"

using namespace tonlark;

namespace {
constexpr int32_t SampleRate = 22050;

bool RenderPeriod(void* context, int16_t* samples, uint32_t frames, int64_t periodNs) {
    auto& synth = *static_cast<PulledSynth*>(context);
    const bool sound = synth.Render(samples, static_cast<int32_t>(frames), periodNs);
    // A note that ended here ends in the books too, and its MIDI note goes out.
    if (synth.TakeVoiceEnded()) plat::RequestUiWake();
    return sound;
}
}  // namespace

bool OrganApp::OpenPulledSound(uint32_t& code) {
    plat::PulledSound* device = plat::CurrentPulledSound();
    if (!device) return false;
    // The device renders from its first period on: the tables must be there.
    BuildWaveTables();
    deviceSynth.synth.SetPolyphony(synth.Polyphony());
    deviceSynth.Setup(SampleRate);
    followedFrames = 0;
    PublishPressPlan();
    std::string problem;
    code = device->Open(SampleRate, RenderPeriod, &deviceSynth, problem);
    if (code != 0) {
        std::fprintf(stderr, "tonlark-eo: %s\n", problem.c_str());
        diagnostics.log.WriteLine(problem.c_str());
        return true;
    }
    pulled = &deviceSynth;
    pulledDevice = device;
    pulledOpenedNs = plat::MonotonicNs();
    return true;
}

StartupResult OrganApp::Startup(int32_t width, int32_t height, const plat::FaultPlan& faults) {
    // One frame's block: the handheld's 100 ms unless the program asked for another length.
    blockLength = startupBlockLength > 0 ? startupBlockLength : HandheldBlockSamples;
    // While sound plays a frame waits for input at most half a block, so that with two
    // blocks queued the next one is always made in time (FrameTick); blocks of 20 ms and
    // more keep the usual 10 ms.
    playingIdleWaitMs = std::min<uint32_t>(static_cast<uint32_t>(blockLength * 1000 / SampleRate / 2), 10);
    if (!AllocateBuffers(width, height, faults)) {
        diagnostics.ShowError("Cannot allocate enough memory.\n\nPlease quit some program and try again",
                              static_cast<int32_t>(StartupResult::OutOfMemory));
        return StartupResult::OutOfMemory;
    }
    // The keyboard draws without clipping: a drawing area smaller than it needs is refused
    // as a display that cannot be made.
    const bool fits = width >= KeyboardMinSurfaceWidth && height >= KeyboardMinSurfaceHeight;
    display->failCreate = faults.failDisplay;
    const int32_t code = fits ? display->Create(width, height)
                              : static_cast<int32_t>(StartupResult::NoDisplay);
    if (code != 0) {
        diagnostics.ShowError("Graphics: \n\nCannot allocate graphic resource.", code);
        display->Destroy();
        // The pixel arrays are not in use yet; they go with the sample block, so nothing
        // outlives a failed start-up.
        FreeBuffers();
        return StartupResult::NoDisplay;
    }
    InitComponents(width, height);
    ready = true;
    PaintIfReady();
    return StartupResult::Ready;
}

bool OrganApp::AllocateBuffers(int32_t width, int32_t height, const plat::FaultPlan& faults) {
    const size_t pixels = static_cast<size_t>(width > 0 ? width : 0) *
                          static_cast<size_t>(height > 0 ? height : 0);
    if (!faults.failAllocation) {
        const size_t samples = static_cast<size_t>(blockLength > 0 ? blockLength : HandheldBlockSamples);
        sampleBlock = static_cast<int16_t*>(std::calloc(samples, sizeof(int16_t)));
        backgroundPixels = static_cast<uint16_t*>(std::calloc(pixels ? pixels : 1, 2));
        overlayPixels = static_cast<uint16_t*>(std::calloc(pixels ? pixels : 1, 2));
    }
    if (sampleBlock && backgroundPixels && overlayPixels) return true;
    FreeBuffers();
    return false;
}

void OrganApp::InitComponents(int32_t width, int32_t height) {
    uint32_t result = 0;
    if (!OpenPulledSound(result)) result = stream.Open(SampleRate, static_cast<uint32_t>(blockLength));
    audioAvailable = (result == 0);
    // Silence asked for is no error: the log says it, no box interrupts the start.
    if (result != 0 && silenceAsked)
        diagnostics.log.WriteLine("Audio output off (--no-audio): the organ runs silent");
    else if (result != 0)
        diagnostics.ShowError("Audio output not available.\n\nTone Generation Feature disabled.",
                              static_cast<int32_t>(result));
    BuildWaveTables();
    synth.Setup(SampleRate);
    background.Init(width, height, backgroundPixels);
    overlay.Init(width, height, overlayPixels);
    display->SetSurfaces(&background, &overlay);
    background.fadeStep = 40;
    background.color = 0xFFFF;
    background.FillBox(0, 0, width, height);
    keyboard.Init();
    FillChordPanel();
    keyboard.SetProgram(0);
    repaintPending = true;
    frameTimer.Tick();
    soundTimer.Tick();
    elapsedMs = 0;
    countedMs = 0;
    frameCount = 0;
}

void OrganApp::Shutdown() {
    ready = false;
    if (pulledDevice) {
        pulledDevice->Close();
        pulledDevice = nullptr;
        pulled = nullptr;
    } else if (audioAvailable) {
        stream.Close();
    }
    display->Destroy();
    FreeBuffers();
}

void OrganApp::FreeBuffers() {
    std::free(sampleBlock);
    std::free(backgroundPixels);
    std::free(overlayPixels);
    sampleBlock = nullptr;
    backgroundPixels = nullptr;
    overlayPixels = nullptr;
}
