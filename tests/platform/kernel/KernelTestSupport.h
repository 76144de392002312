// What the kernel's tests share: a fresh folder of their own, and a body run in a child
// process.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace plat::kerneltest {

inline std::string FreshFolder(const std::string& name) {
    std::string path = ::testing::TempDir() + "kernel_" + name + "_XXXXXX";
    EXPECT_NE(mkdtemp(path.data()), nullptr);
    return path;
}

// Runs body in a child process and returns how it ended: its exit status, or 128 + the
// signal that ended it.
template <typename Body>
int InChild(Body body) {
    const pid_t child = fork();
    if (child == 0) _exit(body());
    int raw = 0;
    if (child < 0 || waitpid(child, &raw, 0) != child) return -1;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

}  // namespace plat::kerneltest
