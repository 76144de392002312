// The log file, the message boxes and the stopwatch.
#include "app/Diagnostics.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "app/Statics.h"
#include "platform/ui/WideText.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/System.h"
#include "platform/shell/Dialog.h"
#include "platform/shell/MessageBox.h"

plat::Window* messageOwner = nullptr;

namespace {

void CloseLogAtExit() { theDebugLog.Close(); }

// Opens path for writing, emptying it, creating it 0600; unless followLink, a symbolic link
// at its last component is refused. Returns null on failure.
std::FILE* OpenLogFile(const char* path, bool followLink) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW),
                        0600);
    if (fd < 0) return nullptr;
    std::FILE* f = fdopen(fd, "w");
    if (!f) close(fd);
    return f;
}

// The default log location: Zelkora_Log.txt in the platform's log folder (the per-user
// state folder, created 0700). Empty when there is none.
std::string DefaultLogPath() {
    const std::string dir = plat::LogDirectory();
    return dir.empty() ? std::string() : dir + "/Zelkora_Log.txt";
}

}  // namespace

bool DebugLog::Open(const char* path) {
    Close();
    // A path the user names is taken as it stands; the default one never follows a link
    // planted at its place.
    const bool named = path && path[0];
    const std::string where = named ? std::string(path) : DefaultLogPath();
    if (!where.empty()) stream = OpenLogFile(where.c_str(), named);
    static bool closingQueued = false;
    if (!closingQueued) {
        closingQueued = true;
        std::atexit(CloseLogAtExit);
    }
    return stream != nullptr;
}

void DebugLog::WriteLine(const char* text) {
    if (stream) std::fprintf(stream, "%s\n", text);
}

void DebugLog::Close() {
    if (stream) std::fclose(stream);
    stream = nullptr;
}

void ShowMessage(const char* caption, const char* text) {
    wchar_t wideText[200];
    wchar_t wideCaption[200];
    WidenText(text, wideText);
    WidenText(caption, wideCaption);
    plat::MessageBox(messageOwner, wideText, wideCaption,
                     plat::BoxOk | plat::BoxIconInformation | plat::BoxSetForeground | plat::BoxTopmost);
    plat::SetFullScreenState(messageOwner, plat::FullScreenShowTaskBar | plat::FullScreenHideSipButton |
                                               plat::FullScreenShowStartIcon);
}

void ShowError(const char* message, int32_t code) {
    char text[200];
    if (std::snprintf(text, sizeof text, "%s\n\nCode = %ld", message, static_cast<long>(code)) < 0)
        text[0] = '\0';
    ShowMessage("Error", text);
}

void DebugMessage(const char* title, const char* text) {
    char buffer[200];
    // Texts that do not fit are cut at the buffer's end.
    if (std::snprintf(buffer, sizeof buffer, "%s\n\n%s", title, text) < 0) buffer[0] = '\0';
    ShowMessage("DebugMsg", buffer);
    theDebugLog.WriteLine(buffer);
}

void TimeStat(const char* label, int32_t count) {
    static int32_t mark = 0;
    mark = static_cast<int32_t>(plat::GetTickCount() - static_cast<uint32_t>(mark));
    if (label[0] == '\0') {
        mark = static_cast<int32_t>(plat::GetTickCount());
        return;
    }
    const float average = static_cast<float>(mark) / static_cast<float>(count);
    char text[200];
    if (std::snprintf(text, sizeof text, "%s\n\nTime = %f ms", label, static_cast<double>(average)) < 0)
        text[0] = '\0';
    DebugMessage("Time Stat", text);
}
