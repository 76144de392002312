#pragma once
// The backend-independent part of starting the help viewer on a real desktop: turning the
// program's document name ("file:NAME.htm#Anchor") into a file URI inside the help folders,
// starting a viewer program without a shell, and telling the user in words when that did
// not work. A backend combines them in OpenHelpDocument.

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// "file:///FOLDER/NAME.htm#Anchor" for the first of folders that holds NAME.htm, or "" when
// none does or the name is not a plain file name (letters, digits, '.', '-', '_'; no path,
// no leading dot). The anchor keeps only letters, digits, '-', '_' and '.'.
std::string ResolveHelpDocument(const std::string& document, const std::vector<std::string>& folders);

// Starts argv[0] (looked up on PATH) with argv as its arguments, no shell involved, and
// does not wait for it; the child is reaped in the background. False if it did not start.
bool StartDetached(const std::vector<std::string>& argv);

// How a watched start went: the program did not start (error: its errno), it ended with a
// non-zero status (status), or it ended well or still ran when the watch was over.
struct WatchedStart {
    enum class Outcome { Running, NotStarted, Failed } outcome = Outcome::NotStarted;
    int error = 0;
    int status = 0;  // exit status, or 128 + the signal that ended it
};

// StartDetached, then waits at most watchMs for the program to fail early (a viewer that
// has nothing to open the document with ends at once). The wait ends as soon as it exits.
WatchedStart StartWatched(const std::vector<std::string>& argv, uint32_t watchMs);

// How long the help viewer is watched before it is taken to work: long enough for a viewer
// that cannot open anything to say so, short enough not to hold up the organ for long.
inline constexpr uint32_t HelpViewerWatchMs = 500;

// Where the help documents are looked for, in this order: beside the installed program
// (PREFIX/share/tonlark-eo/docs for PREFIX/bin/tonlark-eo), the source tree's docs/ folder
// (a program run from its build), and the install prefix chosen at build time.
std::vector<std::string> DefaultHelpFolders();

// Opens document with viewer (the program and its first arguments; the document's file URI
// is added as the last): true when the viewer started and had not failed after watchMs.
// Otherwise false, and problem says for the user what went wrong and where the document is
// (or where it was looked for).
bool OpenHelpDocument(const std::string& document, const std::vector<std::string>& folders,
                      const std::vector<std::string>& viewer, uint32_t watchMs, std::string& problem);

}  // namespace plat
