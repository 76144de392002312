// The waker of the desktop's long idle waits, on SDL's event queue alone (no window): a
// wake request signalled during a wait ends it at once, one that came before the wait
// keeps the wait from beginning, and a signal with nothing new leaves the wait be.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>

#include "platform/kernel/UiWake.h"
#include "platform/sdl/SdlWakeWatch.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

class SdlWakeWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
        eventType = SDL_RegisterEvents(1);
        ASSERT_NE(eventType, static_cast<uint32_t>(-1));
    }
    void TearDown() override { SDL_Quit(); }

    // Waits at most ms in SDL for an event; the time it took, and whether ours ended it.
    Clock::duration Wait(int ms, bool& ours) {
        const auto start = Clock::now();
        SDL_Event event{};
        ours = SDL_WaitEventTimeout(&event, ms) == 1 && event.type == eventType;
        return Clock::now() - start;
    }

    uint32_t eventType = 0;
};

TEST_F(SdlWakeWatchTest, ASignalledRequestEndsTheWaitAndOneBeforeItKeepsItFromBeginning) {
    plat::SdlWakeWatch watch(eventType);
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(watch.Begin(plat::UiWakeRequests()));
        plat::RequestUiWake();
        plat::SignalUiWake();
        bool ours = false;
        EXPECT_LT(Wait(5000, ours), 2s) << "round " << round;
        EXPECT_TRUE(ours);
        watch.End();
    }
    const uint64_t seen = plat::UiWakeRequests();
    plat::RequestUiWake();  // not yet signalled: the watch looks for it itself
    EXPECT_FALSE(watch.Begin(seen));
}

TEST_F(SdlWakeWatchTest, ASignalWithNothingNewLeavesTheWaitBe) {
    plat::SdlWakeWatch watch(eventType);
    ASSERT_TRUE(watch.Begin(plat::UiWakeRequests()));
    plat::SignalUiWake();
    bool ours = true;
    EXPECT_GE(Wait(300, ours), 250ms);
    EXPECT_FALSE(ours);
    watch.End();
}

}  // namespace
