// TickTimer: a millisecond interval timer over the platform's 32-bit tick count. Each Tick
// returns the milliseconds since the previous Tick, modulo 2^32, so the count's wrap is
// harmless. The clock is a plain function supplied by whoever owns the timer: the
// application wires in the platform's tick count, tests a clock of their own. Until a clock
// is set, Tick reads nothing and returns 0.
#pragma once

#include <cstdint>

class TickTimer {
public:
    using Clock = uint32_t (*)();

    constexpr TickTimer() = default;
    constexpr explicit TickTimer(Clock clock) : clock(clock) {}

    void SetClock(Clock newClock) { clock = newClock; }

    // Milliseconds since the previous Tick (since count 0 for the first one).
    uint32_t Tick() {
        if (clock == nullptr) {
            return 0;
        }
        const uint32_t now = clock();
        const uint32_t elapsed = now - last;
        last = now;
        return elapsed;
    }

    // Tick units per second.
    static constexpr uint32_t TicksPerSecond() { return 1000; }

    uint32_t last = 0;      // tick count at the previous Tick; 0 until the first
    Clock clock = nullptr;  // the millisecond tick count read by Tick; not owned
};
