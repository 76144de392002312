#pragma once
// The desktop backend: one SDL2 window showing the 240 x 320 screen scaled up by a whole
// factor, the mouse as the stylus, keyboard keys as the handheld's keys, focus changes as
// activation, the sound card through SDL2's audio callback thread, real time for the clock
// and the waits, and the single-instance lock per user and display. This folder is the only
// code that includes SDL; nothing above the platform layer knows that this backend runs.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/Backend.h"
#include "platform/kernel/FaultPlan.h"
#include "platform/kernel/PulledSound.h"
#include "platform/kernel/SingleInstance.h"
#include "platform/kernel/WavWriter.h"

namespace plat {

class SdlWaveOut;
class SdlPulledSound;
class SdlWakeWatch;
class SampleRing;
struct SdlWindowState;

struct SdlOptions {
    int scale = 0;                     // whole factor, 1..MaxScale; 0: the largest that fits
    bool noAudio = false;              // every open fails as if there were no sound device
    std::string recordPath;            // WAV of everything played; "" records nothing
    std::string logDirectory;          // "" means the per-user state folder
    std::string instanceDirectory;     // "" means InstanceDirectory()
    uint16_t iconId = 0;               // icon resource for the window's icon; 0 for none
    uint16_t audioChunkFrames = 512;   // frames SDL's audio thread asks for at a time
    uint16_t audioPeriodFrames = 128;  // frames of a period of the pulled sound device
    // Folders searched for the help documents, first match wins; empty: DefaultHelpFolders()
    // (HelpLauncher.h).
    std::vector<std::string> helpFolders;
    FaultPlan faults;  // test seams: the sound device vanishing, the latency log
};

inline constexpr int MaxScale = 12;

// The audio chunk for the program's sound blocks of blockFrames frames: the largest power
// of two that is at most a third of a block, 32 to 512 frames. A buffer is handed back
// when a chunk takes its last frame, so the program has at least two thirds of a block's
// time (three chunks of a 221-frame block: 8.7 ms) to make the next block.
uint16_t AudioChunkFrames(int blockFrames);

// True when the machine has a graphics device that draws in hardware (a render node under
// /dev/dri): only then is the window drawn through OpenGL.
bool HardwareDrawing();

// Asks the system to run the calling thread promptly when it wakes: SDL's highest thread
// priority when setPriority (where the system allows it), and a short time slice where the
// kernel has them. Failures are ignored: the thread then runs as before.
void AskForPromptScheduling(bool setPriority);

// The scale used when none is asked for: the largest whole factor whose window height
// (ScreenHeight x factor) fits in 85% of displayHeight pixels, and at least 1.
int DefaultScale(int displayHeight);

class SdlBackend final : public Backend {
public:
    explicit SdlBackend(SdlOptions options = {});
    // Closes the devices still open, finishes the recording, closes the window, quits SDL.
    ~SdlBackend() override;

    // Opens SDL's video and the (hidden) window; false with a message when there is no
    // display. The window appears with the first Present. SIGINT, SIGTERM and SIGHUP become
    // close requests from here on (CloseSignals.h).
    bool Start(std::string& error);

    // The whole scale factor the window was opened with (after fitting it to the display).
    int Scale() const { return openedScale; }
    // The whole scale factor the screen is drawn at now, after any resizing of the window.
    int ShownScale() const;

    // ---- Backend ----
    uint32_t TickCount() override;
    void Sleep(uint32_t ms) override;
    WaitResult WaitForEvent(Event& event, uint32_t timeoutMs) override;
    void WaitForInput(uint32_t maxMs) override;
    bool PollInput(RawInput& input) override;
    void Present(const uint16_t* screen) override;
    // The sound card as a pulled device (PulledSound.h), made at the first call; the
    // backend keeps it. Its recording and latency log are the wave-out devices'.
    PulledSound* PulledDevice();

    uint32_t WaveOutOpen(const PcmFormat& format, WaveOutCallback callback, void* instance,
                         WaveOutDevice*& device) override;
    uint32_t WaveOutWrite(WaveOutDevice& device, WaveHeader& header) override;
    uint32_t WaveOutReset(WaveOutDevice& device) override;
    uint32_t WaveOutClose(WaveOutDevice& device) override;
    bool StartHelpViewer(const std::string& document, std::string& problem) override;
    std::string LogDirectory() override;
    bool OtherInstanceRunning() override;
    bool RaiseOtherInstance() override;

    // False once a write to the recording failed (or it could not be created).
    bool RecordingOk();
    // What went wrong with the recording, as it was reported on standard error; "" if nothing.
    std::string RecordingProblem();
    // Takes the recording's file for the whole run before it starts (its sound comes once the
    // device opens): false with refusal, the message, when it cannot be written there.
    bool ClaimRecording(std::string& refusal);
    // Puts the recording's header right and closes it.
    bool FinishRecording();

    // When the X display goes away (its server killed or shut down) the program cannot go
    // on and ends at once, from inside the call that found the loss, with status 1: it says
    // so on standard error, puts the recording's header right, removes the single-instance
    // socket, and calls finish with what it said, for the program's own files (its MIDI
    // recording, its log; RecordingProblem tells whether the recording was written whole).
    void SetDisplayLostHandler(std::function<void(const std::string& message)> finish);
    // What the loss of the display does before the process ends; public for the handler.
    void EndAfterDisplayLost();
    // A close request the program could not follow within a few seconds (a sound device
    // that blocks in its open, or in its close): on the close signals' own thread, it says
    // so, puts the recording's header right and removes the single-instance socket; the
    // process then ends with status 1 (CloseSignals.h).
    void EndWhenStuck();

private:
    bool TranslateEvent(const void* sdlEvent, RawInput& input);
    // The events of the mouse (the stylus and the wheel) and of the keys, for TranslateEvent,
    // which has emptied input.
    bool TranslatePointer(const void* sdlEvent, RawInput& input);
    bool TranslateKey(const void* sdlEvent, RawInput& input);
    bool MapPoint(int windowX, int windowY, int16_t& x, int16_t& y, bool clamp) const;
    void Redraw();
    void LoseAudio(uint32_t deviceId);
    void CheckTestSeams();
    void WriteLatencyLog();
    // Takes what the pulled device played into the recording. The user-interface thread.
    void DrainPulledRecording();

    // Makes the hidden window, its renderer and the screen's texture, at the opening scale;
    // false with a message.
    bool OpenWindow(bool hardware, std::string& error);
    // The scale the window opens at: the one asked for, lowered to one that fits the
    // display, or the default for the display's height (pixels and points of the window).
    int OpeningScale(int pixelWidth, int pixelHeight, int pointWidth, int pointHeight) const;
    // The largest whole scale whose window fits the display's usable area, at least 1.
    int FittingScale(int pixelWidth, int pixelHeight, int pointWidth, int pointHeight) const;

    const SdlOptions options;
    int openedScale = 1;
    bool started = false;
    bool signalsInstalled = false;
    bool audioTried = false;
    bool audioReady = false;
    std::unique_ptr<SdlWindowState> window;
    bool windowShown = false;
    bool stylusDown = false;
    bool pumpedByWait = false;  // the idle wait gathered the window system's events
    // The watch over the long idle waits (made at the first), the SDL event it ends one
    // with, and the wake requests as they stood when the last wait ended.
    std::unique_ptr<SdlWakeWatch> wakeWatch;
    uint32_t wakeEventType = 0;
    uint64_t wakeRequestsSeen = 0;
    // Input was delivered, or the program waited for the sound output, since the last idle
    // wait: the next one gives way at once, so that a frame follows input without delay and
    // sound output is paced by the output alone.
    std::atomic<bool> skipIdleWait{false};
    // A changed screen waits for the next idle wait to be drawn, so that several changes
    // in a row cost one redraw and the sound of a tap leaves before its picture; while sound
    // plays at most one redraw every MinRedrawIntervalMs.
    bool redrawPending = false;
    std::thread::id uiThread;  // the thread that started the backend
    uint32_t lastRedrawTick = 0;
    uint32_t lastRaiseCheck = 0;  // tick of the last look for a raise request

    std::mutex devicesMutex;
    std::vector<SdlWaveOut*> devices;  // open devices, in order of opening

    std::unique_ptr<SampleRing> pulledRecord;  // what the pulled device played, for the recording
    std::unique_ptr<SdlPulledSound> pulled;

    std::mutex recordingMutex;  // the recording, written on the audio threads
    WavWriter recording;
    bool recordingTried = false;

    std::unique_ptr<SingleInstance> instance;
    std::function<void(const std::string&)> displayLost;

    // The fault plan's seams at work: a log of stylus presses and of the first sound after
    // silence, with wall-clock times, and a simulated loss of the sound device some
    // milliseconds after it opened.
    uint32_t audioOpenedTick = 0;
    std::vector<std::string> latencyLines;
    uint32_t soundStartsLogged = 0;
};

}  // namespace plat
