// The desktop backend's sound: the pulled device, the recording, the wave-out calls, the
// loss of the display or of the sound device, and the test seams.
#include "platform/sdl/SdlBackend.h"
#include "platform/sdl/SdlInternal.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "gfx/Surface.h"
#include "platform/kernel/Notice.h"
#include "platform/sdl/SdlPulledSound.h"
#include "platform/sdl/SdlWaveOut.h"

using namespace tonlark;

namespace plat {

using namespace sdl;

// ---- sound --------------------------------------------------------------------------

namespace {
// The time is stored before the count goes up with release, so WriteLatencyLog, which loads the
// count with acquire, reads a time at least as new as the start it noticed.
void NoteSoundStart() {
    soundStartNs.store(WallClockNs(), std::memory_order_relaxed);
    soundStarts.fetch_add(1, std::memory_order_release);
}
}  // namespace

// Made on the first call and kept, so whether it is recorded is settled at that moment. The ring
// is made before the device, which gets a plain pointer to it, or null when nothing is to be
// recorded.
PulledSound* SdlBackend::PulledDevice() {
    if (pulled) return pulled.get();
    if (!options.noAudio && !options.recordPath.empty()) {
        std::lock_guard lock(recordingMutex);
        // One attempt for the whole backend: WaveOutOpen uses the same flag, so whichever kind of
        // device comes first fixes the recording's format, and a failed opening is not tried
        // again.
        if (!recordingTried) {
            recordingTried = true;
            recording.Open(options.recordPath, MakePcmFormat(22050));
        }
        if (recording.Takes(MakePcmFormat(22050))) pulledRecord = std::make_unique<SampleRing>();
    }
    pulled = std::make_unique<SdlPulledSound>(
        options.audioPeriodFrames, options.noAudio, pulledRecord.get(),
        !TestSeamsBuilt || options.faults.latencyLog.empty() ? nullptr : &NoteSoundStart);
    return pulled.get();
}

// Empties the ring in pieces of at most 4096 samples (8192 bytes) until it gives none. The lock is
// taken anew for each piece, so an audio thread with bytes of its own to append can get in
// between.
void SdlBackend::DrainPulledRecording() {
    if (!pulledRecord) return;
    int16_t samples[4096];
    for (size_t n; (n = pulledRecord->Take(samples, std::size(samples))) > 0;) {
        std::lock_guard lock(recordingMutex);
        recording.Append(reinterpret_cast<const char*>(samples), static_cast<uint32_t>(n * 2));
    }
}

uint32_t SdlBackend::WaveOutOpen(const PcmFormat& format, WaveOutCallback callback, void* instanceData,
                                 WaveOutDevice*& device) {
    if (options.noAudio) return WaveErrorNoDevice;
    // A failed start is remembered, so later calls get the same error without a second notice.
    if (!audioTried) {
        audioTried = true;
        audioReady = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        if (!audioReady) {
            Tell(std::string("no sound output: ") + SDL_GetError());
        }
    }
    if (!audioReady) return WaveErrorNoDevice;

    bool record = false;
    {
        // The recording takes the format of the first device and what every device of that
        // format plays, as it leaves for SDL.
        std::lock_guard lock(recordingMutex);
        if (!recordingTried && !options.recordPath.empty()) {
            recordingTried = true;
            recording.Open(options.recordPath, format);
        }
        record = recording.Takes(format);
    }
    SdlPlayTap tap;
    if (record) {
        // Runs on SDL's audio thread from SdlWaveOut::Fill, which holds the device's mutex. The
        // order is thus device first, recordingMutex second: code that holds recordingMutex must
        // not call into a device.
        tap.played = [this](const char* data, uint32_t bytes) {
            std::lock_guard lock(recordingMutex);
            recording.Append(data, bytes);
        };
    }
    if (TestSeamsBuilt && !options.faults.latencyLog.empty()) {
        tap.soundStarted = [] {
            soundStartNs.store(WallClockNs(), std::memory_order_relaxed);
            soundStarts.fetch_add(1, std::memory_order_release);
        };
    }
    auto* opened = new SdlWaveOut(format, callback, instanceData, std::move(tap), options.audioChunkFrames);
    // Open also starts the device, so its audio thread can run before this returns; the tap has to
    // be complete by then.
    const uint32_t result = opened->Open();
    if (result != WaveOk) {
        Tell(std::string("cannot open the sound device: ") + SDL_GetError());
        delete opened;
        return result;
    }
    {
        std::lock_guard lock(devicesMutex);
        devices.push_back(opened);
    }
    audioOpenedTick = TickCount();
    device = opened;
    return WaveOk;
}

uint32_t SdlBackend::WaveOutWrite(WaveOutDevice& device, WaveHeader& header) {
    static_cast<SdlWaveOut&>(device).Queue(header);
    return WaveOk;
}

uint32_t SdlBackend::WaveOutReset(WaveOutDevice& device) { return static_cast<SdlWaveOut&>(device).Reset(); }

uint32_t SdlBackend::WaveOutClose(WaveOutDevice& base) {
    auto& device = static_cast<SdlWaveOut&>(base);
    // Called without recordingMutex: it waits for SDL's thread to end, and that thread may be
    // waiting for the same mutex in the tap. A refusal (buffers still queued, or a call from the
    // device's own thread) leaves the device listed.
    const uint32_t result = device.Close();
    if (result != WaveOk) return result;
    {
        std::lock_guard lock(devicesMutex);
        devices.erase(std::remove(devices.begin(), devices.end(), &device), devices.end());
    }
    std::lock_guard lock(recordingMutex);
    // The recording stays open, since another device of the same format may still add to it;
    // FinishRecording closes it.
    if (recording.IsOpen()) recording.UpdateHeader();
    return WaveOk;
}

void SdlBackend::LoseAudio(uint32_t deviceId) {
    // An id of 0 means no device and must not match; the test of Lost keeps a repeated report from
    // giving the notice twice.
    if (pulled && pulled->DeviceId() == deviceId && deviceId != 0 && !pulled->Lost()) {
        Tell("the sound device went away; going on silently");
        pulled->MarkLost();
    }
    std::lock_guard lock(devicesMutex);
    for (SdlWaveOut* device : devices) {
        if (device->DeviceId() == deviceId && !device->Lost()) {
            Tell("the sound device went away; going on silently");
            device->MarkLost();
        }
    }
}

bool SdlBackend::RecordingOk() {
    std::lock_guard lock(recordingMutex);
    return !recording.Failed();
}

bool SdlBackend::ClaimRecording(std::string& refusal) {
    std::lock_guard lock(recordingMutex);
    if (options.recordPath.empty()) return true;
    std::string why;
    if (recording.Claim(options.recordPath, why)) return true;
    refusal = "cannot write the recording '" + options.recordPath + "': " + why;
    return false;
}

std::string SdlBackend::RecordingProblem() {
    std::lock_guard lock(recordingMutex);
    return recording.Problem();
}

bool SdlBackend::FinishRecording() {
    // First, because samples still in the ring could not be appended once the recording is closed;
    // it takes recordingMutex itself, hence before the lock below.
    DrainPulledRecording();
    std::lock_guard lock(recordingMutex);
    return recording.Close();
}

void SdlBackend::SetDisplayLostHandler(std::function<void(const std::string&)> finish) {
    displayLost = std::move(finish);
}

void SdlBackend::EndWhenStuck() {
    std::fprintf(stderr,
                 "tonlark-eo: the organ could not end in order after the request to close (a device "
                 "does not answer); it ends now\n");
    // The recording's header, unless a stuck thread holds the recording (a bounded wait).
    for (int tries = 0; tries < 50; ++tries) {
        // 50 tries with 10 ms after each failed one make about half a second; after that the
        // recording is left as it stands.
        if (recordingMutex.try_lock()) {
            recording.Close();
            recordingMutex.unlock();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (instance) instance->RemoveSocketFile();
}

void SdlBackend::EndAfterDisplayLost() {
    const std::string message = "the display went away; the organ ends";
    std::fprintf(stderr, "tonlark-eo: %s\n", message.c_str());
    // The recording and the instance are dealt with before the handler runs, so both are done even
    // if it does not return.
    FinishRecording();
    instance.reset();  // the lock released, the socket removed
    if (displayLost) displayLost(message);
}

// ---- test seams ---------------------------------------------------------------------

void SdlBackend::CheckTestSeams() {
    // A negative time switches this off; 0 loses the device at the first check that finds one.
    if (options.faults.loseAudioAfterMs < 0) return;
    if (pulled && pulled->DeviceId() != 0 && !pulled->Lost()) {
        if (audioOpenedTick == 0) audioOpenedTick = TickCount() | 1;
        if (static_cast<int64_t>(TickCount() - audioOpenedTick) >= options.faults.loseAudioAfterMs) {
            SDL_PauseAudioDevice(pulled->DeviceId(), 1);
            LoseAudio(pulled->DeviceId());
        }
        return;
    }
    uint32_t lose = 0;
    {
        // Only the id leaves this scope: LoseAudio takes devicesMutex itself, so the lock must be
        // released before it is called. Just the device at the front of the list is lost this way.
        std::lock_guard lock(devicesMutex);
        if (devices.empty() || devices.front()->Lost()) return;
        if (static_cast<int64_t>(TickCount() - audioOpenedTick) < options.faults.loseAudioAfterMs) return;
        lose = devices.front()->DeviceId();
    }
    // As when the card is pulled: SDL stops asking for sound, then says so.
    SDL_PauseAudioDevice(lose, 1);
    LoseAudio(lose);
}

void SdlBackend::WriteLatencyLog() {
    if (options.faults.latencyLog.empty()) return;
    const uint32_t starts = soundStarts.load(std::memory_order_acquire);
    // Several starts between two calls make one line with the latest time: a count that went from
    // 3 to 5 is logged once.
    if (starts != soundStartsLogged) {
        soundStartsLogged = starts;
        latencyLines.push_back("sound " + std::to_string(soundStartNs.load(std::memory_order_relaxed)));
    }
    if (latencyLines.empty()) return;
    if (std::FILE* file = std::fopen(options.faults.latencyLog.c_str(), "a")) {
        for (const std::string& line : latencyLines) std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
    latencyLines.clear();
}

}  // namespace plat
