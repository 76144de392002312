// The log file, the message boxes and the stopwatch.
#include "app/Diagnostics.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ui/WideText.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/Notice.h"
#include "platform/kernel/OutputFile.h"
#include "platform/kernel/System.h"
#include "platform/shell/Dialog.h"
#include "platform/shell/MessageBox.h"

namespace {

constexpr const char* LogFileName = "Zelkora_Log.txt";

void LogNotice(void* log, const std::string& line) { static_cast<DebugLog*>(log)->WriteLine(line.c_str()); }

// Said once, on standard error, when the default place keeps no log.
void NoLog(const std::string& why) { std::fprintf(stderr, "tonlark-eo: no log is kept: %s\n", why.c_str()); }

// The log at the default place: the platform's log folder, or where the state folder would
// be when it could not be made (so that whatever stands there is named). It is trusted only
// as the user's own: the folder and the file are opened without following links and must
// belong to the user. Returns the open file and its place, or -1: with refusal set when the
// run must not go on, else no log is kept (said on standard error).
int OpenDefaultLog(std::string& place, std::string& refusal) {
    std::string why;
    std::string dir = plat::LogDirectory();
    if (dir.empty()) dir = plat::StateDirectoryPath();
    if (dir.empty()) {
        NoLog("there is no home folder to keep it in (--log names a file for it)");
        return -1;
    }
    bool madePrivate = false;
    const int dirFd = plat::OpenPrivateFolder(dir, why, madePrivate);
    if (dirFd < 0) {
        if (why.empty()) {
            // Nothing there, and it could not be made.
            const std::string cannot = plat::MakeFolders(dir);
            NoLog("its folder '" + dir + "' cannot be made" + (cannot.empty() ? "" : ": " + cannot));
            return -1;
        }
        refusal = "cannot use the log folder '" + dir + "': " + why;
        return -1;
    }
    if (madePrivate) {
        plat::Tell("the log folder '" + dir +
                   "' could be written by other users; it is now private to you (mode 0700)");
    }
    plat::OutputRules rules;
    rules.followLink = false;
    rules.mustBeOwn = true;
    rules.createMode = 0600;
    place = dir + "/" + LogFileName;
    const int opened = plat::OpenOutputFile(dirFd, LogFileName, rules, why);
    close(dirFd);
    if (opened < 0 && why == plat::BusyText) {
        // The desktop organ and a headless run share the default log: the one that came
        // second keeps none rather than tearing the other's lines.
        NoLog("another run of the organ is writing '" + place + "'");
        return -1;
    }
    if (opened < 0) refusal = "cannot write the log '" + place + "': " + why;
    return opened;
}

}  // namespace

bool DebugLog::Open(const char* path, std::string& refusal) {
    Close();
    refusal.clear();
    std::string place;
    int opened = -1;
    if (path && path[0]) {
        place = path;
        // A path the user names is taken as it stands, links and all.
        std::string why;
        plat::OutputRules rules;
        rules.createMode = 0600;
        opened = plat::OpenOutputFile(plat::CurrentFolder, path, rules, why);
        if (opened < 0) refusal = "cannot write the log '" + place + "': " + why;
    } else {
        opened = OpenDefaultLog(place, refusal);
    }
    // Without a file, a refusal ends the run; with none, it goes on without a log.
    if (opened < 0) return refusal.empty();
    {
        std::lock_guard lock(mutex);
        fd = opened;
        where = place;
        problem.clear();
        written = 0;
    }
    plat::SetNoticeLog(LogNotice, this);
    return true;
}

void DebugLog::WriteLine(const char* text) {
    std::lock_guard lock(mutex);
    if (fd < 0) return;
    std::string line = text;
    line += '\n';
    size_t done = 0;
    while (done < line.size()) {
        size_t length = line.size() - done;
        if (space > 0)
            length = static_cast<size_t>(std::min<uint64_t>(length, space > written ? space - written : 0));
        const ssize_t n = length > 0 ? write(fd, line.data() + done, length) : -1;
        if (length == 0) errno = ENOSPC;  // the test's disk is full
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            problem = "cannot write the log '" + where + "': " + std::strerror(n < 0 ? errno : EIO) +
                      "; it holds only what came before";
            std::fprintf(stderr, "tonlark-eo: %s\n", problem.c_str());
            std::fflush(stderr);
            if (owned) close(fd);
            fd = -1;
            owned = true;
            return;
        }
        done += static_cast<size_t>(n);
        written += static_cast<uint64_t>(n);
    }
}

void DebugLog::SetTestSpace(uint64_t bytes) {
    std::lock_guard lock(mutex);
    space = bytes;
}

void DebugLog::OpenConsole(int console) {
    Close();
    std::lock_guard lock(mutex);
    fd = console;
    owned = false;
    where = "the console";
}

void DebugLog::Close() {
    bool open = false;
    {
        std::lock_guard lock(mutex);
        open = fd >= 0;
    }
    // Told lines stop coming here first, outside the lock a told line takes.
    if (open) plat::SetNoticeLog(nullptr, nullptr);
    std::lock_guard lock(mutex);
    if (fd < 0) return;
    if (!owned) {
        fd = -1;
        owned = true;
        return;
    }
    if (close(fd) != 0 && errno != EINTR && problem.empty()) {
        problem = "cannot write the log '" + where + "': " + std::strerror(errno);
        std::fprintf(stderr, "tonlark-eo: %s\n", problem.c_str());
    }
    fd = -1;
}

std::string DebugLog::Problem() {
    std::lock_guard lock(mutex);
    return problem;
}

void Diagnostics::ShowMessage(const char* caption, const char* text) {
    wchar_t wideText[200];
    wchar_t wideCaption[200];
    WidenText(text, wideText);
    WidenText(caption, wideCaption);
    plat::MessageBox(messageOwner, wideText, wideCaption,
                     plat::BoxOk | plat::BoxIconInformation | plat::BoxSetForeground | plat::BoxTopmost);
    plat::SetFullScreenState(messageOwner, plat::FullScreenShowTaskBar | plat::FullScreenHideSipButton |
                                               plat::FullScreenShowStartIcon);
}

void Diagnostics::ShowError(const char* message, int32_t code) {
    char text[200];
    if (std::snprintf(text, sizeof text, "%s\n\nCode = %ld", message, static_cast<long>(code)) < 0)
        text[0] = '\0';
    ShowMessage("Error", text);
}

void Diagnostics::DebugMessage(const char* title, const char* text) {
    char buffer[200];
    // Texts that do not fit are cut at the buffer's end.
    if (std::snprintf(buffer, sizeof buffer, "%s\n\n%s", title, text) < 0) buffer[0] = '\0';
    ShowMessage("DebugMsg", buffer);
    log.WriteLine(buffer);
}

void Diagnostics::TimeStat(const char* label, int32_t count) {
    int32_t& mark = stopwatchMark;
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
