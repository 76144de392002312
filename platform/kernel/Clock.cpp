#include "platform/kernel/Clock.h"

#include <chrono>
#include <thread>

#include "platform/kernel/Backend.h"

namespace plat {

// Without a backend (unit tests of code above the layer) the clock is the real one.
uint32_t GetTickCount() {
    if (Backend* backend = CurrentBackend()) return backend->TickCount();
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void Sleep(uint32_t ms) {
    if (Backend* backend = CurrentBackend()) {
        backend->Sleep(ms);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace plat
