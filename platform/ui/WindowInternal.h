// The window system's internal state, shared by the files of platform/ui/ only.
// Nothing outside platform/ui/ includes this header.
#pragma once

#include "platform/ui/Gdi.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Window.h"

#include <array>
#include <cstdint>
#include <vector>

namespace plat {

inline constexpr int MaxWindows = 200;  // fits the one-byte owner map with room to spare
inline constexpr int MaxClasses = 32;
inline constexpr int MaxClassName = 64;
inline constexpr int QueueCapacity = 512;
inline constexpr std::uint32_t IdleWaitMs = 10;
inline constexpr std::uint32_t LongestIdleWaitMs = 1000;  // what SetIdleWait takes at most

struct ClassRecord {
    bool used = false;
    wchar_t name[MaxClassName] = {};
    WindowClass info;  // info.name points at name above
};

struct Window {
    bool alive = false;
    bool constructed = false;  // MsgCreate has returned
    bool destroying = false;
    std::uint8_t index = 0;    // slot + 1: the window's mark in the owner map
    std::uint32_t serial = 0;  // creation order
    WindowProc proc = nullptr;
    wchar_t className[MaxClassName] = {};
    std::uint32_t classStyle = 0;
    ColorRef background = NoColor;
    wchar_t text[MaxWindowText] = {};
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    std::int32_t id = 0;
    Rect rect;                      // parent client pixels for a child, screen pixels otherwise
    Window* parent = nullptr;       // children only
    Window* owner = nullptr;        // top-level windows only
    std::vector<Window*> children;  // bottom of the z-order first
    void* userData = nullptr;
    void* classContext = nullptr;  // WindowClass::context at creation
    Rect update;                   // client pixels; empty when nothing to repaint
    bool erase = false;
    Window* lastFocus = nullptr;  // top-level windows: the focus when it was last active
};

struct UiState {
    std::array<Window, MaxWindows> windows;
    int nextSlot = 0;
    std::uint32_t nextSerial = 1;
    std::array<ClassRecord, MaxClasses> classes;
    std::vector<Window*> zOrder;  // top-level windows, front first

    Window* active = nullptr;
    Window* focus = nullptr;
    Window* capture = nullptr;
    bool captureExplicit = false;  // set by SetCapture, not by a stylus down
    Window* activeBeforeLoss = nullptr;

    std::array<Message, QueueCapacity> queue;
    std::array<bool, QueueCapacity> queueFromInput{};  // made by input routing
    std::array<bool, QueueCapacity> queuePurged{};     // addressed to a window since destroyed
    int queueHead = 0;
    int queueCount = 0;
    int pendingInput = 0;       // queued messages that came from raw input
    bool keyUpPending = false;  // the key-up of the last raw key press is still to be queued
    Message keyUp;

    PeekHook hook = nullptr;
    void* hookContext = nullptr;
    KeyHook keyHook = nullptr;
    void* keyHookContext = nullptr;
    std::uint32_t idleWaitMs = IdleWaitMs;  // SetIdleWait

    std::array<std::uint16_t, ScreenWidth * ScreenHeight> screen{};
    std::array<std::uint8_t, ScreenWidth * ScreenHeight> owners{};
    // Counts the changes of the owner map, so that what is learnt from it can be kept.
    std::uint32_t ownersGeneration = 1;
    // For each owner mark: a rectangle of screen pixels that all carry it, as found for
    // the map of that generation (WholeOwnedArea).
    struct WholeArea {
        std::uint32_t generation = 0;
        Rect rect;
    };
    std::array<WholeArea, MaxWindows + 1> wholeAreas{};
    // The screen rows changed since the last hand-over to the backend, top to bottom - 1
    // (none when top >= bottom), and the backend generation handed over to.
    int dirtyTop = 0;
    int dirtyBottom = ScreenHeight;
    std::uint32_t presentedGeneration = 0;
    wchar_t shownTitle[MaxWindowText] = {};
    bool titleValid = false;
};

UiState& Ui();
// Notes that screen rows top to bottom - 1 changed (to be handed to the backend).
inline void MarkScreenRows(int top, int bottom) {
    UiState& ui = Ui();
    if (top < ui.dirtyTop) ui.dirtyTop = top;
    if (bottom > ui.dirtyBottom) ui.dirtyBottom = bottom;
}

// The window behind a pointer, or null when it is not a live window.
Window* Live(const Window* window);
Window* WindowAtIndex(std::uint8_t index);
// The window's rectangle in screen pixels.
Rect ScreenRect(const Window* window);
// True when the window and every parent are visible and constructed.
bool IsShown(const Window* window);
// Puts a top-level window (not in the z-order) at the front of its band: in front of every
// window if it is topmost, else behind the topmost ones only.
void InsertTopLevel(Window* window);

// Compositor (Compositor.cpp).
// Recomputes which window owns each screen pixel; pixels that change hands are added to
// their new owner's update area, and pixels left to no window get the desktop colour.
void RecomputeOwners();
// The window's screen rectangle below the title bar when the owner map gives the window
// every pixel of it, else an empty rectangle. Worked out once for each state of the map.
Rect WholeOwnedArea(const Window* window);
// Redraws the title bar when the title it should show changed.
void RefreshTitleBar();
void ClearScreen();

// Activation and focus helpers (Activation.cpp).
// Moves activation, focus and capture away from a window that is going away or hidden.
void ReleaseWindowState(Window* window);
void RaiseInZOrder(Window* window);
Window* SetActiveWindowState(Window* window, std::uint16_t state);

// Message queue helpers (MessageQueue.cpp).
void PurgeMessages(const Window* window);
void ResetQueue();

// Graphics (Gdi.cpp).
void ResetGraphics();

}  // namespace plat
