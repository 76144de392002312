// The desktop backend's input: SDL's events turned into raw input, the keys by their code and
// their place, and the waits for input.
#include "platform/sdl/SdlBackend.h"
#include "platform/sdl/SdlInternal.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>

#include "gfx/Surface.h"
#include "platform/kernel/CloseSignals.h"
#include "platform/kernel/UiWake.h"
#include "platform/sdl/SdlWakeWatch.h"
#include "platform/ui/Messages.h"

using namespace tonlark;

namespace plat {

using namespace sdl;

namespace {

uint16_t KeyCode(SDL_Keycode key) {
    switch (key) {
    case SDLK_DOWN:
        return KeyDownArrow;
    case SDLK_UP:
        return KeyUpArrow;
    case SDLK_LEFT:
        return KeyLeftArrow;
    case SDLK_RIGHT:
        return KeyRightArrow;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return KeyEnter;
    case SDLK_ESCAPE:
        return KeyEscape;
    case SDLK_BACKSPACE:
        return KeyBackspace;
    case SDLK_TAB:
        return KeyTab;
    case SDLK_SPACE:
        return KeySpace;
    case SDLK_F10:
        return KeyF10;
    default:
        break;
    }
    if (key >= SDLK_a && key <= SDLK_z) return static_cast<uint16_t>('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9) return static_cast<uint16_t>('0' + (key - SDLK_0));
    return 0;
}

// The physical place of a key (Backend.h): SDL's scancodes name the keys by where they sit
// on a US keyboard, whatever the layout prints on them.
uint16_t KeyPositionOf(SDL_Scancode code) {
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z)
        return static_cast<uint16_t>('A' + (code - SDL_SCANCODE_A));
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9)
        return static_cast<uint16_t>('1' + (code - SDL_SCANCODE_1));
    switch (code) {
    case SDL_SCANCODE_0:
        return '0';
    case SDL_SCANCODE_MINUS:
        return '-';
    case SDL_SCANCODE_EQUALS:
        return '=';
    case SDL_SCANCODE_LEFTBRACKET:
        return '[';
    case SDL_SCANCODE_RIGHTBRACKET:
        return ']';
    case SDL_SCANCODE_SEMICOLON:
        return ';';
    case SDL_SCANCODE_APOSTROPHE:
        return '\'';
    case SDL_SCANCODE_COMMA:
        return ',';
    case SDL_SCANCODE_PERIOD:
        return '.';
    case SDL_SCANCODE_SLASH:
        return '/';
    case SDL_SCANCODE_SPACE:
        return ' ';
    default:
        return 0;
    }
}

}  // namespace

// ---- input --------------------------------------------------------------------------

void SdlBackend::WaitForInput(uint32_t maxMs) {
    const uint32_t ms = std::min(maxMs, LongestIdleWaitMs);
    if (ms == 0) return;
    if (!started) {
        Sleep(std::min(ms, ShortIdleWaitMs));
        return;
    }
    // While sound plays the screen is shown during the waits for the sound output instead.
    const bool skip = skipIdleWait.exchange(false, std::memory_order_relaxed);
    if (redrawPending && !skip) Redraw();
    if (CloseSignalWaiting()) return;
    if (skip) return;
    if (ms <= ShortIdleWaitMs) {
        SDL_WaitEventTimeout(nullptr, static_cast<int>(ms));
        pumpedByWait = true;
        return;
    }
    // A long wait: what came for this thread since it last woke ends it at once, and what
    // comes during it ends it through the waker.
    const uint64_t requests = UiWakeRequests();
    if (requests != wakeRequestsSeen) {
        wakeRequestsSeen = requests;
        return;
    }
    if (!wakeWatch) {
        wakeEventType = SDL_RegisterEvents(1);
        if (wakeEventType != static_cast<uint32_t>(-1))
            wakeWatch = std::make_unique<SdlWakeWatch>(wakeEventType);
    }
    if (!wakeWatch) {
        SDL_WaitEventTimeout(nullptr, static_cast<int>(ShortIdleWaitMs));
        pumpedByWait = true;
        return;
    }
    if (!wakeWatch->Begin(requests)) return;
    SDL_WaitEventTimeout(nullptr, static_cast<int>(ms));
    wakeWatch->End();
    wakeRequestsSeen = UiWakeRequests();
    pumpedByWait = true;
}

bool SdlBackend::MapPoint(int windowX, int windowY, int16_t& x, int16_t& y, bool clamp) const {
    int pixelWidth = 0, pixelHeight = 0, pointWidth = 0, pointHeight = 0;
    SDL_GetRendererOutputSize(window->renderer, &pixelWidth, &pixelHeight);
    SDL_GetWindowSize(window->window, &pointWidth, &pointHeight);
    if (pixelWidth <= 0 || pixelHeight <= 0 || pointWidth <= 0 || pointHeight <= 0) return false;
    const SDL_Rect placed = ScreenPlacement(pixelWidth, pixelHeight);
    const int factor = placed.w / ScreenWidth;
    const int64_t px = int64_t{windowX} * pixelWidth / pointWidth - placed.x;
    const int64_t py = int64_t{windowY} * pixelHeight / pointHeight - placed.y;
    int64_t sx = px >= 0 ? px / factor : -1;
    int64_t sy = py >= 0 ? py / factor : -1;
    const bool inside = sx >= 0 && sy >= 0 && sx < ScreenWidth && sy < ScreenHeight;
    if (!inside && !clamp) return false;
    x = static_cast<int16_t>(std::clamp<int64_t>(sx, 0, ScreenWidth - 1));
    y = static_cast<int16_t>(std::clamp<int64_t>(sy, 0, ScreenHeight - 1));
    return true;
}

bool SdlBackend::TranslateEvent(const void* sdlEvent, RawInput& input) {
    const SDL_Event& e = *static_cast<const SDL_Event*>(sdlEvent);
    input = RawInput{};
    switch (e.type) {
    case SDL_QUIT:
        input.kind = RawInputKind::CloseRequest;
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
        return TranslatePointer(sdlEvent, input);
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return TranslateKey(sdlEvent, input);
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
            input.kind = RawInputKind::ActivationLost;
            return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            input.kind = RawInputKind::ActivationRegained;
            return true;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
            Redraw();
            return false;
        default:
            return false;
        }
    case SDL_AUDIODEVICEREMOVED:
        if (!e.adevice.iscapture) LoseAudio(e.adevice.which);
        return false;
    default:
        return false;
    }
}

bool SdlBackend::TranslatePointer(const void* sdlEvent, RawInput& input) {
    const SDL_Event& e = *static_cast<const SDL_Event*>(sdlEvent);
    switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
        // A press while we think the button is already down means its release went
        // elsewhere (the window lost the pointer meanwhile): this press starts afresh.
        if (e.button.button != SDL_BUTTON_LEFT) return false;
        if (!MapPoint(e.button.x, e.button.y, input.x, input.y, false)) return false;
        stylusDown = true;
        SDL_CaptureMouse(SDL_TRUE);  // the slide keeps reaching us outside the window
        input.kind = RawInputKind::StylusDown;
        if (TestSeamsBuilt && !options.faults.latencyLog.empty()) {
            latencyLines.push_back("down " + std::to_string(WallClockNs()));
            WriteLatencyLog();
        }
        return true;
    case SDL_MOUSEMOTION:
        if (!stylusDown || !(e.motion.state & SDL_BUTTON_LMASK)) return false;
        MapPoint(e.motion.x, e.motion.y, input.x, input.y, true);
        input.kind = RawInputKind::StylusMove;
        return true;
    case SDL_MOUSEBUTTONUP:
        if (e.button.button != SDL_BUTTON_LEFT || !stylusDown) return false;
        stylusDown = false;
        SDL_CaptureMouse(SDL_FALSE);
        MapPoint(e.button.x, e.button.y, input.x, input.y, true);
        input.kind = RawInputKind::StylusUp;
        return true;
    case SDL_MOUSEWHEEL: {
        // Notches up (away from the user) count positive, whatever way the system turns
        // the scrolling; the point is where the pointer is now.
        const int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        if (notches == 0) return false;
        int pointerX = 0, pointerY = 0;
        SDL_GetMouseState(&pointerX, &pointerY);
        MapPoint(pointerX, pointerY, input.x, input.y, true);
        input.kind = RawInputKind::Wheel;
        input.wheel = static_cast<int16_t>(std::clamp(notches, -100, 100));
        return true;
    }
    default:
        return false;
    }
}

bool SdlBackend::TranslateKey(const void* sdlEvent, RawInput& input) {
    const SDL_Event& e = *static_cast<const SDL_Event*>(sdlEvent);
    switch (e.type) {
    case SDL_KEYDOWN: {
        const uint16_t key = KeyCode(e.key.keysym.sym);
        // With Alt or the system key held a key is the desktop's, not a place to play.
        const bool system = (e.key.keysym.mod & (KMOD_ALT | KMOD_GUI)) != 0;
        const uint16_t position = system ? 0 : KeyPositionOf(e.key.keysym.scancode);
        if (key == 0 && position == 0) return false;
        input.kind = RawInputKind::Key;
        input.key = key;
        input.position = position;
        input.repeat = e.key.repeat != 0;
        input.modifiers = static_cast<uint16_t>(((e.key.keysym.mod & KMOD_CTRL) ? ModifierControl : 0) |
                                                ((e.key.keysym.mod & KMOD_ALT) ? ModifierAlt : 0));
        if (TestSeamsBuilt && !options.faults.latencyLog.empty() && position != 0 && !input.repeat) {
            latencyLines.push_back("key " + std::to_string(WallClockNs()));
            WriteLatencyLog();
        }
        return true;
    }
    case SDL_KEYUP: {
        // Only a key with a place is told when it comes up: such a key may hold a note.
        input.position = KeyPositionOf(e.key.keysym.scancode);
        if (input.position == 0) return false;
        input.kind = RawInputKind::KeyRelease;
        input.key = KeyCode(e.key.keysym.sym);
        return true;
    }
    default:
        return false;
    }
}

bool SdlBackend::PollInput(RawInput& input) {
    if (TakeCloseSignal()) {
        input = RawInput{};
        input.kind = RawInputKind::CloseRequest;
        return true;
    }
    if constexpr (TestSeamsBuilt) {
        CheckTestSeams();
        WriteLatencyLog();
    }
    DrainPulledRecording();
    if (!started) return false;
    // A raise request may wait a moment: looking for one costs a system call that sets up
    // and frees a socket, too much for every peek of an idle program.
    const uint32_t now = TickCount();
    const bool lookForRaise = now - lastRaiseCheck >= RaiseCheckIntervalMs;
    if (lookForRaise) lastRaiseCheck = now;
    if (lookForRaise && instance && instance->TakeRaiseRequest()) {
        if (SDL_GetWindowFlags(window->window) & SDL_WINDOW_MINIMIZED) {
            SDL_RestoreWindow(window->window);
        }
        SDL_RaiseWindow(window->window);
        input = RawInput{};
        input.kind = RawInputKind::RaiseRequest;
        return true;
    }
    // The idle wait has just gathered the window system's events; gathering them again
    // on every poll only costs time, so that is done here only when no wait came between.
    if (!pumpedByWait) SDL_PumpEvents();
    pumpedByWait = false;
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
        if (TranslateEvent(&e, input)) {
            skipIdleWait.store(true, std::memory_order_relaxed);
            return true;
        }
    }
    return false;
}

}  // namespace plat
