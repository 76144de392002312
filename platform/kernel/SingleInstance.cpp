#include "platform/kernel/SingleInstance.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/kernel/System.h"

namespace plat {

namespace {

bool FillAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

constexpr char RaiseRequestText[] = "raise\n";
constexpr char BaseName[] = "tonlark-eo";
constexpr size_t LongestScope = 48;

bool IsAbsolute(const char* path) { return path && path[0] == '/'; }

// A folder of ours that no other user may enter or list.
bool IsPrivate(const struct stat& info) {
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

bool IsPrivateFolder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && IsPrivate(info);
}

// The peer of a connected or accepted unix socket is a process of our own user.
bool PeerIsOurs(int sock) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return getsockopt(sock, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
           size == sizeof credentials && credentials.uid == geteuid();
}

}  // namespace

std::string InstanceDirectory(std::string& note) {
    return InstanceDirectory(std::getenv("XDG_RUNTIME_DIR"), std::getenv("TMPDIR"), StateDirectory(), note);
}

std::string InstanceDirectory(const char* runtime, const char* temporary, const std::string& fallback,
                              std::string& note) {
    note.clear();
    if (IsAbsolute(runtime) && IsPrivateFolder(runtime)) return runtime;
    // A shared or missing runtime folder: a folder of our own in the temporary one, which
    // anyone may have made first, so it is taken only when it is ours and no link.
    std::string folder = IsAbsolute(temporary) ? temporary : "/tmp";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    folder += std::string("/") + BaseName + "-" + std::to_string(geteuid());
    std::string why;
    struct stat info {};
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        why = std::strerror(errno);
    } else if (lstat(folder.c_str(), &info) != 0) {
        why = std::strerror(errno);
    } else if (S_ISLNK(info.st_mode)) {
        why = "is a symbolic link";
    } else if (!S_ISDIR(info.st_mode)) {
        why = "is not a folder";
    } else if (info.st_uid != geteuid()) {
        why = "belongs to another user";
    } else if ((info.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0) {
        why = std::string("cannot be made private: ") + std::strerror(errno);
    } else {
        return folder;
    }
    // Someone else's folder, or one that cannot be had: ours is elsewhere, and it is said,
    // since without it a second organ would not find the first.
    note = "the folder '" + folder + "' " + why;
    if (!fallback.empty() && lstat(fallback.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
        info.st_uid == geteuid() && ((info.st_mode & 077) == 0 || chmod(fallback.c_str(), 0700) == 0)) {
        note += "; the single-instance lock is kept in '" + fallback + "' instead";
        return fallback;
    }
    note += "; a second organ started now will not find this one";
    return {};
}

std::string InstanceName(const std::string& scope) {
    if (scope.empty()) return BaseName;
    static const char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : scope) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '.' || c == ':' || c == '_' || c == '-';
        if (plain) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 0xF];
        }
    }
    if (encoded.size() > LongestScope) {
        // FNV-1a over the scope: the socket's path must stay short.
        uint64_t hash = 14695981039346656037ull;
        for (unsigned char c : scope) hash = (hash ^ c) * 1099511628211ull;
        encoded.clear();
        for (int shift = 60; shift >= 0; shift -= 4) encoded += hex[(hash >> shift) & 0xF];
    }
    return std::string(BaseName) + "-" + encoded;
}

SingleInstance::SingleInstance(std::string directory, std::string name)
    : directory(directory),
      lockPath(directory + "/" + name + ".lock"),
      socketPath(directory + "/" + name + ".sock") {}

SingleInstance::~SingleInstance() {
    if (listenFd >= 0) {
        close(listenFd);
        unlink(socketPath.c_str());  // still ours: we hold the lock until the next line
    }
    // The lock file itself stays: removing it would let two later starts lock two files.
    if (lockFd >= 0) close(lockFd);
}

void SingleInstance::RemoveSocketFile() const {
    if (listenFd >= 0) unlink(socketPath.c_str());  // ours while we hold the lock
}

SingleInstance::ClaimResult SingleInstance::Claim() {
    if (claimed) return result;
    claimed = true;
    // In a folder others may write to, anyone could hold a lock by our name.
    if (!IsPrivateFolder(directory)) return result = ClaimResult::Failed;
    int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) return result = ClaimResult::Failed;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
        close(fd);
        return result = ClaimResult::Failed;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return result = (errno == EWOULDBLOCK) ? ClaimResult::Other : ClaimResult::Failed;
    }
    lockFd = fd;
    // The pid in the lock file is for people looking; the lock alone decides.
    std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(lockFd, 0) == 0) {
        [[maybe_unused]] ssize_t written = write(lockFd, pid.data(), pid.size());
    }

    // A socket left by a crashed holder is stale now that we hold the lock.
    sockaddr_un address;
    if (FillAddress(socketPath, address)) {
        unlink(socketPath.c_str());
        int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (sock >= 0 && bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            listen(sock, 8) == 0) {
            listenFd = sock;
        } else if (sock >= 0) {
            close(sock);
        }
    }
    return result = ClaimResult::First;
}

bool SingleInstance::AskToRaise() {
    sockaddr_un address;
    if (!FillAddress(socketPath, address)) return false;
    int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0) return false;
    // The listener must be one of ours: a request tells its receiver that we run.
    bool sent = connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                PeerIsOurs(sock) &&
                send(sock, RaiseRequestText, sizeof RaiseRequestText - 1, MSG_NOSIGNAL) ==
                    static_cast<ssize_t>(sizeof RaiseRequestText - 1);
    close(sock);
    return sent;
}

bool SingleInstance::TakeRaiseRequest() {
    if (listenFd < 0) return false;
    bool raise = false;
    for (;;) {
        int peer = accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (peer < 0) break;
        // Only processes of our own user may raise us; the connection is the request (its
        // text may not have arrived yet, and reading it is not worth a blocking wait).
        if (PeerIsOurs(peer)) raise = true;
        close(peer);
    }
    return raise;
}

}  // namespace plat
