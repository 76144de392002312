/*
 * Works out per-user folders from the environment, and hands the help viewer, the log folder and
 * the instance calls to the current backend. The functions ending in Path only compute a name;
 * their counterparts also create the folder and give an empty string when that fails. The backend
 * is looked up afresh on every call; without one the yes-or-no calls answer false and the log goes
 * to the state folder.
 */
#include "platform/kernel/System.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/kernel/Backend.h"
#include "platform/kernel/Utf8.h"

namespace plat {

namespace {

bool IsAbsolute(const char* path) { return path && path[0] == '/'; }

// mkdir -p with mode 0700 for every folder it has to create.
bool MakeDirectories(const std::string& path) { return MakeFolders(path).empty(); }

// The environment wins over the password database. A relative path from either is passed over, and
// an empty result means that no home folder is known.
std::string HomeDirectory() {
    const char* home = std::getenv("HOME");
    if (IsAbsolute(home)) return home;
    if (const passwd* entry = getpwuid(getuid()); entry && IsAbsolute(entry->pw_dir)) {
        return entry->pw_dir;
    }
    return {};
}

}  // namespace

std::string MakeFolders(const std::string& path) {
    // The search starts at 1 so that a leading slash yields no part of its own: "/a/b" makes "/a",
    // then "/a/b", where slash is npos and the loop ends.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        if (!part.empty() && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return (part == path ? std::string() : "'" + part + "': ") + std::strerror(errno);
        if (slash == std::string::npos) break;
    }
    // mkdir gives EEXIST for a plain file too, so only this check tells whether the path really is
    // a folder.
    return IsDirectory(path) ? std::string() : "it is not a folder";
}

bool IsDirectory(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool StartHelpViewer(const std::string& document, std::string* problem) {
    Backend* backend = CurrentBackend();
    std::string why;
    const bool started = backend && backend->StartHelpViewer(document, why);
    if (problem) *problem = started ? std::string() : why;
    return started;
}

bool StartHelpViewer(const wchar_t* document, std::string* problem) {
    return StartHelpViewer(Narrow(document ? document : L""), problem);
}

std::string LogDirectory() {
    if (Backend* backend = CurrentBackend()) return backend->LogDirectory();
    return StateDirectory();
}

std::string StateDirectoryPath() {
    std::string base;
    // A relative value counts as unset. Trailing slashes are dropped below, so "/s//" gives
    // "/s/tonlark-eo".
    if (const char* state = std::getenv("XDG_STATE_HOME"); IsAbsolute(state)) {
        base = state;
    } else {
        std::string home = HomeDirectory();
        if (home.empty()) return {};
        base = home + "/.local/state";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/tonlark-eo";
}

std::string StateDirectory() {
    const std::string folder = StateDirectoryPath();
    return !folder.empty() && MakeDirectories(folder) ? folder : std::string();
}

std::string ConfigDirectoryPath() {
    std::string base;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); IsAbsolute(config)) {
        base = config;
    } else {
        std::string home = HomeDirectory();
        if (home.empty()) return {};
        base = home + "/.config";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/tonlark-eo";
}

std::string ConfigDirectory() {
    const std::string folder = ConfigDirectoryPath();
    return !folder.empty() && MakeDirectories(folder) ? folder : std::string();
}

std::string RuntimeDirectory() {
    // A folder that is named but does not exist is not created here; the state folder serves
    // instead.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); IsAbsolute(runtime) && IsDirectory(runtime)) {
        return runtime;
    }
    return StateDirectory();
}

bool OtherInstanceRunning() {
    Backend* backend = CurrentBackend();
    return backend && backend->OtherInstanceRunning();
}

bool RaiseOtherInstance() {
    Backend* backend = CurrentBackend();
    return backend && backend->RaiseOtherInstance();
}

}  // namespace plat
