// The close signals: a burst is one request, a late one forces the end.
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

TEST(CloseSignals, BurstIsOneRequestAndOnlyALateSignalForcesTheEnd) {
    // Within the grace every signal is a request; a burst of them is one request.
    EXPECT_EQ(InChild([] {
                  InstallCloseSignals(60'000);
                  if (CloseSignalWaiting() || TakeCloseSignal()) return 1;
                  for (int sig : {SIGTERM, SIGTERM, SIGHUP, SIGINT, SIGTERM}) raise(sig);
                  if (!CloseSignalWaiting() || !TakeCloseSignal()) return 2;
                  if (CloseSignalWaiting() || TakeCloseSignal()) return 3;
                  raise(SIGHUP);
                  return TakeCloseSignal() ? 0 : 4;
              }),
              0);
    // Past the grace (none here) the next signal ends the program by that signal.
    EXPECT_EQ(InChild([] {
                  InstallCloseSignals(0);
                  raise(SIGHUP);
                  if (!TakeCloseSignal()) return 1;
                  raise(SIGTERM);
                  return 2;
              }),
              128 + SIGTERM);
    // Restoring puts back what was there before.
    EXPECT_EQ(InChild([] {
                  signal(SIGTERM, SIG_IGN);
                  InstallCloseSignals(0);
                  RestoreCloseSignals();
                  raise(SIGTERM);
                  raise(SIGTERM);
                  return TakeCloseSignal() ? 1 : 0;
              }),
              0);
}

}  // namespace
}  // namespace plat
