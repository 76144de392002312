/*
 * Sends user messages to standard error and to a log callback, with one mutex guarding the
 * callback, its context and the lines kept until a first callback is set.
 */
#include "platform/kernel/Notice.h"

#include <cstdio>
#include <mutex>
#include <vector>

namespace plat {

namespace {

// Lines told before the log opened; what comes beyond this is on standard error only.
constexpr size_t KeptLines = 32;

std::mutex noticeMutex;
NoticeLog noticeLog = nullptr;
void* noticeContext = nullptr;
std::vector<std::string> kept;
bool logSet = false;

}  // namespace

void Tell(const std::string& text) {
    {
        std::lock_guard lock(noticeMutex);
        std::fprintf(stderr, "tonlark-eo: %s\n", text.c_str());
        std::fflush(stderr);
    }
    // Called after the block has released noticeMutex, which Note locks again and which is not
    // recursive.
    Note(text);
}

void Note(const std::string& text) {
    std::lock_guard lock(noticeMutex);
    if (noticeLog) {
        noticeLog(noticeContext, text);
    } else if (!logSet && kept.size() < KeptLines) {
        kept.push_back(text);
    }
}

void SetNoticeLog(NoticeLog log, void* context) {
    std::lock_guard lock(noticeMutex);
    noticeLog = log;
    noticeContext = context;
    if (!log) return;
    // Stays true when the log is later removed, so lines are not kept from then on.
    logSet = true;
    for (const std::string& line : kept) log(context, line);
    kept.clear();
}

}  // namespace plat
