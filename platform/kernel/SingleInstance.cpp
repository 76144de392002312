#include "platform/kernel/SingleInstance.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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

}  // namespace

SingleInstance::SingleInstance(std::string directory, std::string name)
    : lockPath(directory + "/" + name + ".lock"), socketPath(directory + "/" + name + ".sock") {}

SingleInstance::~SingleInstance() {
    if (listenFd >= 0) {
        close(listenFd);
        unlink(socketPath.c_str());  // still ours: we hold the lock until the next line
    }
    // The lock file itself stays: removing it would let two later starts lock two files.
    if (lockFd >= 0) close(lockFd);
}

SingleInstance::ClaimResult SingleInstance::Claim() {
    if (claimed) return result;
    claimed = true;
    int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return result = ClaimResult::Failed;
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
    bool sent = connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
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
        ucred credentials {};
        socklen_t size = sizeof credentials;
        if (getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
            credentials.uid == getuid()) {
            raise = true;
        }
        close(peer);
    }
    return raise;
}

}  // namespace plat
