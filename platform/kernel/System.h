#pragma once
// System services the organ uses: the help viewer, the log's folder, the per-user state
// folder, and the cross-process part of the single-instance search.

#include <string>

namespace plat {

// Starts the help viewer on document, e.g. "file:Tonlark-EO.htm#Main_Contents". The result
// says whether the viewer could be started; the program is free to ignore it. When it is
// false and problem is given, *problem gets a text for the user (UTF-8): what went wrong and
// where the document is.
bool StartHelpViewer(const std::string& document, std::string* problem = nullptr);
bool StartHelpViewer(const wchar_t* document, std::string* problem = nullptr);

// The folder where the diagnostic log goes, created (mode 0700) if needed; "" if none.
std::string LogDirectory();

// True if path names an existing folder.
bool IsDirectory(const std::string& path);

// The per-user state folder: $XDG_STATE_HOME/tonlark-eo, or ~/.local/state/tonlark-eo when
// that is unset or not absolute; created with mode 0700 (parents too). "" on failure.
std::string StateDirectory();
// Makes the folder path and its parents (mode 0700); "" when it is there, otherwise why it
// cannot be, e.g. "'/a/b': Permission denied" (the part that could not be made).
std::string MakeFolders(const std::string& path);
// Where StateDirectory() is, without making or checking anything; "" when there is no
// home folder to put it in.
std::string StateDirectoryPath();

// The per-user settings folder: $XDG_CONFIG_HOME/tonlark-eo, or ~/.config/tonlark-eo when
// that is unset or not absolute. ConfigDirectoryPath makes and checks nothing ("" when there
// is no home folder); ConfigDirectory creates it with mode 0700 (parents too), "" on failure.
std::string ConfigDirectoryPath();
std::string ConfigDirectory();

// The folder for the single-instance lock and socket: $XDG_RUNTIME_DIR when it is set and
// absolute, otherwise StateDirectory().
std::string RuntimeDirectory();

// True if another instance of the program runs for this user (after which this instance is
// the one found by later starts, if none was).
bool OtherInstanceRunning();
// Asks the instance found by OtherInstanceRunning to bring its window to the front.
bool RaiseOtherInstance();

}  // namespace plat
