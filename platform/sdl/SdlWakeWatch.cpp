#include "platform/sdl/SdlWakeWatch.h"

#include <SDL.h>

#include "platform/kernel/CloseSignals.h"
#include "platform/kernel/UiWake.h"

namespace plat {
namespace {

// Something came that the wait begun with seen is to end for.
bool News(uint64_t seen) { return UiWakeRequests() != seen || CloseSignalWaiting(); }

}  // namespace

SdlWakeWatch::SdlWakeWatch(uint32_t eventType_) : eventType(eventType_), thread([this] { Main(); }) {}

SdlWakeWatch::~SdlWakeWatch() {
    {
        std::lock_guard lock(mutex);
        quit = true;
    }
    SignalUiWake();
    thread.join();
}

bool SdlWakeWatch::Begin(uint64_t seen_) {
    {
        std::lock_guard lock(mutex);
        watching = true;
        seen = seen_;
    }
    // A request signalled before the watch began found nothing to end: it is looked for
    // here, after the watch began, so that none falls between.
    if (!News(seen_)) return true;
    End();
    return false;
}

void SdlWakeWatch::End() {
    std::lock_guard lock(mutex);
    watching = false;
}

void SdlWakeWatch::Main() {
    for (;;) {
        WaitForUiWakeSignal();
        std::lock_guard lock(mutex);
        if (quit) return;
        if (!watching || !News(seen)) continue;
        SDL_Event event{};
        event.type = eventType;
        SDL_PushEvent(&event);  // thread-safe; it ends SDL's wait
        watching = false;
    }
}

}  // namespace plat
