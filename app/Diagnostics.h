// Diagnostics: the log file, the message box through which every message of the program
// is shown, the error box with its code line, the diagnostic box that also writes to the
// log, and an interval stopwatch. Everything runs on the user-interface thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/ui/Window.h"

// The diagnostic log: one buffered file stream, or none when the file cannot be opened.
// Emptied at every start; closed at process exit.
class DebugLog {
public:
    // Opens (creates or empties) the log at path and queues its closing for process exit.
    // With an empty path the log goes to Zelkora_Log.txt in the per-user state folder,
    // which must be the user's own folder and file, not links to elsewhere. Only a regular
    // file or the null device is taken. Returns false with refusal saying why when the log
    // must not be written there; true when it is open, and also when there is no state
    // folder at all (the log then writes nothing).
    bool Open(const char* path, std::string& refusal);
    // The log on a stream that stays the caller's, such as the web page's console
    // (standard error): each line written at once, the stream never closed.
    void OpenConsole(std::FILE* console);
    // Writes text and a line feed when the file is open.
    void WriteLine(const char* text);
    void Close();

private:
    std::FILE* stream = nullptr;
    bool owned = true;  // stream is ours to close
};

// Owner of every message box: the chord panel once start-up has made it.
extern plat::Window* messageOwner;

void ShowMessage(const char* caption, const char* text);
void ShowError(const char* message, int32_t code);
void DebugMessage(const char* title, const char* text);
// An empty label starts the stopwatch; another reports the average time per repetition
// since the start in a diagnostic box.
void TimeStat(const char* label, int32_t count);
