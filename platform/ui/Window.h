// The window system: classes, windows, the message queue, focus, capture, activation,
// invalidation and painting, and the screen that the compositor keeps.
//
// Everything here runs on the user-interface thread only. Windows are kept in a fixed pool;
// a Window* stays a valid argument after destruction (IsWindow says false, every other
// operation ignores it) until its slot is reused by a later window.
//
// Geometry: window rectangles are in screen pixels (0..239 x 0..319). A window has no
// frame or caption of its own (the title bar at the top of the screen shows the front
// window's title), so its client area is the whole window: client rectangles are
// (0, 0, width, height). Child windows are positioned in their parent's client pixels.
#pragma once

#include "platform/ui/Messages.h"

#include <cstdint>

namespace plat {

struct DeviceContext;  // Gdi.h

// ---- screen ---------------------------------------------------------------------------
// ScreenWidth x ScreenHeight (240 x 320) come from platform/kernel/Backend.h.
inline constexpr int TitleBarHeight = 26;  // y 0..25: the front window's title
inline constexpr int MenuBarTop = 294;     // y 294..319: the menu bar
inline constexpr int MenuBarHeight = 26;

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

struct Size {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// A rectangle from (left, top) inclusive to (right, bottom) exclusive.
struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    constexpr std::int32_t Width() const { return right - left; }
    constexpr std::int32_t Height() const { return bottom - top; }
    constexpr bool IsEmpty() const { return right <= left || bottom <= top; }
    constexpr bool Contains(std::int32_t x, std::int32_t y) const {
        return x >= left && x < right && y >= top && y < bottom;
    }
    // The same rectangle moved by (dx, dy), e.g. from client to screen pixels.
    constexpr Rect Offset(std::int32_t dx, std::int32_t dy) const {
        return {left + dx, top + dy, right + dx, bottom + dy};
    }
    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// The work area: where a top-level window created at DefaultPosition goes,
// (0, 26) to (239, 293) inclusive.
inline constexpr Rect WorkArea{0, TitleBarHeight, ScreenWidth, MenuBarTop};

// The intersection of two rectangles (empty when they do not meet).
Rect IntersectRect(const Rect& a, const Rect& b);
// The smallest rectangle holding both; an empty rectangle adds nothing.
Rect UnionRect(const Rect& a, const Rect& b);

// ---- window styles --------------------------------------------------------------------
// The high 16 bits are the window system's; the low 16 bits belong to the window's class
// (control styles, Resources.h).
inline constexpr std::uint32_t StyleChild = 1u << 16;     // a child: clipped to its parent
inline constexpr std::uint32_t StyleVisible = 1u << 17;   // shown at creation
inline constexpr std::uint32_t StyleDisabled = 1u << 18;  // takes no stylus or key input
inline constexpr std::uint32_t StylePopup = 1u << 19;     // a top-level window with an owner
inline constexpr std::uint32_t StyleCaption = 1u << 20;   // has a title (shown in the title bar)
inline constexpr std::uint32_t StyleBorder = 1u << 21;    // a thin border, drawn by its class
inline constexpr std::uint32_t StyleVScroll = 1u << 22;   // a vertical scroll bar (its class draws it)
inline constexpr std::uint32_t StyleTabStop = 1u << 23;
inline constexpr std::uint32_t StyleGroup = 1u << 24;

// Extended styles.
inline constexpr std::uint32_t ExStyleTopmost = 1u << 0;  // stays above non-topmost windows
inline constexpr std::uint32_t ExStyleNoActivate =
    1u << 1;  // a tap never activates it (menu bar, pop-ups, lists)
inline constexpr std::uint32_t ExStyleKeepTitle = 1u << 2;  // leaves the title bar to the window below
inline constexpr std::uint32_t ExStyleCaptionOk = 1u << 3;  // an OK button in the caption (shell)

// Class styles.
inline constexpr std::uint32_t ClassRedrawOnResize = 1u << 0;  // a resize invalidates the whole window

// A colour value 0x00BBGGRR (Gdi.h); NoColor where a colour is optional.
using ColorRef = std::uint32_t;
inline constexpr ColorRef NoColor = 0xFFFFFFFFu;

using WindowProc = MsgResult (*)(Window* window, std::uint32_t msg, MsgParam1 p1, MsgParam2 p2);

// A window class. The name may be empty (a class with the empty name is a class like any other).
struct WindowClass {
    const wchar_t* name = L"";
    WindowProc proc = nullptr;
    std::uint32_t style = 0;        // Class* bits
    std::uint16_t iconId = 0;       // icon resource, 0 for none
    ColorRef background = NoColor;  // BeginPaint fills the update area with it; NoColor: left alone
    void* context = nullptr;        // handed to every window of the class (GetClassContext); not owned
};

// Declares a class. Fails (false) when the name is already declared or proc is null.
bool RegisterWindowClass(const WindowClass& windowClass);
// Forgets a class; windows of it that still exist keep working.
bool UnregisterWindowClass(const wchar_t* name);
// The class declared under name, or null.
const WindowClass* FindWindowClass(const wchar_t* name);

// x, y, width or height of CreateWindow: let the window system choose. A top-level window
// then fills the work area; a child its parent's client area.
inline constexpr std::int32_t DefaultPosition = INT32_MIN;

// What MsgCreate's param2 points to.
struct CreateParams {
    const wchar_t* className = L"";
    const wchar_t* title = L"";
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    Rect rect;                   // the window's rectangle as created (parent client pixels for a child)
    Window* parent = nullptr;    // the parent of a child, the owner of a top-level window
    std::int32_t id = 0;         // a child's id
    void* createData = nullptr;  // the caller's pointer, passed through
};

// Creates a window of a declared class. With StyleChild, parent is the parent and (x, y) lie
// in its client area; without it, parent (may be null) is the owner of a top-level window
// and (x, y) are screen pixels. MsgCreate is sent before this returns; a visible top-level
// window that may be activated becomes the active window. Returns null when the class is
// unknown, a child has no parent, the pool is full or MsgCreate returned -1.
Window* CreateWindow(const wchar_t* className, const wchar_t* title, std::uint32_t style,
                     std::uint32_t exStyle, std::int32_t x, std::int32_t y, std::int32_t width,
                     std::int32_t height, Window* parent, std::int32_t id = 0, void* createData = nullptr);
// Destroys the windows it owns first, then hides the window, sends it MsgDestroy and
// destroys its children (each gets MsgDestroy too, parents before children). Focus,
// capture and activation move away from it; the areas it uncovered get paint messages.
// False when it was not a window.
bool DestroyWindow(Window* window);
// True while the window exists.
bool IsWindow(const Window* window);

// The default handling: MsgPaint validates the update area (erasing with the class
// background), MsgClose destroys the window, MsgActivate to an active state gives the
// window the focus unless one of its descendants has it; everything else returns 0.
MsgResult DefaultWindowProc(Window* window, std::uint32_t msg, MsgParam1 p1, MsgParam2 p2);

// ---- message queue --------------------------------------------------------------------
// Calls the window's procedure now and returns its result (0 when not a window).
MsgResult SendMessage(Window* window, std::uint32_t msg, MsgParam1 p1 = 0, MsgParam2 p2 = 0);
// Appends a message to the queue. A null window is allowed (the message is taken by
// PeekMessage and dispatched to nobody). False when the queue is full.
bool PostMessage(Window* window, std::uint32_t msg, MsgParam1 p1 = 0, MsgParam2 p2 = 0);
// Posts MsgQuit with the exit code. It is queued in order behind what is already queued.
void PostQuit(int exitCode);

enum class PeekMode { Remove, Keep };
// Never waits for a message. Each call first shows a changed screen (the backend's Present),
// runs the per-peek hook, and moves the backend's raw input into the queue (stylus input
// to the window under the stylus or holding the capture, keys to the focus window). Then
// it takes the oldest queued message; when nothing is queued it makes a MsgPaint for a
// window with an update area. When there is neither, it gives the backend one idle wait
// (WaitForInput) and returns false. With PeekMode::Keep the message stays queued.
bool PeekMessage(Message& msg, PeekMode mode = PeekMode::Remove);
// Posts MsgChar after a key-down of a character key (Enter, Escape, Backspace, Space, letters
// and digits). True when it posted one.
bool TranslateMessage(const Message& msg);
// Calls the procedure of the message's window; the result, or 0 for a message to no window
// (the quit message) or to a destroyed window.
MsgResult DispatchMessage(const Message& msg);
// The number of messages waiting in the queue.
int QueuedMessageCount();

// The per-peek hook: called at the start of every PeekMessage (before anything is taken),
// e.g. to deliver the next scripted input. One hook; null clears it.
using PeekHook = void (*)(void* context);
void SetPeekHook(PeekHook hook, void* context);

// The longest wait of PeekMessage for input when nothing is queued: 10 ms unless set
// otherwise (1 to 1000 ms are taken): lower for a program whose frames must follow each
// other more closely, higher for one that has nothing to do at a pace of its own. The
// backend may cut a wait short (its own longest wait; a wake request, UiWake.h).
void SetIdleWait(std::uint32_t ms);

// The key hook: sees every raw key press (RawInputKind::Key) and release (KeyRelease) as it
// is moved from the backend, before it is routed, also while a box's own loop runs. When it
// returns true the input is taken: no key message is made of it. Releases it does not take
// are dropped (a press's key-up message is made with the press). One hook; null clears it.
using KeyHook = bool (*)(void* context, const RawInput& key);
void SetKeyHook(KeyHook hook, void* context);

// ---- window data and relations --------------------------------------------------------
// The window's text (its title for a top-level window). Setting sends MsgTextChanged and
// invalidates the window; texts longer than MaxWindowText - 1 characters are cut.
inline constexpr int MaxWindowText = 256;
bool SetWindowText(Window* window, const wchar_t* text);
// The window's text as stored (empty when not a window); valid until the text changes.
const wchar_t* WindowText(const Window* window);
const wchar_t* WindowClassName(const Window* window);
std::uint32_t GetWindowStyle(const Window* window);
std::uint32_t GetWindowExStyle(const Window* window);
std::int32_t GetWindowId(const Window* window);
// One pointer of the caller's per window (e.g. a dialog's or control's state).
void SetWindowUserData(Window* window, void* data);
void* GetWindowUserData(const Window* window);
// The context of the class the window was made from, as it was when the window was made.
void* GetClassContext(const Window* window);
// The parent of a child window; null for a top-level window.
Window* GetParent(const Window* window);
// The owner of a top-level window; null for a child or an unowned window.
Window* GetOwner(const Window* window);
// The top-level window that holds the window (itself when it is top-level).
Window* GetTopLevel(const Window* window);
// True when ancestor is window or one of its parents.
bool IsDescendant(const Window* ancestor, const Window* window);
// The first child of parent with that id, or null.
Window* FindChild(const Window* parent, std::int32_t id);
// Children of parent from the bottom of their z-order up: index 0, 1, ... until null.
Window* ChildAt(const Window* parent, int index);
// Top-level windows from the front back: index 0, 1, ... until null.
Window* TopLevelAt(int index);
// A top-level window whose class name and title are both equal to the given ones.
Window* FindTopLevelWindow(const wchar_t* className, const wchar_t* title);

// ---- geometry, showing ----------------------------------------------------------------
// The window's rectangle in screen pixels.
Rect GetWindowRect(const Window* window);
// The client rectangle: always (0, 0, width, height).
Rect GetClientRect(const Window* window);
// Moves and sizes the window (parent client pixels for a child, screen pixels otherwise).
// Sends MsgSize when the size changed. With repaint, the window and its children get an
// update area covering all of them; areas it uncovers are repainted either way.
bool MoveWindow(Window* window, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                bool repaint = true);
Point ClientToScreen(const Window* window, Point p);
Point ScreenToClient(const Window* window, Point p);

enum class ShowMode {
    Hide,           // hides it; activation moves on if it was active
    Show,           // shows it and activates a top-level window that may be activated
    ShowNoActivate  // shows it and leaves activation alone
};
// Returns whether the window was visible before.
bool ShowWindow(Window* window, ShowMode mode);
// True when the window and all its parents are visible.
bool IsWindowVisible(const Window* window);
// Enables or disables stylus and key input to the window; returns whether it was disabled.
bool EnableWindow(Window* window, bool enable);
bool IsWindowEnabled(const Window* window);
// Sends MsgPaint now if the window (or one of its children) has an update area.
void UpdateWindow(Window* window);

// The deepest visible window under a screen point: top-level windows from the front back,
// children before their parents (the last-created child first). A disabled child leaves
// the point to its parent; under a disabled top-level window (the owner of a modal box)
// the answer is null, as it is on the title bar and where no window lies.
Window* WindowFromPoint(Point screen);

// ---- activation, focus, capture -------------------------------------------------------
// Makes the top-level window that holds window the active one and brings it to the front
// (its owned windows stay above it). The old active window gets MsgActivate inactive and the
// new one MsgActivate active. Returns the previous active window.
Window* SetActiveWindow(Window* window);
Window* GetActiveWindow();
// Brings the window's top-level window to the front and activates it.
bool BringToFront(Window* window);
// Gives the keyboard focus to the window (null: to nobody), activating its top-level
// window first. MsgKillFocus goes to the old focus, MsgSetFocus to the new. Returns the
// previous focus window.
Window* SetFocus(Window* window);
Window* GetFocus();
// Stylus capture: while set, stylus moves and ups go to this window. A stylus down sets
// the capture to the window it lands on and the stylus up releases it. SetCapture taken
// by a window procedure lasts until ReleaseCapture (or its destruction), so a pop-up can
// see taps outside itself. The old capture window gets MsgCaptureLost.
Window* SetCapture(Window* window);
void ReleaseCapture();
Window* GetCapture();

// The top-level window the system treats as the program's main window: the oldest
// unowned top-level window that still exists. Activation lost/regained from the backend
// reaches it, and a close request is sent to it (MsgClose).
Window* MainWindow();

// ---- invalidation and painting --------------------------------------------------------
// Adds a client rectangle (null: the whole client area) to the window's update area.
// With erase, BeginPaint fills it with the class background first.
void InvalidateRect(Window* window, const Rect* rect, bool erase = true);
// Removes a client rectangle (null: everything) from the update area. The update area is
// kept as one rectangle, so only a rectangle that covers it, or a full-width or full-height
// band at one of its edges, makes it smaller.
void ValidateRect(Window* window, const Rect* rect);
// The update area in client pixels (empty when none).
Rect GetUpdateRect(const Window* window);

struct PaintInfo {
    DeviceContext* dc = nullptr;
    Rect area;            // the part to repaint, in client pixels
    bool erased = false;  // the area was filled with the class background
};
// Starts painting: the returned context draws into the window, clipped to its update area;
// the update area is cleared. Pair with EndPaint.
DeviceContext* BeginPaint(Window* window, PaintInfo& paint);
void EndPaint(Window* window, const PaintInfo& paint);

// ---- the screen -----------------------------------------------------------------------
// The 240 x 320 RGB565 screen, row by row from the top (row stride 240 pixels).
const std::uint16_t* ScreenPixels();
// Hands the screen to the backend's Present now if it changed since the last time.
void PresentScreen();
// The colour of screen pixels that no window covers.
inline constexpr std::uint16_t DesktopColor = 0x8410;

// Drops every window, class, queued message, hook and screen content: the window system
// as at process start. For tests and for the end of the program.
void ResetWindowSystem();

}  // namespace plat
