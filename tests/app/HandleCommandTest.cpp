// Tests of the application's command handling while start-up has not finished: a box shown
// during start-up (no sound device, say) runs its own message loop, and a command that
// arrives then must not reach a display, synthesiser or keyboard that is not set up yet.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "app/OrganApp.h"
#include "app/display/BlitBuf.h"
#include "tests/app/SilentPanel.h"

namespace {

using testapp::SilentPanel;

// A display that counts every use instead of drawing.
struct RecordingDisplay : BlitBuf {
    void Paint() override { ++uses; }
    void PaintRect(int32_t, int32_t, int32_t, int32_t) override { ++uses; }
    void BlitTest() override { ++uses; }
    int uses = 0;
};

TEST(HandleCommand, OrganCommandsBeforeStartupFinishedAreTakenAndDoNothing) {
    // Test, Test All, Test Synth, Time, Test API and the instruments.
    const uint16_t commands[] = {40007, 40011, 40012, 40013, 40015, 40033, 40037, 40042};
    for (const uint16_t command : commands) {
        RecordingDisplay display;
        SilentPanel panel;
        // Constructed, not started: ready is false, nothing is set up.
        auto app = std::make_unique<OrganApp>(&display, &panel);
        app->synth.silent = true;
        EXPECT_TRUE(app->HandleCommand(command)) << "command " << command;
        EXPECT_EQ(display.uses, 0) << "command " << command;
        EXPECT_TRUE(app->synth.silent) << "command " << command;
        EXPECT_EQ(app->keyboard.GetProgram(), 0) << "command " << command;
        EXPECT_FALSE(app->repaintPending) << "command " << command;
    }
}

TEST(HandleCommand, PauseAndResumeWorkBeforeStartupFinished) {
    RecordingDisplay display;
    SilentPanel panel;
    auto app = std::make_unique<OrganApp>(&display, &panel);
    EXPECT_TRUE(app->HandleCommand(40030));
    EXPECT_TRUE(app->paused);
    EXPECT_TRUE(app->HandleCommand(40031));
    EXPECT_FALSE(app->paused);
    EXPECT_FALSE(app->HandleCommand(12345));  // unknown: left to the default handling
}

}  // namespace
