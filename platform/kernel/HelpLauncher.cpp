#include "platform/kernel/HelpLauncher.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace plat {

namespace {

bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '_' || c == '.';
}

bool IsPlainName(const std::string& name) {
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

}  // namespace

std::string ResolveHelpDocument(const std::string& document,
                                const std::vector<std::string>& folders) {
    constexpr char Scheme[] = "file:";
    if (document.rfind(Scheme, 0) != 0) return {};
    std::string rest = document.substr(sizeof Scheme - 1);
    std::string anchor;
    if (size_t hash = rest.find('#'); hash != std::string::npos) {
        anchor = rest.substr(hash + 1);
        rest.resize(hash);
    }
    if (!IsPlainName(rest)) return {};
    for (char c : anchor) {
        if (!IsNameChar(c)) return {};
    }
    for (const std::string& folder : folders) {
        if (folder.empty() || folder[0] != '/') continue;
        std::string path = folder + "/" + rest;
        if (!IsRegularFile(path)) continue;
        std::string uri = "file://" + UriPath(path);
        if (!anchor.empty()) uri += "#" + anchor;
        return uri;
    }
    return {};
}

bool StartDetached(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty()) return false;
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
    std::thread([child] {
        int status = 0;
        waitpid(child, &status, 0);
    }).detach();
    return true;
}

}  // namespace plat
