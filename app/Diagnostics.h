// Diagnostics: the log file, the message box through which every message of the program
// is shown, the error box with its code line, the diagnostic box that also writes to the
// log, and an interval stopwatch. The organ object owns them; everything but the log's
// writing runs on the user-interface thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/ui/Window.h"

// The diagnostic log: a file written a line at a time, straight through to the system (a
// crash or a kill loses nothing written before it), held under an exclusive lock while it
// is open; or none. Emptied at every start; closed with its owner. Any thread may write.
class DebugLog {
public:
    DebugLog() = default;
    DebugLog(const DebugLog&) = delete;
    DebugLog& operator=(const DebugLog&) = delete;
    ~DebugLog() { Close(); }

    // Opens (creates or empties) the log at path; what the program tells (plat::Tell) goes
    // into it from then on.
    // With an empty path the log goes to Zelkora_Log.txt in the per-user state folder,
    // which must be the user's own folder and file, not links to elsewhere. Only a regular
    // file or the null device is taken. Returns false with refusal saying why when the log
    // must not be written there (another run writing it is one reason); true when it is
    // open, and also when the default place has no log (no state folder can be made, or
    // another run of the organ writes it): that is said once on standard error.
    bool Open(const char* path, std::string& refusal);
    // The log on a descriptor that stays the caller's, such as the web page's console
    // (standard error): written as a file is, never closed.
    void OpenConsole(int console);
    // Writes text and a line feed when the file is open. The first write that fails is said
    // once on standard error; nothing more is written.
    void WriteLine(const char* text);
    void Close();
    // What went wrong writing the log, as it was said; "" while nothing did.
    std::string Problem();
    // The fault plan's small disk: the log takes no more than bytes (0: no limit).
    void SetTestSpace(uint64_t bytes);

private:
    std::mutex mutex;
    int fd = -1;
    bool owned = true;  // fd is ours to close
    std::string where;
    std::string problem;
    uint64_t space = 0;    // SetTestSpace's
    uint64_t written = 0;  // bytes in the file
};

class Diagnostics {
public:
    void ShowMessage(const char* caption, const char* text);
    void ShowError(const char* message, int32_t code);
    // A box that the log gets too.
    void DebugMessage(const char* title, const char* text);
    // An empty label starts the stopwatch; another reports the average time per repetition
    // since the start in a diagnostic box.
    void TimeStat(const char* label, int32_t count);

    DebugLog log;
    plat::Window* messageOwner = nullptr;  // owner of every box: the chord panel once made

private:
    int32_t stopwatchMark = 0;
};
