#pragma once
// The files the program writes (the diagnostic log and the recording), opened so that
// whatever sits at their place cannot hold up the start or take what is written: the open
// never waits (a FIFO without a reader, a device), only a regular file or the null device
// is taken, and a regular file is emptied only once it has been checked. Also the checks
// made before the start: whether a path can take output at all, and whether two paths name
// the same file. Every output is held under an exclusive lock while it is open, so that a
// second writer (another run of the program) is refused instead of tearing the file.

#include <cstdint>
#include <string>

namespace plat {

struct OutputRules {
    bool followLink = true;      // false: a symbolic link at the last name is refused
    bool mustBeOwn = false;      // the file must belong to the user running the program and
                                 // have no other name (a hard link made by someone else)
    unsigned createMode = 0666;  // permissions of a file created here (less the umask)
    bool exclusive = true;       // take an exclusive lock for as long as the descriptor is open;
                                 // a file another holds locked is refused
    bool empty = true;           // empty the file once it has been checked (and locked)
};

// Why a file is refused when another program holds it.
inline constexpr const char* BusyText = "another program is writing it";

// Opens name for writing, relative to the folder open as dirFd (or to the working folder
// when dirFd is CurrentFolder), creating it when missing. Returns the descriptor (close on
// exec), or -1 with why saying what is wrong in a few words, e.g. "it is a FIFO, not a
// regular file" or "No such file or directory".
inline constexpr int CurrentFolder = -100;  // the value openat() takes for it
// created, when given, says whether the open made the file.
int OpenOutputFile(int dirFd, const std::string& name, const OutputRules& rules, std::string& why,
                   bool* created = nullptr);

// Removes the file at path when it is still the empty file open as fd (one this program
// made and never wrote); a link at path is followed to the name it made.
void RemoveIfUnused(const std::string& path, int fd);

// The name a file written at path ends up as: symbolic links at the last name followed,
// also one that points where nothing is yet (the open would create its target). path itself
// when it is no link, or when the links go round in a circle.
std::string FollowLinks(const std::string& path);

// True when the open file fd is the null device (output to it is taken and dropped).
bool IsNullDevice(int fd);

// Opens the folder path without following a link at its last name, as the place of the
// program's own files: it must be a folder of the user's. When group or others may write
// to it, it is made private (mode 0700) and madePrivate says so. Returns the folder's
// descriptor (close on exec), or -1 with why; why is "" when nothing is at path.
int OpenPrivateFolder(const std::string& path, std::string& why, bool& madePrivate);

// Before anything is opened: "" when a file could be written at path (an existing regular
// file or the null device that may be written, or a missing file in a folder that may be
// written), otherwise what stands in the way, e.g. "it is a folder". Never creates,
// opens or empties anything. A link is followed to where it points (also where nothing is
// yet), or with followLink false refused.
std::string OutputPlaceProblem(const std::string& path, bool followLink = true);

// Names one file as the system knows it: its device and inode when it exists, otherwise
// its folder's device and inode and its last name (so that "a.txt" and "./a.txt" match
// before either exists); a link to where nothing is yet names the file it would create.
// known is false when neither the file nor its folder exists.
struct FileIdentity {
    bool known = false;
    bool nullDevice = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    std::string name;  // last name of a file not yet made; "" for an existing one
};
FileIdentity IdentifyPath(const std::string& path);
// The file open as fd (standard input, for a script read from it).
FileIdentity IdentifyOpenFile(int fd);
// True when both name the same file; never for the null device, where outputs meet
// without harm.
bool SameFile(const FileIdentity& a, const FileIdentity& b);

}  // namespace plat
