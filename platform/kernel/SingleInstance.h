#pragma once
// One running instance per user and display, across processes: a lock file held with flock
// (the kernel drops it when the holder dies, so a crashed instance never blocks) and a unix
// socket on which the holder listens for "raise" requests from later starts. Only files of
// our own user in a folder private to that user count; a raise request goes only to, and
// is only taken from, a process of the same user. Backend-independent: a backend owns one
// and wires Claim, AskToRaise and TakeRaiseRequest into its operations.

#include <string>

namespace plat {

// The folder for the lock and the socket: $XDG_RUNTIME_DIR when it is an absolute folder of
// our own user that no one else may enter, else TMP/tonlark-eo-UID (TMP is $TMPDIR when
// absolute, else /tmp), created private, refused if it is a link or another user's. When
// that one is refused, the fallback folder (the state folder) when it is our own, made
// private; "" when none will do. note says, for the user, why the temporary folder was
// refused and what is used instead; "" when nothing needs saying. The second form takes
// the folders as given.
std::string InstanceDirectory(std::string& note);
std::string InstanceDirectory(const char* runtime, const char* temporary, const std::string& fallback,
                              std::string& note);

// The base name of the files for one display: "tonlark-eo-SCOPE", SCOPE being scope with
// every byte but letters, digits and ".:_-" as %XX (a long one is shortened to a hash), or
// "tonlark-eo" when scope is empty.
std::string InstanceName(const std::string& scope);

class SingleInstance {
public:
    enum class ClaimResult { First, Other, Failed };

    // directory holds NAME.lock and NAME.sock; it must be the user's and private to the
    // user, else Claim fails.
    SingleInstance(std::string directory, std::string name);
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;
    // Releases the lock and removes the socket when this instance is the first.
    ~SingleInstance();

    // Takes the lock: First (now listening), Other (another live process holds it), or
    // Failed (no lock file of our own possible, or the folder is not private; callers then
    // act as the first). Repeated calls give the first result again.
    ClaimResult Claim();
    // Sends a raise request to the holder; false if it could not be reached or the one
    // listening is not of our user.
    bool AskToRaise();
    // Accepts waiting connections without blocking; true if one of them (from a process
    // of the same user) asked to raise.
    bool TakeRaiseRequest();
    // Removes the socket's file when this instance is the first, and nothing else: safe
    // from any thread, for a program that ends without its destructors.
    void RemoveSocketFile() const;

private:
    std::string directory;
    std::string lockPath;
    std::string socketPath;
    int lockFd = -1;
    int listenFd = -1;
    bool claimed = false;
    ClaimResult result = ClaimResult::Failed;
};

}  // namespace plat
