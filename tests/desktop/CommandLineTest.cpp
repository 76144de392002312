// Command lines the desktop program refuses.
#include "DesktopHarness.h"

using namespace desktop;

namespace {

// ---- command line -------------------------------------------------------------------

TEST_F(Desktop, BadCommandLinesAreRefusedBeforeAnyWindow) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        int status;
        std::string message;
    };
    // StartX is never called here, so the first five rows must fail on their arguments alone, with
    // status 2; the values 0 and 13 lie just outside the range.
    const Case cases[] = {
        {{"--scale", "0"}, {}, 2, "'--scale' needs a whole number from 1 to 12"},
        {{"--scale", "13"}, {}, 2, "'--scale' needs a whole number"},
        {{"--scale", "2x"}, {}, 2, "'--scale' needs a whole number"},
        {{"--scale"}, {}, 2, "'--scale' needs a value"},
        {{"--script", "x"}, {}, 2, "'--script' needs --headless"},
        {{}, {"DISPLAY=:999", "WAYLAND_DISPLAY"}, 1, "cannot open the display"},
    };
    for (const Case& c : cases) {
        std::string args;
        for (const auto& a : c.args) args += a + " ";
        // Start overwrites the stored pid, so an organ that outlived the previous row's wait has
        // to be killed first.
        organ.Kill();
        StartOrgan(c.args, c.env);
        // A hang fails too: Wait then returns nothing, which equals no status.
        EXPECT_EQ(organ.Wait(10000ms), std::optional<int>(c.status)) << args;
        EXPECT_NE(OrganErrors().find(c.message), std::string::npos) << args << ": " << OrganErrors();
    }
}

}  // namespace
