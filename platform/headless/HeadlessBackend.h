#pragma once
// The headless backend: no window and no sound card. The screen stays in memory and can be
// written as PNG; a virtual clock moves only while the program waits (a sleep, an event
// wait, an idle peek), running the virtual sound devices' callbacks at the exact moments
// their buffers end; input comes from a queue that the script runner fills. Nothing here
// sleeps in real time, and the same inputs give the same bytes.

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/kernel/Backend.h"
#include "platform/kernel/SingleInstance.h"
#include "platform/kernel/FaultPlan.h"
#include "platform/kernel/WavWriter.h"

namespace plat {

class HeadlessWaveOut;

enum class AudioDevice : uint8_t { Present, Missing };

struct HeadlessOptions {
    uint32_t startTick = 1000;                 // the tick count when the program starts
    AudioDevice audio = AudioDevice::Present;  // Missing: every open fails (WaveErrorNoDevice)
    std::string recordPath;                    // WAV of everything played; "" records nothing
    std::string logDirectory;                  // "" means the per-user state folder
    // The real cross-process lock of the single-instance search in this folder (each
    // headless run is its own world otherwise).
    std::string instanceDirectory;
    // Test seams: another instance found, screenshots and the recording's disk failing.
    FaultPlan faults;
};

// A rectangle of the screen in pixels.
struct ScreenArea {
    int x = 0;
    int y = 0;
    int width = ScreenWidth;
    int height = ScreenHeight;
};

class HeadlessBackend final : public Backend {
public:
    explicit HeadlessBackend(HeadlessOptions options = {});
    // Stops the devices still open and finishes the recording.
    ~HeadlessBackend() override;

    // ---- Backend ----
    uint32_t TickCount() override;
    void Sleep(uint32_t ms) override;
    WaitResult WaitForEvent(Event& event, uint32_t timeoutMs) override;
    void WaitForInput(uint32_t maxMs) override;
    bool PollInput(RawInput& input) override;
    void Present(const uint16_t* screen) override;
    void PresentRows(const uint16_t* screen, int top, int bottom) override;
    uint32_t WaveOutOpen(const PcmFormat& format, WaveOutCallback callback, void* instance,
                         WaveOutDevice*& device) override;
    uint32_t WaveOutWrite(WaveOutDevice& device, WaveHeader& header) override;
    uint32_t WaveOutReset(WaveOutDevice& device) override;
    uint32_t WaveOutClose(WaveOutDevice& device) override;
    bool StartHelpViewer(const std::string& document, std::string& problem) override;
    std::string LogDirectory() override;
    bool OtherInstanceRunning() override;
    bool RaiseOtherInstance() override;

    // ---- for the script runner and tests ----
    // Makes the next idle wait end no later than tick (ignored if tick is not ahead).
    void WakeAt(uint32_t tick);
    // Queues raw input that becomes visible to PollInput at tick (now when omitted);
    // input at the same tick keeps its order.
    void PushInput(const RawInput& input);
    void PushInput(const RawInput& input, uint32_t tick);
    size_t PendingInputCount();

    // The screen as last presented (black before the first Present).
    std::array<uint16_t, ScreenWidth * ScreenHeight> Screen();
    // Writes the screen, or one area of it, as PNG; false if the area lies off the screen
    // or the file cannot be written.
    bool WriteScreenPng(const std::string& path);
    bool WriteScreenPng(const std::string& path, const ScreenArea& area);
    // Why the last WriteScreenPng that failed could not write its file, e.g. "it is a
    // symbolic link"; "" when it gave no reason (a bad area, the fault plan).
    std::string ScreenshotProblem();

    // The documents the help viewer was started with, in order.
    std::vector<std::string> HelpStarts();
    // False once a write to the recording failed (or it could not be created).
    bool RecordingOk();
    // What went wrong with the recording, as it was reported on standard error; "" if nothing.
    std::string RecordingProblem();
    // Takes the recording's file for the whole run before it starts (its sound comes once the
    // device opens): false with refusal, the message, when it cannot be written there.
    bool ClaimRecording(std::string& refusal);
    // Puts the recording's header right and closes it; later sound is not recorded.
    bool FinishRecording();
    uint32_t RaiseRequestsSent();

private:
    void SetScreenshotProblem(const std::string& why);
    static constexpr uint64_t NoDeadline = ~uint64_t{0};
    uint64_t TickToNs(uint32_t tick) const;
    void SetNow(uint64_t ns);
    bool InputReady() const;
    HeadlessWaveOut* NextDevice() const;
    void Record(const HeadlessWaveOut& device, const WaveHeader& header, uint32_t bytes);
    template <typename Stop>
    bool Drive(std::unique_lock<std::mutex>& lock, uint64_t deadlineNs, Stop stop, bool endAfterHandBack);

    const HeadlessOptions options;
    std::mutex driver;               // one thread moves time at a time
    std::mutex mutex;                // everything below
    std::atomic<uint64_t> nowNs{0};  // virtual time since start; written under mutex
    struct TimedInput {
        RawInput input;
        uint64_t atNs;
    };
    std::deque<TimedInput> inputs;  // by time
    std::multiset<uint64_t> alarms;
    std::vector<HeadlessWaveOut*> devices;  // open devices, in order of opening
    std::array<uint16_t, ScreenWidth * ScreenHeight> screen{};
    std::vector<std::string> helpStarts;
    std::string screenshotProblem;  // WriteScreenPng's last reason
    WavWriter recording;
    bool recordingTried = false;
    uint32_t raisesSent = 0;
    // Idle waits passed over in a row while MIDI waited in the inbox (the UI thread's own).
    static constexpr int MaxMidiSkippedWaits = 16;
    int midiSkippedWaits = 0;
    std::unique_ptr<SingleInstance> instance;
};

}  // namespace plat
