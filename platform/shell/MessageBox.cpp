// Modal message boxes.

#include "platform/shell/MessageBox.h"

#include "platform/kernel/Utf8.h"
#include "platform/shell/Controls.h"
#include "platform/shell/Dialog.h"
#include "platform/shell/ShellDraw.h"
#include "platform/shell/ShellInternal.h"
#include "platform/ui/Gdi.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace plat {
namespace {

using namespace shell;

// Shows a modal box with a caption, wrapped text and an OK button, and holds its caller until the
// nested loop ends. MessageBox cuts, breaks and measures the text, then creates a window whose
// state stays on MessageBox's own stack. BoxProc paints from that state and raises the done flag
// handed to the loop. Boxes can nest, and openBoxes keeps them in order of opening. Measuring and
// painting both use TextRect, so the text wraps at the same width in each.
constexpr std::int32_t BoxWidth = 220;
constexpr std::int32_t CaptionHeight = 20;
constexpr std::int32_t Margin = 10;
constexpr std::int32_t IconSpace = 24;
constexpr std::int32_t OkWidth = 60;
constexpr std::int32_t OkHeight = 22;
constexpr std::size_t MaxBoxText = 1000;

bool echo = false;
// A window destroyed early can stay listed for a while; FrontMessageBox drops such entries from
// the end.
std::vector<Window*> openBoxes;  // innermost last

// Borrowed by the window through its user data, never owned by it, so it must outlive the window.
struct BoxState {
    std::wstring caption;
    std::wstring text;
    bool icon = false;
    bool* done = nullptr;  // the loop flag of MessageBox, on its stack
};

// The class name is checked before the cast, because another window's user data would not be a
// BoxState.
BoxState* Box(const Window* box) {
    if (!IsWindow(box) || std::wcscmp(WindowClassName(box), MessageBoxClass) != 0) return nullptr;
    return static_cast<BoxState*>(GetWindowUserData(box));
}

// With the icon the text runs from x = 34 to 210, 176 pixels wide; without it from 10 to 210, 200
// wide. The width does not depend on textHeight, so callers that need only the width pass 0.
Rect TextRect(const BoxState& state, std::int32_t textHeight) {
    const std::int32_t left = Margin + (state.icon ? IconSpace : 0);
    return Rect{left, CaptionHeight + Margin, BoxWidth - Margin, CaptionHeight + Margin + textHeight};
}

void DrawInformationIcon(DeviceContext* dc, std::int32_t cx, std::int32_t cy) {
    // A filled disc of radius 8 with a white "i".
    static constexpr std::int32_t Half[17] = {3, 5, 6, 7, 7, 8, 8, 8, 8, 8, 8, 8, 7, 7, 6, 5, 3};
    for (std::int32_t dy = -8; dy <= 8; ++dy) {
        // Rows run from -8 to 8 and the table from 0 to 16; the middle row, dy = 0, reads Half[8]
        // = 8 and goes from cx - 8 to cx + 8.
        const std::int32_t h = Half[dy + 8];
        DrawLine(dc, cx - h, cy + dy, cx + h, cy + dy, Accent);
    }
    // The letter is built from four rectangles: the dot, the stem, the small serif at its upper
    // left and the foot.
    FillRect(dc, Rect{cx - 1, cy - 5, cx + 1, cy - 3}, AccentInk);
    FillRect(dc, Rect{cx - 1, cy - 1, cx + 1, cy + 5}, AccentInk);
    FillRect(dc, Rect{cx - 2, cy - 1, cx, cy}, AccentInk);
    FillRect(dc, Rect{cx - 2, cy + 4, cx + 3, cy + 5}, AccentInk);
}

MsgResult BoxProc(Window* box, std::uint32_t msg, MsgParam1 p1, MsgParam2 p2) {
    BoxState* state = Box(box);
    switch (msg) {
    case MsgCreate:
        SetWindowUserData(box, reinterpret_cast<const CreateParams*>(p2)->createData);
        return 0;
    case MsgDestroy:
        // A box destroyed from elsewhere must also end the loop, or MessageBox would go on waiting
        // for a window that is gone.
        if (state && state->done) *state->done = true;
        SetWindowUserData(box, nullptr);
        return 0;  // the state lives on MessageBox's stack
    case MsgKeyDown:
        // Return, Escape and the OK button all set the same flag, so the box does not tell them
        // apart.
        if ((p1 == KeyEnter || p1 == KeyEscape) && state && state->done) *state->done = true;
        return 0;
    case MsgCommand:
        if (LowWord(p1) == IdOk && state && state->done) *state->done = true;
        return 0;
    case MsgPaint: {
        PaintInfo paint;
        DeviceContext* dc = BeginPaint(box, paint);
        const Rect client = GetClientRect(box);
        FillRect(dc, client, Face);
        if (state) {
            const Rect caption{0, 0, client.right, CaptionHeight};
            FillRect(dc, caption, Accent);
            DrawLabel(dc, state->caption.c_str(), Rect{6, 0, client.right - 4, CaptionHeight},
                      TextSingleLine | TextVCenter, AccentInk);
            // Undoes the height sum in MessageBox: a text of 44 makes a box of 116, and 116 - 20 -
            // 20 - 22 - 10 gives 44 again. In a box capped to the work area the text gets what is
            // left.
            const Rect text = TextRect(*state,
                                       client.bottom - CaptionHeight - 2 * Margin - OkHeight - Margin);
            if (state->icon) DrawInformationIcon(dc, Margin + 8, text.top + 8);
            DrawLabel(dc, state->text.c_str(), text, TextWordBreak, Ink);
        }
        FrameRect(dc, client, Accent);
        FrameRect(dc, Inset(client, 1), Accent);
        EndPaint(box, paint);
        return 0;
    }
    default:
        return DefaultWindowProc(box, msg, p1, p2);
    }
}

// The text with every word too wide for a line of width pixels broken over lines: after
// its last '/' that fits (a path reads best so), else after its last character that fits.
// The box wraps only at spaces, and would cut such a word at its side.
std::wstring BreakLongWords(const std::wstring& text, std::int32_t width) {
    DeviceContext* dc = GetWindowContext(nullptr);
    auto widthOf = [&](const std::wstring& part) {
        // The rectangle is far wider than a box so that the single line is measured at its full
        // width.
        Rect r{0, 0, 10000, 100};
        DrawText(dc, part.c_str(), -1, &r, TextSingleLine | TextCalcRect);
        return r.Width();
    };
    std::wstring out;
    std::size_t start = 0;
    // An empty text, or one ending in a separator, gets one last pass with an empty word, after
    // which start is past the end.
    while (start <= text.size()) {
        std::size_t end = text.find_first_of(L" \n", start);
        if (end == std::wstring::npos) end = text.size();
        std::wstring word = text.substr(start, end - start);
        // At least one character is cut off in each pass, since fit starts at 1, so the loop ends
        // even if a single character is wider than the line.
        while (word.size() > 1 && widthOf(word) > width) {
            std::size_t fit = 1;
            while (fit < word.size() && widthOf(word.substr(0, fit + 1)) <= width) ++fit;
            // If 8 characters of "/docs/readme" fit, the last slash among them is at 5, so
            // "/docs/" is cut off and "readme" remains. A slash at 0 does not count, as it would
            // stand alone on a line.
            const std::size_t slash = word.rfind(L'/', fit - 1);
            const std::size_t cut = (slash != std::wstring::npos && slash > 0) ? slash + 1 : fit;
            out += word.substr(0, cut) + L"\n";
            word.erase(0, cut);
        }
        out += word;
        // The space or line break that ended the word is kept, so the text's own breaks survive.
        if (end < text.size()) out += text[end];
        start = end + 1;
    }
    ReleaseContext(nullptr, dc);
    return out;
}

// The height the text takes when wrapped to the box.
std::int32_t MeasureBoxText(const BoxState& state) {
    DeviceContext* dc = GetWindowContext(nullptr);
    Rect r = TextRect(state, 0);
    r.bottom = r.top + 1000;
    std::int32_t height = DrawText(dc, state.text.c_str(), -1, &r, TextWordBreak | TextCalcRect);
    ReleaseContext(nullptr, dc);
    height = std::max(height, r.Height());
    // With the icon at least 17 pixels are kept, the height of its disc, even for a single short
    // line.
    return std::max(height, state.icon ? 17 : 11);
}

}  // namespace

void shell::RegisterMessageBoxClass() {
    // A repeated call finds the class and does nothing.
    if (!FindWindowClass(MessageBoxClass)) RegisterWindowClass({MessageBoxClass, BoxProc, 0, 0, NoColor});
}

void SetMessageBoxEcho(bool on) { echo = on; }

// Line breaks in the text are written as a backslash and an n, so they do not split the echoed
// line. Null strings count as empty.
std::string MessageBoxEchoLine(const wchar_t* caption, const wchar_t* text) {
    std::string line = "box: " + Narrow(caption ? caption : L"") + ": ";
    for (char c : Narrow(text ? text : L"")) {
        if (c == '\n') {
            line += "\\n";
        } else {
            line.push_back(c);
        }
    }
    return line;
}

Window* FrontMessageBox() {
    while (!openBoxes.empty() && !IsWindow(openBoxes.back())) openBoxes.pop_back();
    return openBoxes.empty() ? nullptr : openBoxes.back();
}

std::int32_t MessageBox(Window* owner, const wchar_t* text, const wchar_t* caption, std::uint32_t flags) {
    RegisterShellClasses();
    BoxState state;
    state.caption = caption ? caption : L"";
    state.text = text ? text : L"";
    if (state.text.size() > MaxBoxText) state.text.resize(MaxBoxText);
    state.icon = (flags & BoxIconInformation) != 0;
    // Echoed after the cut to MaxBoxText but before BreakLongWords, so the line shows none of the
    // breaks added for the layout.
    if (echo) {
        std::fprintf(stderr, "%s\n", MessageBoxEchoLine(state.caption.c_str(), state.text.c_str()).c_str());
        std::fflush(stderr);
    }
    state.text = BreakLongWords(state.text, TextRect(state, 0).Width());

    const std::int32_t textHeight = MeasureBoxText(state);
    const std::int32_t height = std::min(WorkArea.Height(),
                                         CaptionHeight + 2 * Margin + textHeight + OkHeight + Margin);
    const std::int32_t x = (ScreenWidth - BoxWidth) / 2;
    const std::int32_t y = WorkArea.top + (WorkArea.Height() - height) / 2;

    ModalScope scope(owner);
    bool done = false;
    state.done = &done;
    Window* box = CreateWindow(MessageBoxClass, state.caption.c_str(), StylePopup,
                               ExStyleTopmost | ExStyleKeepTitle, x, y, BoxWidth, height, scope.OwnerTop(), 0,
                               &state);
    // No box was listed and no loop ran, so only the modal scope has to be undone.
    if (!box) {
        scope.Restore();
        return 0;
    }
    CreateWindow(ButtonClass, L"OK", StyleChild | StyleVisible | ButtonDefault, 0, (BoxWidth - OkWidth) / 2,
                 height - Margin - OkHeight, OkWidth, OkHeight, box, IdOk);
    openBoxes.push_back(box);
    ShowWindow(box, ShowMode::Show);
    // The box itself takes the focus, not its button, because BoxProc handles Return and Escape.
    SetFocus(box);
    UpdateWindow(box);
    const bool answered = RunNestedLoop(done);
    // Erased by value and not popped from the end, as FrontMessageBox may already have dropped the
    // box if its window died.
    std::erase(openBoxes, box);
    // Cleared before DestroyWindow, so that MsgDestroy finds no flag to set once the loop is over.
    state.done = nullptr;
    scope.Release();
    DestroyWindow(box);
    scope.Restore();
    return answered ? IdOk : IdCancel;
}

}  // namespace plat
