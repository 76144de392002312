// The state folder of the system services.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/headless/HeadlessBackend.h"
#include "platform/kernel/CloseSignals.h"
#include "platform/kernel/HelpLauncher.h"
#include "platform/kernel/SingleInstance.h"
#include "platform/kernel/System.h"
#include "platform/kernel/WavWriter.h"
#include "platform/kernel/WaveOut.h"
#include "tests/platform/kernel/KernelTestSupport.h"

namespace plat {
namespace {

using kerneltest::FreshFolder;
using kerneltest::InChild;

// StateDirectory follows the environment at each call, so the test changes variables of the whole
// process and puts XDG_STATE_HOME back at the end.
TEST(StateDirectory, FollowsXdgStateHomeAndIsPrivate) {
    const char* saved = std::getenv("XDG_STATE_HOME");
    // Copied at once, because setenv may invalidate the text getenv points to; later the pointer
    // only tells set from unset.
    std::string savedValue = saved ? saved : "";
    // Neither deeper nor state exists yet, so the missing parents must be made too, not just the
    // last folder.
    std::string base = FreshFolder("state") + "/deeper/state";
    setenv("XDG_STATE_HOME", base.c_str(), 1);
    EXPECT_EQ(StateDirectory(), base + "/tonlark-eo");
    struct stat info {};
    ASSERT_EQ(stat((base + "/tonlark-eo").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A relative value is not a place: the home folder's default is used instead.
    setenv("XDG_STATE_HOME", "relative/state", 1);
    std::string home = FreshFolder("home");
    const char* savedHome = std::getenv("HOME");
    std::string savedHomeValue = savedHome ? savedHome : "";
    // Set before the call, so that the default path is made in a fresh folder and not in the real
    // home.
    setenv("HOME", home.c_str(), 1);
    EXPECT_EQ(StateDirectory(), home + "/.local/state/tonlark-eo");
    setenv("HOME", savedHomeValue.c_str(), 1);
    // Unset and empty are different states, so a variable that was missing is removed again.
    if (saved) {
        setenv("XDG_STATE_HOME", savedValue.c_str(), 1);
    } else {
        unsetenv("XDG_STATE_HOME");
    }
}

}  // namespace
}  // namespace plat
