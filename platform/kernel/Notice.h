#pragma once
// What the program tells its user outside its windows: a line on standard error, the same
// line in the diagnostic log. Lines told before the log is open are kept (the first few)
// and written into it when it opens. Any thread may tell.

#include <string>

namespace plat {

// Writes "tonlark-eo: " and text on standard error, and text into the log.
void Tell(const std::string& text);
// Writes text into the log only: a line the user was shown some other way.
void Note(const std::string& text);

// Where told lines go besides standard error: the log's writer, or nullptr for none. Setting
// one hands it the lines kept so far.
using NoticeLog = void (*)(void* context, const std::string& line);
void SetNoticeLog(NoticeLog log, void* context);

}  // namespace plat
