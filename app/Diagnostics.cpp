// The log file, the message boxes and the stopwatch.
#include "app/Diagnostics.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/Statics.h"
#include "platform/ui/WideText.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/OutputFile.h"
#include "platform/kernel/System.h"
#include "platform/shell/Dialog.h"
#include "platform/shell/MessageBox.h"

plat::Window* messageOwner = nullptr;

namespace {

constexpr const char* LogFileName = "Zelkora_Log.txt";

void CloseLogAtExit() { theDebugLog.Close(); }

// The default place of the log: the platform's log folder, or where the state folder
// would be when it could not be made (so that whatever stands there is named).
std::string DefaultLogFolder() {
    const std::string dir = plat::LogDirectory();
    return dir.empty() ? plat::StateDirectoryPath() : dir;
}

}  // namespace

bool DebugLog::Open(const char* path, std::string& refusal) {
    Close();
    refusal.clear();
    static bool closingQueued = false;
    if (!closingQueued) {
        closingQueued = true;
        std::atexit(CloseLogAtExit);
    }
    std::string why;
    std::string where;
    int fd = -1;
    if (path && path[0]) {
        where = path;
        // A path the user names is taken as it stands, links and all.
        plat::OutputRules rules;
        rules.createMode = 0600;
        fd = plat::OpenOutputFile(plat::CurrentFolder, path, rules, why);
        if (fd < 0) refusal = "cannot write the log '" + where + "': " + why;
    } else {
        // The default place is trusted only as the user's own: the folder and the file
        // are opened without following links and must belong to the user.
        const std::string dir = DefaultLogFolder();
        if (dir.empty()) return true;
        bool madePrivate = false;
        const int dirFd = plat::OpenPrivateFolder(dir, why, madePrivate);
        if (dirFd < 0) {
            if (why.empty()) return true;  // no folder: the program runs without a log
            refusal = "cannot use the log folder '" + dir + "': " + why;
            return false;
        }
        if (madePrivate) {
            std::fprintf(stderr,
                         "tonlark-eo: the log folder '%s' could be written by other users; "
                         "it is now private to you (mode 0700)\n",
                         dir.c_str());
        }
        plat::OutputRules rules;
        rules.followLink = false;
        rules.mustBeOwn = true;
        rules.createMode = 0600;
        where = dir + "/" + LogFileName;
        fd = plat::OpenOutputFile(dirFd, LogFileName, rules, why);
        close(dirFd);
        if (fd < 0) refusal = "cannot write the log '" + where + "': " + why;
    }
    if (fd < 0) return false;
    stream = fdopen(fd, "w");
    if (!stream) {
        refusal = "cannot write the log '" + where + "': " + std::strerror(errno);
        close(fd);
        return false;
    }
    return true;
}

void DebugLog::OpenConsole(std::FILE* console) {
    Close();
    stream = console;
    owned = false;
}

void DebugLog::WriteLine(const char* text) {
    if (!stream) return;
    std::fprintf(stream, "%s\n", text);
    if (!owned) std::fflush(stream);
}

void DebugLog::Close() {
    if (stream && owned) std::fclose(stream);
    stream = nullptr;
    owned = true;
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
