// The message box's echo on standard error.
#include "tests/platform/ShellTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

using namespace shelltest;

namespace {

// Checks that the echo joins a prefix, the caption and the text with colons, writes line breaks as
// a backslash and n, encodes text as UTF-8 and keeps the place of an empty caption or text.
TEST(MessageBoxEcho, OneLineWithEscapedLineBreaks) {
    struct Case {
        const wchar_t* caption;
        const wchar_t* text;
        const char* line;
    };
    const Case cases[] = {
        {L"Error", L"X\n\nCode = 5", "box: Error: X\\n\\nCode = 5"},
        {L"DebugMsg", L"", "box: DebugMsg: "},
        {L"", L"caf\u00e9", "box: : caf\xc3\xa9"},
    };
    for (const Case& c : cases) EXPECT_EQ(MessageBoxEchoLine(c.caption, c.text), c.line) << c.line;
}

}  // namespace
