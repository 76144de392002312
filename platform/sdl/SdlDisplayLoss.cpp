#include "platform/sdl/SdlDisplayLoss.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace plat {
namespace {

std::atomic<void (*)()> lostAction{nullptr};

int OnLostConnection(Display*) {
    // A second loss found while the first is being handled ends at once.
    if (void (*action)() = lostAction.exchange(nullptr)) action();
    std::fflush(nullptr);
    _exit(1);
}

}  // namespace

void WatchX11DisplayLoss(void (*onLost)()) {
    lostAction.store(onLost);
    XSetIOErrorHandler(OnLostConnection);
}

}  // namespace plat
