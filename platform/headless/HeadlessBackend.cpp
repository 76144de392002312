#include "platform/headless/HeadlessBackend.h"

#include "platform/kernel/MidiInbox.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "gfx/PngWriter.h"
#include "platform/headless/HeadlessWaveOut.h"
#include "platform/kernel/HelpLauncher.h"
#include "platform/kernel/OutputFile.h"
#include "platform/kernel/System.h"

using namespace tonlark;

namespace plat {

namespace {
constexpr uint64_t NsPerMs = 1'000'000;
}

HeadlessBackend::HeadlessBackend(HeadlessOptions options) : options(std::move(options)) {
    recording.SetTestLimits(this->options.faults.recordSpace, this->options.faults.wavLimit);
    if (!this->options.instanceDirectory.empty()) {
        instance = std::make_unique<SingleInstance>(this->options.instanceDirectory, "tonlark-eo");
    }
}

HeadlessBackend::~HeadlessBackend() {
    std::unique_lock lock(mutex);
    while (!devices.empty()) {
        HeadlessWaveOut* device = devices.back();
        devices.pop_back();
        device->WaitUntilIdle(lock);
        ForgetWaveOutDevice(device);
        delete device;
    }
    recording.Close();
    lock.unlock();
    if (CurrentBackend() == this) SetBackend(nullptr);
}

// ---- the virtual clock --------------------------------------------------------------

uint32_t HeadlessBackend::TickCount() {
    const uint64_t now = nowNs.load(std::memory_order_acquire);
    return options.startTick + static_cast<uint32_t>(now / NsPerMs);
}

uint64_t HeadlessBackend::TickToNs(uint32_t tick) const {
    const uint64_t now = nowNs.load(std::memory_order_relaxed);
    const uint32_t nowTick = options.startTick + static_cast<uint32_t>(now / NsPerMs);
    const auto ahead = static_cast<int32_t>(tick - nowTick);
    if (ahead <= 0) return now;
    return (now / NsPerMs + static_cast<uint64_t>(ahead)) * NsPerMs;
}

void HeadlessBackend::SetNow(uint64_t ns) {
    if (ns > nowNs.load(std::memory_order_relaxed)) nowNs.store(ns, std::memory_order_release);
}

HeadlessWaveOut* HeadlessBackend::NextDevice() const {
    HeadlessWaveOut* next = nullptr;
    for (HeadlessWaveOut* device : devices) {
        if (device->IsPlaying() && (!next || device->FrontEndNs() < next->FrontEndNs())) {
            next = device;
        }
    }
    return next;
}

// Moves virtual time towards deadlineNs. Every buffer that ends on the way is handed back
// at its own moment, in time order (the device opened first when two end together). Stops
// as soon as stop() holds, which is asked at the start and after each hand-back, or after
// the first hand-back when endAfterHandBack. Returns stop()'s last answer; with NoDeadline
// and nothing left to play it gives up rather than jump to the end of time.
template <typename Stop>
bool HeadlessBackend::Drive(std::unique_lock<std::mutex>& lock, uint64_t deadlineNs, Stop stop,
                            bool endAfterHandBack) {
    for (;;) {
        if (stop()) return true;
        HeadlessWaveOut* device = NextDevice();
        if (device && device->FrontEndNs() <= deadlineNs) {
            SetNow(device->FrontEndNs());
            WaveHeader& header = device->PopFront();
            Record(*device, header, header.length);
            device->RunHandBack(lock, header);
            if (endAfterHandBack) return stop();
            continue;
        }
        if (deadlineNs == NoDeadline) return false;
        SetNow(deadlineNs);
        return stop();
    }
}

void HeadlessBackend::Sleep(uint32_t ms) {
    if (HeadlessWaveOut::OnAnyDeviceThread()) return;  // a device's callback never moves time
    std::lock_guard driving(driver);
    std::unique_lock lock(mutex);
    Drive(
        lock, nowNs.load(std::memory_order_relaxed) + ms * NsPerMs, [] { return false; }, false);
}

WaitResult HeadlessBackend::WaitForEvent(Event& event, uint32_t timeoutMs) {
    if (HeadlessWaveOut::OnAnyDeviceThread()) {
        return event.TryTake() ? WaitResult::Signalled : WaitResult::TimedOut;
    }
    std::lock_guard driving(driver);
    std::unique_lock lock(mutex);
    const uint64_t deadline = timeoutMs == WaitForever
                                  ? NoDeadline
                                  : nowNs.load(std::memory_order_relaxed) + timeoutMs * NsPerMs;
    if (Drive(
            lock, deadline, [&event] { return event.TryTake(); }, false)) {
        return WaitResult::Signalled;
    }
    // A wait without end that nothing in virtual time can end would hang for ever.
    return deadline == NoDeadline ? WaitResult::Failed : WaitResult::TimedOut;
}

// ---- input and screen ---------------------------------------------------------------

bool HeadlessBackend::InputReady() const {
    return !inputs.empty() && inputs.front().atNs <= nowNs.load(std::memory_order_relaxed);
}

void HeadlessBackend::WaitForInput(uint32_t maxMs) {
    if (HeadlessWaveOut::OnAnyDeviceThread()) return;
    // MIDI waiting for the main loop is played there before any time passes. A box's own
    // loop leaves it waiting: after a few looks time moves on as it would without it.
    if (MidiInboxPending() == 0) {
        midiSkippedWaits = 0;
    } else if (midiSkippedWaits < MaxMidiSkippedWaits) {
        ++midiSkippedWaits;
        return;
    }
    std::lock_guard driving(driver);
    std::unique_lock lock(mutex);
    const uint64_t now = nowNs.load(std::memory_order_relaxed);
    alarms.erase(alarms.begin(), alarms.upper_bound(now));
    uint64_t deadline = now + maxMs * NsPerMs;
    if (!alarms.empty()) deadline = std::min(deadline, *alarms.begin());
    if (!inputs.empty()) deadline = std::min(deadline, std::max(now, inputs.front().atNs));
    Drive(
        lock, deadline, [this] { return InputReady(); }, true);
    alarms.erase(alarms.begin(), alarms.upper_bound(nowNs.load(std::memory_order_relaxed)));
}

bool HeadlessBackend::PollInput(RawInput& input) {
    std::lock_guard lock(mutex);
    if (InputReady()) {
        input = inputs.front().input;
        inputs.pop_front();
        return true;
    }
    if (instance && instance->TakeRaiseRequest()) {
        input = RawInput{};
        input.kind = RawInputKind::RaiseRequest;
        return true;
    }
    return false;
}

void HeadlessBackend::WakeAt(uint32_t tick) {
    std::lock_guard lock(mutex);
    const uint64_t at = TickToNs(tick);
    if (at > nowNs.load(std::memory_order_relaxed)) alarms.insert(at);
}

void HeadlessBackend::PushInput(const RawInput& input) { PushInput(input, TickCount()); }

void HeadlessBackend::PushInput(const RawInput& input, uint32_t tick) {
    std::lock_guard lock(mutex);
    const uint64_t at = TickToNs(tick);
    auto later = [](uint64_t t, const TimedInput& queued) { return t < queued.atNs; };
    inputs.insert(std::upper_bound(inputs.begin(), inputs.end(), at, later), TimedInput{input, at});
}

size_t HeadlessBackend::PendingInputCount() {
    std::lock_guard lock(mutex);
    return inputs.size();
}

void HeadlessBackend::Present(const uint16_t* pixels) { PresentRows(pixels, 0, ScreenHeight); }

// Only the rows that changed: the rest of the copy is as the last hand-over left it.
void HeadlessBackend::PresentRows(const uint16_t* pixels, int top, int bottom) {
    top = std::clamp(top, 0, ScreenHeight);
    bottom = std::clamp(bottom, top, ScreenHeight);
    std::lock_guard lock(mutex);
    std::copy(pixels + top * ScreenWidth, pixels + bottom * ScreenWidth, screen.begin() + top * ScreenWidth);
}

std::array<uint16_t, ScreenWidth * ScreenHeight> HeadlessBackend::Screen() {
    std::lock_guard lock(mutex);
    return screen;
}

bool HeadlessBackend::WriteScreenPng(const std::string& path) { return WriteScreenPng(path, ScreenArea{}); }

bool HeadlessBackend::WriteScreenPng(const std::string& path, const ScreenArea& area) {
    SetScreenshotProblem("");
    if (area.x < 0 || area.y < 0 || area.width <= 0 || area.height <= 0 ||
        area.x + area.width > ScreenWidth || area.y + area.height > ScreenHeight) {
        return false;
    }
    if (options.faults.failScreenshots) return false;
    // Never through a link, and never beside another writer of the same file.
    OutputRules rules;
    rules.followLink = false;
    std::string why;
    const int fd = OpenOutputFile(CurrentFolder, path, rules, why);
    if (fd < 0) {
        SetScreenshotProblem(why);
        return false;
    }
    std::FILE* file = fdopen(fd, "wb");
    if (!file) {
        SetScreenshotProblem(std::strerror(errno));
        close(fd);
        return false;
    }
    auto shown = Screen();
    errno = 0;
    const bool written = WritePng(file, shown.data() + area.y * ScreenWidth + area.x, area.width, area.height,
                                  ScreenWidth);
    const int writeError = errno;
    // A partly written file is removed, while it is still the one opened here.
    struct stat opened {
    }, named{};
    const bool ours = !IsNullDevice(fd) && fstat(fd, &opened) == 0 && lstat(path.c_str(), &named) == 0 &&
                      opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
    const bool closed = std::fclose(file) == 0;
    if (written && closed) return true;
    const int error = !written ? writeError : errno;
    if (error != 0) SetScreenshotProblem(std::strerror(error));
    if (ours) unlink(path.c_str());
    return false;
}

void HeadlessBackend::SetScreenshotProblem(const std::string& why) {
    std::lock_guard lock(mutex);
    screenshotProblem = why;
}

std::string HeadlessBackend::ScreenshotProblem() {
    std::lock_guard lock(mutex);
    return screenshotProblem;
}

// ---- the virtual sound device -------------------------------------------------------

uint32_t HeadlessBackend::WaveOutOpen(const PcmFormat& format, WaveOutCallback callback, void* instanceData,
                                      WaveOutDevice*& device) {
    if (options.audio == AudioDevice::Missing) return WaveErrorNoDevice;
    auto* opened = new HeadlessWaveOut(format, callback, instanceData);
    std::lock_guard lock(mutex);
    // The recording takes the format of the first device and what every device of that
    // format plays; it is created at that first open, so a run without sound writes no file.
    if (!recordingTried && !options.recordPath.empty()) {
        recordingTried = true;
        recording.Open(options.recordPath, format);
    }
    devices.push_back(opened);
    device = opened;
    return WaveOk;
}

void HeadlessBackend::Record(const HeadlessWaveOut& device, const WaveHeader& header, uint32_t bytes) {
    if (bytes == 0 || !recording.Takes(device.Format())) return;
    recording.Append(header.data, bytes);  // a failure stays with the writer (RecordingOk)
}

uint32_t HeadlessBackend::WaveOutWrite(WaveOutDevice& device, WaveHeader& header) {
    std::lock_guard lock(mutex);
    static_cast<HeadlessWaveOut&>(device).Queue(header, nowNs.load(std::memory_order_relaxed));
    return WaveOk;
}

uint32_t HeadlessBackend::WaveOutReset(WaveOutDevice& base) {
    auto& device = static_cast<HeadlessWaveOut&>(base);
    std::unique_lock lock(mutex);
    uint32_t playedBytes = 0;
    std::vector<WaveHeader*> returned = device.TakeAll(nowNs.load(std::memory_order_relaxed), playedBytes);
    if (!returned.empty()) Record(device, *returned.front(), playedBytes);
    for (WaveHeader* header : returned) device.RunHandBack(lock, *header);
    return WaveOk;
}

uint32_t HeadlessBackend::WaveOutClose(WaveOutDevice& base) {
    auto& device = static_cast<HeadlessWaveOut&>(base);
    std::unique_lock lock(mutex);
    if (device.IsPlaying()) return WaveErrorStillPlaying;
    // Not from inside its own callback, which runs on the device.
    if (device.OnDeviceThread()) return WaveErrorBadParameter;
    devices.erase(std::find(devices.begin(), devices.end(), &device));
    device.WaitUntilIdle(lock);
    if (recording.IsOpen()) recording.UpdateHeader();
    return WaveOk;
}

bool HeadlessBackend::RecordingOk() {
    std::lock_guard lock(mutex);
    return !recording.Failed();
}

bool HeadlessBackend::ClaimRecording(std::string& refusal) {
    std::lock_guard lock(mutex);
    if (options.recordPath.empty()) return true;
    std::string why;
    if (recording.Claim(options.recordPath, why)) return true;
    refusal = "cannot write the recording '" + options.recordPath + "': " + why;
    return false;
}

std::string HeadlessBackend::RecordingProblem() {
    std::lock_guard lock(mutex);
    return recording.Problem();
}

bool HeadlessBackend::FinishRecording() {
    std::lock_guard lock(mutex);
    return recording.Close();
}

// ---- system -------------------------------------------------------------------------

bool HeadlessBackend::StartHelpViewer(const std::string& document, std::string& problem) {
    std::fprintf(stderr, "help: %s\n", document.c_str());
    std::fflush(stderr);
    {
        std::lock_guard lock(mutex);
        helpStarts.push_back(document);
    }
    // Documents are only noted, unless a test asks for the desktop's way with its viewer.
    if (options.faults.helpViewer.empty()) return true;
    return OpenHelpDocument(document, DefaultHelpFolders(), {options.faults.helpViewer}, HelpViewerWatchMs,
                            problem);
}

std::vector<std::string> HeadlessBackend::HelpStarts() {
    std::lock_guard lock(mutex);
    return helpStarts;
}

std::string HeadlessBackend::LogDirectory() {
    return options.logDirectory.empty() ? StateDirectory() : options.logDirectory;
}

bool HeadlessBackend::OtherInstanceRunning() {
    if (options.faults.otherInstance) return true;
    return instance && instance->Claim() == SingleInstance::ClaimResult::Other;
}

bool HeadlessBackend::RaiseOtherInstance() {
    bool raised = options.faults.otherInstance || (instance && instance->AskToRaise());
    std::lock_guard lock(mutex);
    if (raised) ++raisesSent;
    return raised;
}

uint32_t HeadlessBackend::RaiseRequestsSent() {
    std::lock_guard lock(mutex);
    return raisesSent;
}

}  // namespace plat
