// The ring: head is where the consumer takes next, tail where the producer writes next;
// both only grow (modulo 2^64) and each is written by one side only. The producer
// publishes its bytes with a release store of tail, which the consumer's acquire load
// sees before it reads them; the consumer hands the space back the same way with head.
#include "platform/kernel/MidiInbox.h"

#include <atomic>

#include "platform/kernel/UiWake.h"

namespace plat {
namespace {

struct Ring {
    uint8_t bytes[MidiInboxCapacity] = {};
    std::atomic<uint64_t> head{0};
    std::atomic<uint64_t> tail{0};
    std::atomic<uint64_t> dropped{0};
};

Ring& TheRing() {
    static Ring ring;
    return ring;
}

}  // namespace

bool MidiInboxPush(const uint8_t* bytes, size_t length) {
    Ring& r = TheRing();
    if (length == 0) return true;
    const uint64_t tail = r.tail.load(std::memory_order_relaxed);
    const uint64_t head = r.head.load(std::memory_order_acquire);
    const size_t room = MidiInboxCapacity - static_cast<size_t>(tail - head);
    // A note's start takes only the first three quarters of the ring, so that while a flood
    // fills it the ends of the notes already let in still get through and none hangs.
    const bool startsNote = length >= 3 && (bytes[0] & 0xF0) == 0x90 && bytes[2] != 0;
    const size_t reserve = startsNote ? MidiInboxCapacity / 4 : 0;
    if (length + reserve > room) {
        r.dropped.fetch_add(1, std::memory_order_relaxed);
        RequestUiWake();  // the drop is reported
        return false;
    }
    for (size_t i = 0; i < length; ++i) r.bytes[(tail + i) % MidiInboxCapacity] = bytes[i];
    r.tail.store(tail + length, std::memory_order_release);
    RequestUiWake();
    return true;
}

size_t MidiInboxTake(uint8_t* out, size_t max) {
    Ring& r = TheRing();
    const uint64_t head = r.head.load(std::memory_order_relaxed);
    const uint64_t tail = r.tail.load(std::memory_order_acquire);
    size_t n = static_cast<size_t>(tail - head);
    if (n > max) n = max;
    for (size_t i = 0; i < n; ++i) out[i] = r.bytes[(head + i) % MidiInboxCapacity];
    r.head.store(head + n, std::memory_order_release);
    return n;
}

size_t MidiInboxPending() {
    Ring& r = TheRing();
    return static_cast<size_t>(r.tail.load(std::memory_order_acquire) -
                               r.head.load(std::memory_order_acquire));
}

uint64_t MidiInboxDropped() { return TheRing().dropped.load(std::memory_order_relaxed); }

void MidiInboxReset() {
    Ring& r = TheRing();
    r.head.store(r.tail.load(std::memory_order_relaxed), std::memory_order_relaxed);
    r.dropped.store(0, std::memory_order_relaxed);
}

size_t MidiWithoutExclusiveData(const uint8_t* bytes, size_t length, uint8_t* out, bool& exclusiveData) {
    size_t n = 0;
    for (size_t i = 0; i < length; ++i) {
        const uint8_t byte = bytes[i];
        if (byte == 0xF0) {
            exclusiveData = true;
        } else if (byte >= 0x80 && byte < 0xF8) {
            exclusiveData = false;  // any status but real time ends the exclusive's data
        } else if (byte < 0x80 && exclusiveData) {
            continue;
        }
        out[n++] = byte;
    }
    return n;
}

}  // namespace plat
