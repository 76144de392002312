// The notes on their way to a synthesiser that another thread renders: what the
// user-interface thread did to its voices, stamped with when it did it, in a bounded queue
// without locks from that one producer to the one thread that renders the sound.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tonlark {

enum class SoundEventKind : uint8_t {
    StartVoice,    // start voice `voice` with the note's program, loudness, frequency, length
    ReleaseVoice,  // release voice `voice` if it still plays the note `tag`
    ReleaseAll,    // release every voice
    PitchBend,     // bend every note by the MIDI pitch bend `bend`
};

struct SoundEvent {
    int64_t timeNs = 0;  // when it happened, on the monotonic clock
    SoundEventKind kind = SoundEventKind::StartVoice;
    int8_t voice = 0;  // 0 to MaxVoiceCount - 1
    int8_t program = 0;
    int8_t loudness = 0;
    uint32_t tag = 0;  // the note handle the user-interface thread's synthesiser gave
    float frequencyHz = 0;
    int32_t durationMs = 0;
    bool sustain = false;  // the note is held: on an instrument that sustains its level stays
    int32_t bend = 8192;   // the pitch bend, 0 to 16383
};

// A ring of Capacity - 1 events for one producer and one consumer. Push and Pop never
// block, allocate or call the system; the producer sees a full ring as Push returning false.
template <size_t Capacity>
class SoundEventRing {
    static_assert(Capacity >= 2 && (Capacity & (Capacity - 1)) == 0, "a power of two");

public:
    // The producer's thread.
    bool Push(const SoundEvent& event) {
        const size_t tail = tailIndex.load(std::memory_order_relaxed);
        const size_t next = (tail + 1) & (Capacity - 1);
        if (next == headIndex.load(std::memory_order_acquire)) {
            dropped.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        slots[tail] = event;
        tailIndex.store(next, std::memory_order_release);
        return true;
    }
    // The consumer's thread: the oldest event without taking it; null when empty.
    const SoundEvent* Front() const {
        const size_t head = headIndex.load(std::memory_order_relaxed);
        if (head == tailIndex.load(std::memory_order_acquire)) return nullptr;
        return &slots[head];
    }
    // The consumer's thread: drops the event Front gave.
    void PopFront() {
        const size_t head = headIndex.load(std::memory_order_relaxed);
        headIndex.store((head + 1) & (Capacity - 1), std::memory_order_release);
    }
    // The consumer's thread.
    bool Pop(SoundEvent& event) {
        const SoundEvent* front = Front();
        if (!front) return false;
        event = *front;
        PopFront();
        return true;
    }
    // Events refused because the ring was full. Any thread.
    uint64_t Dropped() const { return dropped.load(std::memory_order_relaxed); }
    static constexpr size_t Room() { return Capacity - 1; }

private:
    std::array<SoundEvent, Capacity> slots{};
    alignas(64) std::atomic<size_t> headIndex{0};
    alignas(64) std::atomic<size_t> tailIndex{0};
    std::atomic<uint64_t> dropped{0};
};

// The organ's queue: far more notes than a period of the fastest playing starts.
using SoundEventQueue = SoundEventRing<1024>;

}  // namespace tonlark
