#pragma once
// The web backend: the organ in a browser page. The organ runs on a thread of its own (a
// worker), never on the page's main thread. The page's script (site/page.js) draws the
// screen on a canvas, turns pointer, key, wheel, focus and visibility events into raw input,
// plays the sound in an audio worklet (site/worklet.js) from a ring in shared memory that the
// sound device's own thread keeps filled, and carries Web MIDI both ways. The page and this
// backend meet only through the C functions at the end of WebBackend.cpp. This folder is the
// only code that includes emscripten's headers.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/Backend.h"
#include "platform/web/WebPulledSound.h"
#include "platform/web/WebWaveOut.h"

namespace plat {

class WebBackend final : public Backend {
public:
    // Made on the organ's thread, which is then the one whose sound waits pace the frames.
    WebBackend();
    ~WebBackend() override;

    // The process's one web backend, for the page's calls; null when none is alive.
    static WebBackend* Current();

    // ---- called by the page, on the browser's main thread ----
    void Deliver(const RawInput& input);
    // The serial number of the newest screen; it changes with every Present.
    uint32_t FrameSerial();
    // The newest screen as 240 x 320 RGBA bytes (each channel widened as a screenshot
    // does), in a buffer that stays valid and unchanged until the next call.
    const uint8_t* TakeFrame();
    WebSoundRing& SoundRing() { return ring; }
    // The pulled device on the ring, which the organ opens when it is registered
    // (SetPulledSound); else the organ's wave-out device plays through the same ring.
    WebPulledSound& PulledDevice() { return pulledDevice; }

    // ---- Backend ----
    uint32_t TickCount() override;
    void Sleep(uint32_t ms) override;
    WaitResult WaitForEvent(Event& event, uint32_t timeoutMs) override;
    void WaitForInput(uint32_t maxMs) override;
    bool PollInput(RawInput& input) override;
    void Present(const uint16_t* screen) override;
    uint32_t WaveOutOpen(const PcmFormat& format, WaveOutCallback callback, void* instance,
                         WaveOutDevice*& device) override;
    uint32_t WaveOutWrite(WaveOutDevice& device, WaveHeader& header) override;
    uint32_t WaveOutReset(WaveOutDevice& device) override;
    uint32_t WaveOutClose(WaveOutDevice& device) override;
    // Asks the page to open the document ("file:NAME.htm#Anchor") in a new tab.
    bool StartHelpViewer(const std::string& document, std::string& problem) override;
    // No log file: the page's log is its console.
    std::string LogDirectory() override { return {}; }
    // Every page is an organ of its own.
    bool OtherInstanceRunning() override { return false; }
    bool RaiseOtherInstance() override { return false; }

private:
    // The organ waited for its sound output since the last idle wait: the next one gives
    // way at once, so that the next block follows the last without delay (the output
    // alone paces the frames while sound plays).
    std::atomic<bool> skipIdleWait{false};
    uint64_t wakeRequestsSeen = 0;  // the wake requests (UiWake.h) when the last idle wait ended
    std::atomic<std::thread::id> organThread{};

    std::mutex inputMutex;
    std::condition_variable inputArrived;
    std::deque<RawInput> inputs;

    std::mutex screenMutex;
    std::vector<uint16_t> screen;
    uint32_t serial = 0;
    std::vector<uint8_t> rgba;  // the page's copy, written only by TakeFrame

    WebSoundRing ring;
    WebPulledSound pulledDevice{ring};
    std::mutex devicesMutex;
    std::vector<WebWaveOut*> devices;
};

// Sends MIDI bytes to the output the page's user chose, if any. Any thread.
void WebSendMidi(const uint8_t* bytes, size_t length);

// Tells the page that the organ has ended with exitCode.
void WebOrganEnded(int exitCode);

}  // namespace plat
