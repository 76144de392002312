// Shared by the shell and script tests: the headless backend, a small resource table (a
// child dialog with a combo box, a modal dialog, a menu with check marks and a separator,
// a menu bar with a hidden button, an exit bitmap), a recording window class, and helpers
// that tap the screen and run the message loop as the program's main loop does.
#pragma once

#include "platform/headless/HeadlessBackend.h"
#include "platform/kernel/Backend.h"
#include "platform/shell/Controls.h"
#include "platform/shell/Dialog.h"
#include "platform/shell/MenuBar.h"
#include "platform/shell/MessageBox.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace shelltest {

using namespace plat;

// ---- resources -------------------------------------------------------------------------
inline constexpr std::uint16_t PanelDialog = 200;  // child, 142 x 154 units like the organ's panel
inline constexpr std::uint16_t ModalDialog = 201;  // a small pop-up dialog
// The menu and the menu bar can share 300 because each kind of resource has its own list in Table,
// so an id need be unique just within its kind.
inline constexpr std::uint16_t TestMenu = 300;
inline constexpr std::uint16_t TestMenuBar = 300;
inline constexpr std::uint16_t ExitBitmap = 400;
inline constexpr std::int32_t ListId = 10;
inline constexpr std::int32_t SmallListId = 12;
inline constexpr std::int32_t LabelId = 11;
inline constexpr std::int32_t BoxButtonId = 13;
inline constexpr std::int32_t CanvasId = 14;
inline constexpr std::uint16_t ExitCommand = 101;
inline constexpr wchar_t CanvasClass[] = L"TestCanvas";

// The canvas item needs CanvasClass to be registered before the panel is created, which SetUp
// does. The "Chord" label has NoItemId, so it can't be told apart by id; the label a test may want
// to look up has LabelId.
inline constexpr DialogItemResource PanelItems[] = {
    {CanvasClass, L"", CanvasId, StyleChild | StyleVisible, 0, 0, 30, 142, 120, 0},
    {ComboBoxClass, L"", ListId, StyleChild | StyleVisible | StyleVScroll | ComboDropDownList, 0, 4, 12, 73,
     155, 0},
    {StaticClass, L"Chord", NoItemId, StyleChild | StyleVisible | StaticLeft, 0, 28, 2, 20, 8, 0},
    {ComboBoxClass, L"", SmallListId, StyleChild | StyleVisible | StyleVScroll | ComboDropDownList, 0, 80, 12,
     26, 64, 0},
    {StaticClass, L"C#/Db", LabelId, StyleChild | StyleVisible | StaticCenter, 0, 107, 14, 31, 9, 0},
    {ButtonClass, L"Box", static_cast<std::uint16_t>(BoxButtonId), StyleChild | StyleVisible, 0, 110, 0, 30,
     11, 0},
};
// The panel itself lacks StyleVisible, though its items have it; ModalTemplate sets it.
inline constexpr DialogResource PanelTemplate{
    StyleChild | StyleBorder, 0, 0, 0, 142, 154, L"", L"System", 10, PanelItems};

inline constexpr DialogItemResource ModalItems[] = {
    {StaticClass, L"Are the keys in tune?", NoItemId, StyleChild | StyleVisible | StaticLeft, 0, 7, 20, 120,
     20, 0},
    {StaticClass, L"example.org", NoItemId, StyleChild | StyleVisible | StyleBorder, 0, 7, 54, 125, 11, 0},
};
// None of its items is a button, so the OK comes from ExStyleCaptionOk.
inline constexpr DialogResource ModalTemplate{
    StyleCaption | StyleVisible, ExStyleCaptionOk, 0, 0,         142, 150,
    L"About the test",           L"System",        8, ModalItems};

// Covers a checked, a plain and a grayed item. The separator takes a place but has id 0, so
// command 1003 is at index 3, not 2.
inline constexpr MenuItemResource SoundItems[] = {{1001, L"Piano", MenuItemChecked},
                                                  {1002, L"Church Organ", 0},
                                                  {0, L"", MenuItemSeparator},
                                                  {1003, L"Drum", 0},
                                                  {1004, L"Muted", MenuItemGrayed}};
inline constexpr MenuItemResource HelpItems[] = {
    {2001, L"About", 0}, {0, L"", MenuItemSeparator}, {2002, L"Manual", 0}};
inline constexpr MenuItemResource SecretItems[] = {{3001, L"Time", 0}};
// The order matters: the last field of each entry in BarButtons counts 0, 1, 2 in step with it,
// and the texts 50 to 52 name the popups in the same order.
inline constexpr PopupResource Popups[] = {
    {L"Sounds", SoundItems}, {L"Help", HelpItems}, {L"Secret", SecretItems}};
inline constexpr MenuResource MenuData{Popups};
inline constexpr MenuBarButtonResource BarButtons[] = {
    {MenuBarNoImage, 900, MenuBarStateEnabled, MenuBarStyleDropDown | MenuBarStyleAutoSize, 50, 0, 0},
    {MenuBarNoImage, 901, MenuBarStateEnabled, MenuBarStyleDropDown | MenuBarStyleAutoSize, 51, 0, 1},
    {MenuBarNoImage, 902, MenuBarStateEnabled | MenuBarStateHidden,
     MenuBarStyleDropDown | MenuBarStyleAutoSize, 52, 0, 2},
};
inline constexpr MenuBarResource BarData{TestMenu, BarButtons};
inline constexpr StringResource Strings[] = {{50, L"Sounds"}, {51, L"Help"}, {52, L"Secret"}};

// Two 16 x 16 images side by side: a white X on black.
inline const std::array<std::uint16_t, 32 * 16> ExitPixels = [] {
    std::array<std::uint16_t, 32 * 16> p{};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) {
            // Wrapping x at 16 draws the same X in both images.
            const int ix = x % 16;
            // Two diagonals, up to three pixels wide, cut off outside columns 3 to 12. Row 3
            // lights columns 3, 4, 11 and 12; row 7 lights 6 to 9; rows 0 and 1 stay black.
            const bool stroke = ix >= 3 && ix <= 12 && (std::abs(ix - y) <= 1 || std::abs(15 - ix - y) <= 1);
            p[static_cast<std::size_t>(y * 32 + x)] = stroke ? 0xFFFF : 0x0000;
        }
    return p;
}();
// Takes the address of the pixels, so ExitPixels has to be defined above it.
inline const BitmapResource ExitBitmapData{BitmapFormat::Rgb565, 32, 16, ExitPixels.data(), nullptr, nullptr};

inline const ResourceEntry<DialogResource> Dialogs[] = {{PanelDialog, &PanelTemplate},
                                                        {ModalDialog, &ModalTemplate}};
inline const ResourceEntry<MenuResource> Menus[] = {{TestMenu, &MenuData}};
inline const ResourceEntry<MenuBarResource> MenuBars[] = {{TestMenuBar, &BarData}};
inline const ResourceEntry<BitmapResource> Bitmaps[] = {{ExitBitmap, &ExitBitmapData}};
inline const ResourceTable Table{Dialogs, Menus, MenuBars, Strings, {}, Bitmaps, {}};

// ---- recording -----------------------------------------------------------------------------
struct Seen {
    // Meant for comparing: the record stays after the window is gone, so the pointer may no longer
    // lead to a live window.
    Window* window;
    std::uint32_t id;
    MsgParam1 p1;
    MsgParam2 p2;
};
// One log for all windows of both recording classes, in order of arrival. SetUp clears it, but
// Drain and Tap do not, so a test that wants just the later messages has to clear it itself.
inline std::vector<Seen> seen;
inline std::vector<std::pair<Window*, Rect>> painted;

// Records every message; paints itself in the RGB565 colour kept as its user data.
inline MsgResult RecordingProc(Window* w, std::uint32_t msg, MsgParam1 p1, MsgParam2 p2) {
    // Recorded before it is handled, so messages sent while handling this one come after it in the
    // log.
    seen.push_back({w, msg, p1, p2});
    if (msg == MsgCreate) {
        // The creation data is the colour itself, kept here for the paint branch to read.
        SetWindowUserData(w, reinterpret_cast<const CreateParams*>(p2)->createData);
        return 0;
    }
    if (msg == MsgPaint) {
        PaintInfo paint;
        DeviceContext* dc = BeginPaint(w, paint);
        // The area is known once BeginPaint has filled it in. It is what the test sees, while the
        // fill below covers the whole client area.
        painted.push_back({w, paint.area});
        // The pointer is a number in disguise and is never followed; 0xC618 goes in through
        // MainWindowOf and comes out here unchanged.
        const auto color = static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(GetWindowUserData(w)));
        FillRect(dc, GetClientRect(w), ColorFrom565(color));
        EndPaint(w, paint);
        return 0;
    }
    return DefaultWindowProc(w, msg, p1, p2);
}

// Every test starts from an empty window system on a fresh headless backend.
class ShellTest : public ::testing::Test {
public:  // the peek-hook probes of the tests reach in
    // GoogleTest builds a new fixture for each test, so the backend is new too. It outlives
    // TearDown, which detaches it.
    HeadlessBackend backend;

    void SetUp() override {
        ResetWindowSystem();
        SetBackend(&backend);
        RegisterResources(&Table);
        seen.clear();
        painted.clear();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // its window classes.
        ASSERT_TRUE(RegisterWindowClass({L"Main", RecordingProc, 0, 0, NoColor}));
        ASSERT_TRUE(RegisterWindowClass({CanvasClass, RecordingProc, 0, 0, NoColor}));
    }
    void TearDown() override {
        // The hook goes first, and the window system is reset while the backend and resources are
        // still in place. The backend is detached last, before the fixture destroys it.
        SetPeekHook(nullptr, nullptr);
        ResetWindowSystem();
        RegisterResources(nullptr);
        SetBackend(nullptr);
    }

    // A main window over the work area painted in color.
    Window* MainWindowOf(std::uint16_t color = 0xC618) {
        return CreateWindow(L"Main", L"Test", StyleVisible, 0, DefaultPosition, DefaultPosition,
                            DefaultPosition, DefaultPosition, nullptr, 0,
                            reinterpret_cast<void*>(std::uintptr_t{color}));
    }

    Window* MenuBarOf(Window* main) {
        MenuBarCreateInfo info;
        info.parent = main;
        info.menuBarId = TestMenuBar;
        // info carries the request in and the new bar out, so menuBar is read after this succeeds.
        // On failure the caller gets null.
        if (!CreateMenuBar(info)) return nullptr;
        // The 2 is the number of 16-pixel images in the 32-pixel strip.
        MenuBarAddBitmap(info.menuBar, ExitBitmap, 2);
        const ToolButton tools[] = {{0, 0, ButtonStateEnabled, ButtonStyleSeparator},
                                    {1, ExitCommand, ButtonStateEnabled, ButtonStyleButton}};
        MenuBarAddButtons(info.menuBar, tools, 2);
        return info.menuBar;
    }

    // Takes and dispatches everything queued, as the program's main loop does.
    int Drain() {
        // Messages that handlers post meanwhile are taken and counted too, so it returns once the
        // queue is empty. A handler that keeps posting would keep it running.
        int n = 0;
        Message m;
        while (PeekMessage(m)) {
            TranslateMessage(m);
            DispatchMessage(m);
            ++n;
        }
        return n;
    }

    // Queues the input without dispatching it; call Drain to have it handled. A tick of 0 means
    // that no time is given, so 0 itself can't be asked for.
    void Stylus(RawInputKind kind, Point p, std::uint32_t tick = 0) {
        RawInput r;
        r.kind = kind;
        r.x = static_cast<std::int16_t>(p.x);
        r.y = static_cast<std::int16_t>(p.y);
        if (tick) {
            backend.PushInput(r, tick);
        } else {
            backend.PushInput(r);
        }
    }
    // The mouse wheel turned at a screen point (notches > 0 up).
    void Wheel(Point p, int notches) {
        RawInput r;
        r.kind = RawInputKind::Wheel;
        r.x = static_cast<std::int16_t>(p.x);
        r.y = static_cast<std::int16_t>(p.y);
        r.wheel = static_cast<std::int16_t>(notches);
        backend.PushInput(r);
    }
    // A tap at a screen point, handled before this returns.
    void Tap(Point p) {
        // The press is fully handled before the release is queued. If its handler runs a message
        // loop of its own, the release is not sent until that loop ends.
        Stylus(RawInputKind::StylusDown, p);
        Drain();
        Stylus(RawInputKind::StylusUp, p);
        Drain();
    }
    static Point Centre(const Rect& r) {
        // Right and bottom lie outside the rectangle, hence the - 1: left 10 and right 20 give 14,
        // and a one-pixel rectangle gives its own pixel.
        return Point{(r.left + r.right - 1) / 2, (r.top + r.bottom - 1) / 2};
    }

    // With no window given, commands to every recording window are returned. They are copies, so
    // clearing seen later does not affect them.
    std::vector<Seen> Commands(Window* to = nullptr) const {
        std::vector<Seen> out;
        for (const Seen& s : seen)
            if (s.id == MsgCommand && (!to || s.window == to)) out.push_back(s);
        return out;
    }
    // Pixels are stored row by row with no range check here: x equal to ScreenWidth would read the
    // start of the next row.
    static std::uint16_t ScreenAt(int x, int y) { return ScreenPixels()[y * ScreenWidth + x]; }
};

}  // namespace shelltest
