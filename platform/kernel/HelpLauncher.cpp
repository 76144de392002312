/*
 * Turns a document name into a file URI inside one of the given folders and hands it to a viewer
 * started as a child process. OpenHelpDocument splits the name, searches the folders in order,
 * appends the URI to the viewer's arguments and words any failure for the user. StartWatched
 * spawns the program and leaves a detached thread to reap it, while the caller waits a bounded
 * time on state both share. StartDetached is the same start with a watch of zero.
 */
#include "platform/kernel/HelpLauncher.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#ifndef TONLARK_INSTALL_DOCS_DIR
#define TONLARK_INSTALL_DOCS_DIR ""
#endif
#ifndef TONLARK_SOURCE_DOCS_DIR
#define TONLARK_SOURCE_DOCS_DIR ""
#endif

extern char** environ;

namespace plat {

namespace {

bool IsNameChar(char c) {
    // Explicit ranges keep the answer independent of the locale.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
}

bool IsPlainName(const std::string& name) {
    // With no slash allowed and no leading dot, "..", hidden files and paths out of the folder are
    // ruled out.
    if (name.empty() || name[0] == '.') return false;
    for (char c : name) {
        if (!IsNameChar(c)) return false;
    }
    return true;
}

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Percent-encodes what may not stand in a file URI's path as it is.
std::string UriPath(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // The bytes are taken unsigned, as a negative char would index outside hex. A space (0x20)
    // becomes %20, and a two-byte UTF-8 letter becomes two escapes.
    for (unsigned char c : path) {
        if (IsNameChar(static_cast<char>(c)) || c == '/' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

// The document's file name and anchor, or false when it is not "file:NAME[#Anchor]" with a
// plain name and anchor.
bool SplitDocument(const std::string& document, std::string& name, std::string& anchor) {
    constexpr char Scheme[] = "file:";
    if (document.rfind(Scheme, 0) != 0) return false;
    // sizeof counts the terminating zero, so this skips the 5 characters of the scheme:
    // "file:stops.htm#Reeds" gives name "stops.htm" and anchor "Reeds". The outputs are already
    // changed when a later check refuses them.
    name = document.substr(sizeof Scheme - 1);
    anchor.clear();
    // The split is at the first '#'; a second one lands in the anchor and is refused there. An
    // empty anchor is accepted, and FileUri then leaves out the '#'.
    if (size_t hash = name.find('#'); hash != std::string::npos) {
        anchor = name.substr(hash + 1);
        name.resize(hash);
    }
    if (!IsPlainName(name)) return false;
    for (char c : anchor) {
        if (!IsNameChar(c)) return false;
    }
    return true;
}

// The path of the document in the first folder that holds it, or "".
std::string FindDocument(const std::string& name, const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
        if (folder.empty() || folder[0] != '/') continue;
        std::string path = folder + "/" + name;
        if (IsRegularFile(path)) return path;
    }
    return {};
}

std::string FileUri(const std::string& path, const std::string& anchor) {
    std::string uri = "file://" + UriPath(path);
    if (!anchor.empty()) uri += "#" + anchor;
    return uri;
}

}  // namespace

std::string ResolveHelpDocument(const std::string& document, const std::vector<std::string>& folders) {
    std::string name, anchor;
    if (!SplitDocument(document, name, anchor)) return {};
    const std::string path = FindDocument(name, folders);
    return path.empty() ? std::string() : FileUri(path, anchor);
}

bool StartDetached(const std::vector<std::string>& argv) {
    // A program that started and failed at once still counts as started here.
    return StartWatched(argv, 0).outcome != WatchedStart::Outcome::NotStarted;
}

WatchedStart StartWatched(const std::vector<std::string>& argv, uint32_t watchMs) {
    WatchedStart start;
    if (argv.empty() || argv[0].empty()) {
        start.error = ENOENT;
        return start;
    }
    // The pointers borrow the strings in argv, which outlive the spawn call; the list must end
    // with a null pointer.
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
#ifdef __EMSCRIPTEN__
    // The web build starts no programs: a page opens its help in the browser.
    (void)watchMs;
    start.error = ENOSYS;
    return start;
#else
    pid_t child = 0;
    if (const int error = posix_spawnp(&child, args[0], nullptr, nullptr, args.data(), environ)) {
        start.error = error;
        return start;
    }
    // The reaper outlives a watch that ends first; what they share lives as long as either.
    struct Shared {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        int status = 0;
    };
    // Held by shared_ptr because the caller may return at the end of the watch while the thread
    // still sits in waitpid.
    auto shared = std::make_shared<Shared>();
    std::thread([child, shared] {
        int raw = 0;
        // A signal can interrupt the wait before the child has ended, so it is taken up again.
        while (waitpid(child, &raw, 0) < 0 && errno == EINTR) {
        }
        std::lock_guard lock(shared->mutex);
        shared->done = true;
        // The shell's convention: an exit with 3 gives 3, an end by signal 9 gives 137.
        shared->status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        shared->ended.notify_all();
    }).detach();
    std::unique_lock lock(shared->mutex);
    // The predicate covers a child that ended before the wait began as well as spurious wake-ups.
    // With watchMs 0 it is looked at without waiting for the child.
    shared->ended.wait_for(lock, std::chrono::milliseconds(watchMs), [&] { return shared->done; });
    start.outcome = WatchedStart::Outcome::Running;
    if (shared->done && shared->status != 0) {
        start.outcome = WatchedStart::Outcome::Failed;
        start.status = shared->status;
    }
    return start;
#endif
}

std::vector<std::string> DefaultHelpFolders() {
    std::vector<std::string> folders;
    char exe[4096];
    // readlink adds no terminating zero, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        // PREFIX/bin/tonlark-eo or PREFIX/libexec/tonlark-eo/tonlark-eo-desktop (the
        // installed desktop program) -> PREFIX/share/tonlark-eo/docs
        std::string path(exe, static_cast<size_t>(n));
        // The first cut only removes the program's name; the next two each give a candidate.
        // /opt/eo/bin/tonlark-eo gives /opt/eo/share/tonlark-eo/docs, then
        // /opt/share/tonlark-eo/docs. The libexec layout needs the third cut to reach its prefix.
        for (int up = 0; up < 3; ++up) {
            const size_t slash = path.rfind('/');
            if (slash == std::string::npos || slash == 0) break;
            path.erase(slash);
            if (up > 0) folders.push_back(path + "/share/tonlark-eo/docs");
        }
    }
    struct stat info {};
    if (stat(TONLARK_SOURCE_DOCS_DIR, &info) == 0 && S_ISDIR(info.st_mode)) {
        folders.emplace_back(TONLARK_SOURCE_DOCS_DIR);
    }
    // Added without looking whether it exists; FindDocument passes over a folder that lacks the
    // document.
    if (std::strlen(TONLARK_INSTALL_DOCS_DIR) > 0) folders.emplace_back(TONLARK_INSTALL_DOCS_DIR);
    return folders;
}

bool OpenHelpDocument(const std::string& document, const std::vector<std::string>& folders,
                      const std::vector<std::string>& viewer, uint32_t watchMs, std::string& problem) {
    problem.clear();
    std::string name, anchor;
    // Takes the same steps as ResolveHelpDocument, whose empty result would not tell a bad name
    // from a missing document.
    if (!SplitDocument(document, name, anchor)) {
        problem = "The help document \"" + document + "\" is not a file name.";
        return false;
    }
    const std::string path = FindDocument(name, folders);
    if (path.empty()) {
        problem = "Cannot find the help document " + name + ". It was looked for in:";
        for (const std::string& folder : folders) {
            // Lists just the folders FindDocument really searched.
            if (!folder.empty() && folder[0] == '/') problem += "\n" + folder;
        }
        return false;
    }
    const std::string program = viewer.empty() ? std::string() : viewer.front();
    std::vector<std::string> argv = viewer;
    argv.push_back(FileUri(path, anchor));
    const WatchedStart start = StartWatched(argv, watchMs);
    switch (start.outcome) {
    case WatchedStart::Outcome::Running:
        return true;
    case WatchedStart::Outcome::NotStarted:
        problem = "Cannot start the help viewer " + program + " (" + std::strerror(start.error) + ").";
        break;
    case WatchedStart::Outcome::Failed:
        problem = "The help viewer " + program + " could not open the document (status " +
                  std::to_string(start.status) + ").";
        break;
    }
    // Both failures arrive here; the plain path is shown, not the escaped URI.
    problem += "\n\nOpen it in a web browser:\n" + path;
    return false;
}

}  // namespace plat
