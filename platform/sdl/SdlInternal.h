// What the desktop backend's own files share (SdlBackend.cpp, SdlInput.cpp, SdlSound.cpp):
// the window's state, the main loop's waits, the wall clock, and the latest start of a sound
// that the audio thread notes for the latency log.
#pragma once

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "platform/kernel/Backend.h"

namespace plat {

struct SdlWindowState {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    uint16_t screen[ScreenWidth * ScreenHeight] = {};
    bool haveScreen = false;
};

namespace sdl {

inline constexpr uint32_t LongestIdleWaitMs = 1000;
inline constexpr uint32_t ShortIdleWaitMs = 10;  // longer waits are ended by the waker (SdlWakeWatch)
inline constexpr uint32_t MinRedrawIntervalMs = 16;
inline constexpr uint32_t RaiseCheckIntervalMs = 50;

// Where the screen lies in a window of pixelWidth x pixelHeight real pixels: scaled by the
// largest whole factor that fits (at least 1) and centred.
inline SDL_Rect ScreenPlacement(int pixelWidth, int pixelHeight) {
    const int factor = std::max(1, std::min(pixelWidth / ScreenWidth, pixelHeight / ScreenHeight));
    return {(pixelWidth - ScreenWidth * factor) / 2, (pixelHeight - ScreenHeight * factor) / 2,
            ScreenWidth * factor, ScreenHeight * factor};
}

// The wall clock in nanoseconds, the latency log's time.
int64_t WallClockNs();

// The latest start of a sound after silence, and how many there were: written by the audio
// thread, read by the latency log on the user-interface thread.
extern std::atomic<int64_t> soundStartNs;
extern std::atomic<uint32_t> soundStarts;

}  // namespace sdl
}  // namespace plat
