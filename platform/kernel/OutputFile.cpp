#include "platform/kernel/OutputFile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace plat {

// The header spells the number out without including fcntl.h; a platform with another value stops
// the build here.
static_assert(CurrentFolder == AT_FDCWD, "CurrentFolder is the working folder for openat");

namespace {

// What a file that is not a regular one is, for messages.
const char* Kind(mode_t mode) {
    if (S_ISREG(mode)) return "a regular file";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "a special file";
}

std::string NotRegular(mode_t mode) {
    if (S_ISDIR(mode)) return "it is a folder";
    return std::string("it is ") + Kind(mode) + ", not a regular file";
}

// Compares device numbers, not paths, so a link or a second node leading to the null device counts
// too.
bool IsNull(const struct stat& st) {
    if (!S_ISCHR(st.st_mode)) return false;
    struct stat null {};
    return stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) && null.st_rdev == st.st_rdev;
}

std::string ErrorText(int error) { return std::strerror(error); }

// The folder part of path ("." when it has none) and its last name.
void Split(const std::string& path, std::string& folder, std::string& name) {
    // "a.txt" gives "." and "a.txt", "/a.txt" gives "/" and "a.txt". "logs/" leaves the name
    // empty, which callers must refuse.
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder = ".";
        name = path;
    } else {
        folder = slash == 0 ? "/" : path.substr(0, slash);
        name = path.substr(slash + 1);
    }
}

// Why name could not be opened, error being the open's errno: a symbolic link that is not
// to be followed, or something that is not a regular file, is named as such.
std::string WhyNotOpened(int dirFd, const std::string& name, const OutputRules& rules, int error) {
    struct stat st {};
    if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode) &&
        !rules.followLink)
        return "it is a symbolic link";
    if (fstatat(dirFd, name.c_str(), &st, rules.followLink ? 0 : AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISREG(st.st_mode))
        return NotRegular(st.st_mode);
    return ErrorText(error);
}

// Whether the opened file fd (st its status, not the null device) may be written as the
// rules say, locking and emptying it when they ask; false with the reason in why.
bool Writable(int fd, const struct stat& st, const OutputRules& rules, std::string& why) {
    if (!S_ISREG(st.st_mode)) {
        why = NotRegular(st.st_mode);
        return false;
    }
    if (rules.mustBeOwn && st.st_uid != geteuid()) {
        why = "it belongs to another user";
        return false;
    }
    if (rules.mustBeOwn && st.st_nlink > 1) {
        why = "it has other names (hard links)";
        return false;
    }
    // The lock comes before the emptying: a file another run is writing keeps its bytes.
    if (rules.exclusive && flock(fd, LOCK_EX | LOCK_NB) != 0) {
        why = errno == EWOULDBLOCK ? BusyText : ErrorText(errno);
        return false;
    }
    if (rules.empty && ftruncate(fd, 0) != 0) {
        why = ErrorText(errno);
        return false;
    }
    return true;
}

}  // namespace

int OpenOutputFile(int dirFd, const std::string& name, const OutputRules& rules, std::string& why,
                   bool* created) {
    if (created) *created = false;
    // Not O_TRUNC: nothing is emptied before it has been looked at. O_NONBLOCK: a FIFO
    // without a reader fails at once (ENXIO) instead of waiting for one. A file that is
    // not there yet is made by a second open, so that the caller knows it made it.
    int flags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (!rules.followLink) flags |= O_NOFOLLOW;
    int fd = openat(dirFd, name.c_str(), flags);
    if (fd < 0 && errno == ENOENT) {
        fd = openat(dirFd, name.c_str(), flags | O_CREAT, rules.createMode);
        if (fd >= 0 && created) *created = true;
    }
    if (fd < 0) {
        why = WhyNotOpened(dirFd, name, rules, errno);
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        why = ErrorText(errno);
        close(fd);
        return -1;
    }
    if (IsNull(st)) return fd;
    if (!Writable(fd, st, rules, why)) {
        close(fd);
        return -1;
    }
    // Writes to a regular file wait for the disk as they always do.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

void RemoveIfUnused(const std::string& path, int fd) {
    struct stat open {
    }, named{};
    const std::string target = FollowLinks(path);
    if (fstat(fd, &open) != 0 || !S_ISREG(open.st_mode) || open.st_size != 0) return;
    if (lstat(target.c_str(), &named) != 0 || named.st_dev != open.st_dev || named.st_ino != open.st_ino)
        return;
    unlink(target.c_str());
}

std::string FollowLinks(const std::string& path) {
    std::string at = path;
    // As many links as the system itself follows before it gives up.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        char target[PATH_MAX];
        const ssize_t n = readlink(at.c_str(), target, sizeof target);
        if (n <= 0 || static_cast<size_t>(n) >= sizeof target) return at;
        const std::string to(target, static_cast<size_t>(n));
        if (to[0] == '/') {
            at = to;
        } else {
            std::string folder, name;
            Split(at, folder, name);
            at = (folder == "/" ? "/" : folder + "/") + to;
        }
    }
    return path;
}

bool IsNullDevice(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && IsNull(st);
}

int OpenPrivateFolder(const std::string& path, std::string& why, bool& madePrivate) {
    madePrivate = false;
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        struct stat st {};
        // The caller tells a missing folder from a refused one by the empty text, so every other
        // failure here must give a reason.
        if (lstat(path.c_str(), &st) != 0)
            why = errno == ENOENT ? std::string() : ErrorText(error);
        else if (S_ISLNK(st.st_mode))
            why = "it is a symbolic link";
        else if (!S_ISDIR(st.st_mode))
            why = std::string("it is ") + Kind(st.st_mode) + ", not a folder";
        else
            why = ErrorText(error);
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        why = ErrorText(errno);
        close(fd);
        return -1;
    }
    if (st.st_uid != geteuid()) {
        why = "it belongs to another user";
        close(fd);
        return -1;
    }
    // Only write permission counts: 0775 becomes 0700, while 0755 stays as it is. fchmod works on
    // the open descriptor, so it changes the very folder whose owner was just checked.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        if (fchmod(fd, S_IRWXU) != 0) {
            why = "other users may write to it, and it cannot be made private: " + ErrorText(errno);
            close(fd);
            return -1;
        }
        madePrivate = true;
    }
    return fd;
}

std::string OutputPlaceProblem(const std::string& path, bool followLink) {
    struct stat st {};
    if (!followLink && lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return "it is a symbolic link";
    if (stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode) && !IsNull(st)) return NotRegular(st.st_mode);
        if (access(path.c_str(), W_OK) != 0) return ErrorText(errno);
        return "";
    }
    if (errno != ENOENT) return ErrorText(errno);
    std::string folder, name;
    Split(followLink ? FollowLinks(path) : path, folder, name);
    if (name.empty()) return "it names a folder";
    if (stat(folder.c_str(), &st) != 0) return "its folder: " + ErrorText(errno);
    if (!S_ISDIR(st.st_mode)) return "its folder: " + ErrorText(ENOTDIR);
    if (access(folder.c_str(), W_OK | X_OK) != 0) return "its folder: " + ErrorText(errno);
    return "";
}

FileIdentity IdentifyPath(const std::string& path) {
    FileIdentity id;
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        id.known = true;
        id.nullDevice = IsNull(st);
        id.device = st.st_dev;
        id.inode = st.st_ino;
        return id;
    }
    std::string folder;
    Split(FollowLinks(path), folder, id.name);
    if (id.name.empty() || stat(folder.c_str(), &st) != 0) return {};
    id.known = true;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    return id;
}

FileIdentity IdentifyOpenFile(int fd) {
    FileIdentity id;
    struct stat st {};
    if (fstat(fd, &st) != 0) return id;
    id.known = true;
    id.nullDevice = IsNull(st);
    id.device = st.st_dev;
    id.inode = st.st_ino;
    return id;
}

// Two unknown identities do not match either. Take both in the same state of the disk: one taken
// before the file was made differs from one taken after.
bool SameFile(const FileIdentity& a, const FileIdentity& b) {
    return a.known && b.known && !a.nullDevice && !b.nullDevice && a.device == b.device &&
           a.inode == b.inode && a.name == b.name;
}

}  // namespace plat
