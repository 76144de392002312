#pragma once
// One running instance per user, across processes: a lock file held with flock (the kernel
// drops it when the holder dies, so a crashed instance never blocks) and a unix socket on
// which the holder listens for "raise" requests from later starts. Backend-independent: a
// backend owns one and wires Claim, AskToRaise and TakeRaiseRequest into its operations.

#include <string>

namespace plat {

class SingleInstance {
public:
    enum class ClaimResult { First, Other, Failed };

    // directory holds NAME.lock and NAME.sock; it should be private to the user.
    SingleInstance(std::string directory, std::string name);
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;
    // Releases the lock and removes the socket when this instance is the first.
    ~SingleInstance();

    // Takes the lock: First (now listening), Other (another live process holds it), or
    // Failed (no lock file possible; callers then act as the first). Repeated calls give
    // the first result again.
    ClaimResult Claim();
    // Sends a raise request to the holder; false if it could not be reached.
    bool AskToRaise();
    // Accepts waiting connections without blocking; true if one of them (from a process
    // of the same user) asked to raise.
    bool TakeRaiseRequest();

private:
    std::string lockPath;
    std::string socketPath;
    int lockFd = -1;
    int listenFd = -1;
    bool claimed = false;
    ClaimResult result = ClaimResult::Failed;
};

}  // namespace plat
