#include "platform/sdl/SdlWaveOut.h"

#include "platform/sdl/SdlBackend.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace plat {

namespace {
// The device whose audio or stand-in thread this is, if any.
thread_local const SdlWaveOut* ownDevice = nullptr;

struct OwnThreadMark {
    explicit OwnThreadMark(const SdlWaveOut* device) : previous(ownDevice) { ownDevice = device; }
    ~OwnThreadMark() { ownDevice = previous; }
    const SdlWaveOut* previous;
};
}  // namespace

SdlWaveOut::SdlWaveOut(const PcmFormat& format, WaveOutCallback callback, void* instance, SdlPlayTap tap,
                       uint16_t chunkFrames)
    : WaveOutDevice(format, callback, instance),
      tap(std::move(tap)),
      chunkFrames(chunkFrames > 0 ? chunkFrames : DefaultChunkFrames) {}

SdlWaveOut::~SdlWaveOut() {
    if (deviceId) SDL_CloseAudioDevice(deviceId);
    {
        std::lock_guard lock(mutex);
        quit = true;
    }
    changed.notify_all();
    if (standIn.joinable()) standIn.join();
}

bool SdlWaveOut::OnOwnThread() const { return ownDevice == this; }

uint32_t SdlWaveOut::Open() {
    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(Format().samplesPerSecond);
    wanted.format = Format().bitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    wanted.channels = static_cast<Uint8>(Format().channels);
    wanted.samples = chunkFrames;
    wanted.callback = &SdlWaveOut::FillThunk;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts our format for the card, so the chunks it asks for
    // are in our format and at most chunkFrames long.
    deviceId = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (deviceId == 0) return WaveErrorNoDevice;
    silence = obtained.silence;
    SDL_PauseAudioDevice(deviceId, 0);
    return WaveOk;
}

void SdlWaveOut::FillThunk(void* self, uint8_t* stream, int length) {
    static_cast<SdlWaveOut*>(self)->Fill(stream, length);
}

// SDL's audio thread: copy the next length bytes out of the queue, then hand back every
// buffer that has been played to its end. The hand-backs run with no lock of ours but
// handBacks held, so the program's callback may queue buffers again.
void SdlWaveOut::Fill(uint8_t* stream, int length) {
    OwnThreadMark mark(this);
    // SDL raised this thread's priority itself; the short slice is ours to ask for.
    static thread_local bool askedForPromptScheduling = false;
    if (!askedForPromptScheduling) {
        askedForPromptScheduling = true;
        AskForPromptScheduling(false);
    }
    std::lock_guard running(handBacks);
    WaveHeader* done = nullptr;
    WaveHeader** doneTail = &done;
    const auto wanted = static_cast<uint32_t>(std::max(length, 0));
    uint32_t filled = 0;
    {
        std::lock_guard lock(mutex);
        if (lost) {
            std::memset(stream, silence, wanted);
            return;
        }
        while (filled < wanted && head) {
            const uint32_t n = std::min(wanted - filled, head->length - frontOffset);
            std::memcpy(stream + filled, head->data + frontOffset, n);
            if (tap.played) tap.played(head->data + frontOffset, n);
            filled += n;
            frontOffset += n;
            if (frontOffset >= head->length) {
                WaveHeader* finished = head;
                head = head->next;
                if (!head) tail = nullptr;
                finished->next = nullptr;
                *doneTail = finished;
                doneTail = &finished->next;
                frontOffset = 0;
            }
        }
    }
    if (filled < wanted) std::memset(stream + filled, silence, wanted - filled);

    if (tap.soundStarted) {
        bool sound = false;
        for (uint32_t i = 0; i < filled && !sound; ++i) sound = stream[i] != silence;
        if (sound && wasSilent) tap.soundStarted();
        wasSilent = !sound;
    }

    HandBackAll(done);
}

void SdlWaveOut::Queue(WaveHeader& header) {
    {
        std::lock_guard lock(mutex);
        QueueAtBack(head, tail, frontOffset, header);
    }
    changed.notify_all();
}

uint32_t SdlWaveOut::Reset() {
    std::lock_guard running(handBacks);
    WaveHeader* taken = nullptr;
    {
        std::lock_guard lock(mutex);
        taken = TakeAll(head, tail, frontOffset);
        ++generation;
    }
    changed.notify_all();
    HandBackAll(taken);
    return WaveOk;
}

uint32_t SdlWaveOut::Close() {
    {
        std::lock_guard lock(mutex);
        if (head) return WaveErrorStillPlaying;
    }
    if (OnOwnThread()) return WaveErrorBadParameter;  // cannot end its own thread
    if (deviceId) {
        SDL_CloseAudioDevice(deviceId);  // returns once SDL's thread has ended
        deviceId = 0;
    }
    {
        std::lock_guard lock(mutex);
        quit = true;
    }
    changed.notify_all();
    if (standIn.joinable()) standIn.join();
    return WaveOk;
}

void SdlWaveOut::Abandon() {
    std::lock_guard running(handBacks);
    std::lock_guard lock(mutex);
    head = tail = nullptr;
    frontOffset = 0;
    ++generation;
}

void SdlWaveOut::MarkLost() {
    std::lock_guard lock(mutex);
    if (lost || quit) return;
    lost = true;
    standIn = std::thread([this] { StandInMain(); });
}

bool SdlWaveOut::Lost() {
    std::lock_guard lock(mutex);
    return lost;
}

// Once the device is gone: each buffer at the front is handed back when it would have
// finished playing, so the program keeps its pace and no wait of it runs into a time-out.
void SdlWaveOut::StandInMain() {
    OwnThreadMark mark(this);
    const uint32_t bytesPerSecond = std::max<uint32_t>(Format().averageBytesPerSecond, 1);
    std::unique_lock lock(mutex);
    while (!quit) {
        if (!head) {
            changed.wait(lock, [this] { return quit || head; });
            continue;
        }
        const uint64_t round = generation;
        WaveHeader* front = head;
        const uint64_t bytes = front->length - frontOffset;
        const auto due = std::chrono::steady_clock::now() +
                         std::chrono::microseconds(bytes * 1'000'000 / bytesPerSecond);
        changed.wait_until(lock, due, [&] { return quit || generation != round; });
        if (quit || generation != round || head != front) continue;
        // Hand-backs are taken before the queue (as everywhere), so that a reset either
        // returns this buffer itself or waits for this hand-back to finish.
        lock.unlock();
        std::unique_lock running(handBacks);
        lock.lock();
        if (quit || generation != round || head != front) continue;
        head = front->next;
        if (!head) tail = nullptr;
        front->next = nullptr;
        frontOffset = 0;
        lock.unlock();
        HandBack(*front);
        running.unlock();
        lock.lock();
    }
}

}  // namespace plat
