// Modal message boxes: a centred box with its caption, the text wrapped to the box (line
// feeds start new lines) and an OK button. The box is owned by a window; while it is open
// the owner's top-level window takes no input and a nested message loop runs. Enter and
// Escape answer the box as OK does.
#pragma once

#include "platform/ui/Window.h"

#include <cstdint>
#include <string>

namespace plat {

inline constexpr const wchar_t* MessageBoxClass = L"MessageBox";

// Flags (the box always has its OK button; the others only change its look or are accepted).
inline constexpr std::uint32_t BoxOk = 0x00000000;
inline constexpr std::uint32_t BoxIconInformation = 0x00000040;
inline constexpr std::uint32_t BoxSetForeground = 0x00010000;
inline constexpr std::uint32_t BoxTopmost = 0x00040000;

// Shows the box and returns IdOk when it is answered (Enter, Escape, or the OK button), or
// IdCancel when a quit message ends it (the quit is posted again for the outer loop).
// owner may be null or a child window; text longer than 1000 characters is cut.
std::int32_t MessageBox(Window* owner, const wchar_t* text, const wchar_t* caption, std::uint32_t flags);

// When on, every box shown is also written to standard error as one line
// "box: CAPTION: TEXT" (UTF-8), each line feed of the text written as the two characters
// \n. The headless mode turns it on.
void SetMessageBoxEcho(bool on);
// The line written for a box (without the final line feed), for callers and tests.
std::string MessageBoxEchoLine(const wchar_t* caption, const wchar_t* text);

// The box now in front (the innermost one), or null.
Window* FrontMessageBox();

}  // namespace plat
