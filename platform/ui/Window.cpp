// Window classes, the window pool, creation and destruction, window data, geometry,
// showing and invalidation.
#include "platform/ui/WindowInternal.h"

#include <algorithm>
#include <cassert>
#include <cwchar>

namespace plat {

namespace {

// Shared state behind the functions here: a fixed pool of window slots, the class table, and
// zOrder, the top-level windows from front to back. Child windows are not in zOrder but in their
// parent's children. A creation copies what it needs from a class record into a free slot, links
// the window and then sends it messages. A destruction runs the other way: messages first, then
// unlinking and freeing. Handlers may destroy windows while a message is being sent, so code that
// goes on afterwards checks with Live again.
UiState ui;

// The screen starts as bare desktop under an empty title bar.
struct ScreenSetUp {
    ScreenSetUp() { ClearScreen(); }
} screenSetUp;

// Needs a capacity of at least 1, because the terminating zero is written even for a null src,
// which gives an empty text. A capacity of 256 keeps at most 255 characters.
void CopyText(wchar_t* dst, int capacity, const wchar_t* src) {
    int n = 0;
    if (src) {
        for (; n < capacity - 1 && src[n]; ++n) dst[n] = src[n];
    }
    dst[n] = 0;
}

// Null and the empty text compare equal, so a class registered with a null name is found under L""
// too.
bool SameText(const wchar_t* a, const wchar_t* b) { return std::wcscmp(a ? a : L"", b ? b : L"") == 0; }

ClassRecord* FindClassRecord(const wchar_t* name) {
    for (auto& c : ui.classes)
        if (c.used && SameText(c.name, name)) return &c;
    return nullptr;
}

Window* AllocateWindow() {
    // Round-robin, so that a destroyed window's slot is reused as late as possible.
    for (int i = 0; i < MaxWindows; ++i) {
        // The search wraps: starting at the last slot, the next one tried is slot 0.
        int slot = (ui.nextSlot + i) % MaxWindows;
        if (!ui.windows[slot].alive && ui.windows[slot].children.empty()) {
            ui.nextSlot = (slot + 1) % MaxWindows;
            Window& w = ui.windows[slot];
            w = Window{};
            // Indices count from 1, which leaves 0 to mean no window in WindowAtIndex.
            w.index = static_cast<std::uint8_t>(slot + 1);
            w.alive = true;
            w.serial = ui.nextSerial++;
            return &w;
        }
    }
    assert(!"window pool full");
    return nullptr;
}

// Removal keeps the order of the remaining siblings or top-level windows, which is their z-order.
void Unlink(Window* w) {
    if (w->parent) {
        auto& c = w->parent->children;
        c.erase(std::remove(c.begin(), c.end(), w), c.end());
    } else {
        ui.zOrder.erase(std::remove(ui.zOrder.begin(), ui.zOrder.end(), w), ui.zOrder.end());
    }
}

void DestroyTree(Window* w);

void DestroyOwned(Window* w) {
    // Owned top-level windows go first, front to back.
    std::vector<Window*> owned;
    // Collected before anything is destroyed, because DestroyWindow takes windows out of zOrder
    // and would upset this loop. An entry that has died before its turn is ignored by
    // DestroyWindow.
    for (Window* t : ui.zOrder)
        if (t->owner == w) owned.push_back(t);
    for (Window* t : owned) DestroyWindow(t);
}

// Marks and notifies only; the slots stay alive until FreeTree, so a parent handling MsgDestroy
// can still reach its children.
void DestroyTree(Window* w) {
    // Set before the message, so that a handler calling DestroyWindow on the same window returns
    // at once instead of recursing.
    w->destroying = true;
    if (w->constructed) SendMessage(w, MsgDestroy, 0, 0);
    // Copied after MsgDestroy, so children that the handler added or removed are accounted for,
    // and later handlers can change the real list during the loop.
    std::vector<Window*> kids = w->children;
    for (Window* c : kids) {
        if (Live(c) && !c->destroying) {
            DestroyOwned(c);
            DestroyTree(c);
        }
    }
}

void FreeTree(Window* w) {
    // A copy, since each child's Unlink erases it from w->children.
    std::vector<Window*> kids = w->children;
    for (Window* c : kids) FreeTree(c);
    // Queued messages go before the slot is released; otherwise they could reach a later window in
    // the same slot.
    PurgeMessages(w);
    if (ui.activeBeforeLoss == w) ui.activeBeforeLoss = nullptr;
    Unlink(w);
    w->children.clear();
    w->alive = false;
    w->constructed = false;
}

}  // namespace

UiState& Ui() { return ui; }

// Decides by address alone and reads the slot only once the pointer is known to be the start of
// one, so null, foreign and stale pointers can be passed. A pointer into the middle of a slot
// fails the remainder test.
Window* Live(const Window* window) {
    const auto at = reinterpret_cast<std::uintptr_t>(window);
    const auto base = reinterpret_cast<std::uintptr_t>(ui.windows.data());
    if (at < base || at >= base + sizeof(ui.windows) || (at - base) % sizeof(Window) != 0) return nullptr;
    Window* w = &ui.windows[(at - base) / sizeof(Window)];
    return w->alive ? w : nullptr;
}

Window* WindowAtIndex(std::uint8_t index) {
    if (index == 0 || index > MaxWindows) return nullptr;
    return Live(&ui.windows[index - 1]);
}

// Adds up the parents' origins: a child at (10, 20) in a top-level window at (0, 26) starts at
// (10, 46) on the screen. Expects a live window.
Rect ScreenRect(const Window* w) {
    Rect r = w->rect;
    for (const Window* p = w->parent; p; p = p->parent) r = r.Offset(p->rect.left, p->rect.top);
    return r;
}

// One hidden or not yet constructed ancestor hides the whole branch. Null falls through to true,
// so callers pass a window they know exists.
bool IsShown(const Window* w) {
    for (; w; w = w->parent)
        if (!w->alive || !w->constructed || !(w->style & StyleVisible)) return false;
    return true;
}

void InsertTopLevel(Window* w) {
    // In front of every window of its band: topmost windows stay in front of the others.
    auto pos = ui.zOrder.begin();
    // Relies on topmost windows forming an unbroken run at the front. With T1, T2, A in the list,
    // an ordinary B gives T1, T2, B, A, while a topmost T3 goes before T1.
    if (!(w->exStyle & ExStyleTopmost)) {
        while (pos != ui.zOrder.end() && ((*pos)->exStyle & ExStyleTopmost)) ++pos;
    }
    ui.zOrder.insert(pos, w);
}

Rect IntersectRect(const Rect& a, const Rect& b) {
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    // Rectangles that merely touch, such as x 0 to 10 and x 10 to 20, do not meet. The result is
    // then all zeros rather than an inverted rectangle.
    return r.IsEmpty() ? Rect{} : r;
}

Rect UnionRect(const Rect& a, const Rect& b) {
    // Without the empty cases, a zero rectangle joined with (50, 60, 70, 80) would stretch the
    // result to the screen origin.
    if (a.IsEmpty()) return b.IsEmpty() ? Rect{} : b;
    if (b.IsEmpty()) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// ---- classes ----------------------------------------------------------------------------

bool RegisterWindowClass(const WindowClass& wc) {
    if (!wc.proc || FindClassRecord(wc.name)) return false;
    // Refused rather than cut: a shortened name would no longer match the one the caller looks up.
    if (wc.name && std::wcslen(wc.name) >= static_cast<std::size_t>(MaxClassName)) return false;
    for (auto& c : ui.classes) {
        if (!c.used) {
            c.used = true;
            CopyText(c.name, MaxClassName, wc.name);
            c.info = wc;
            // Points at the record's own copy, so the caller's string need not outlive the call.
            c.info.name = c.name;
            return true;
        }
    }
    assert(!"window class table full");
    return false;
}

bool UnregisterWindowClass(const wchar_t* name) {
    ClassRecord* c = FindClassRecord(name);
    if (!c) return false;
    *c = ClassRecord{};
    return true;
}

const WindowClass* FindWindowClass(const wchar_t* name) {
    ClassRecord* c = FindClassRecord(name);
    return c ? &c->info : nullptr;
}

// ---- creation and destruction -----------------------------------------------------------

namespace {

// A new window's record from its class and the creation's arguments.
void SetUpWindow(Window& w, const ClassRecord& cls, const wchar_t* title, std::uint32_t style,
                 std::uint32_t exStyle, std::int32_t id, const Rect& rect) {
    // Everything is copied from the record, which is why unregistering the class leaves existing
    // windows working.
    w.proc = cls.info.proc;
    CopyText(w.className, MaxClassName, cls.name);
    w.classStyle = cls.info.style;
    w.background = cls.info.background;
    w.classContext = cls.info.context;
    CopyText(w.text, MaxWindowText, title);
    w.style = style;
    w.exStyle = exStyle;
    w.id = id;
    w.rect = rect;
}

}  // namespace

Window* CreateWindow(const wchar_t* className, const wchar_t* title, std::uint32_t style,
                     std::uint32_t exStyle, std::int32_t x, std::int32_t y, std::int32_t width,
                     std::int32_t height, Window* parent, std::int32_t id, void* createData) {
    const ClassRecord* cls = FindClassRecord(className);
    if (!cls) return nullptr;
    // A dead parent counts as none: a child then fails, while a top-level window is created
    // without an owner.
    parent = Live(parent);
    const bool child = (style & StyleChild) != 0;
    if (child && !parent) return nullptr;

    Rect area = child ? GetClientRect(parent) : WorkArea;
    // One default coordinate replaces both, and likewise for the size. A top-level window with all
    // defaults gets (0, 26), 240 wide and 268 high.
    if (x == DefaultPosition || y == DefaultPosition) {
        x = area.left;
        y = area.top;
    }
    if (width == DefaultPosition || height == DefaultPosition) {
        width = area.Width();
        height = area.Height();
    }
    width = std::max(width, 0);
    height = std::max(height, 0);

    Window* w = AllocateWindow();
    if (!w) return nullptr;
    SetUpWindow(*w, *cls, title, style, exStyle, id, Rect{x, y, x + width, y + height});
    if (child) {
        w->parent = parent;
        parent->children.push_back(w);
    } else {
        // An owner is a top-level window, so passing a child as parent makes the window holding it
        // the owner.
        w->owner = parent ? GetTopLevel(parent) : nullptr;
        InsertTopLevel(w);
    }

    CreateParams params;
    params.className = w->className;
    params.title = w->text;
    params.style = style;
    params.exStyle = exStyle;
    params.rect = w->rect;
    params.parent = parent;
    params.id = id;
    params.createData = createData;
    // Set before MsgCreate, so a window whose handler returns -1 still gets MsgDestroy when it is
    // taken down below.
    w->constructed = true;
    MsgResult r = SendMessage(w, MsgCreate, 0, reinterpret_cast<MsgParam2>(&params));
    // The handler may have destroyed the window itself.
    if (!Live(w)) return nullptr;
    if (r == -1) {
        DestroyWindow(w);
        return nullptr;
    }
    // Sent for the initial size too, so a class can do its layout in MsgSize alone.
    SendMessage(w, MsgSize, 0, PackSize(width, height));
    if (!Live(w)) return nullptr;
    InvalidateRect(w, nullptr, true);
    if (IsShown(w)) {
        RecomputeOwners();
        if (!child && !(exStyle & ExStyleNoActivate) && !(style & StyleDisabled))
            SetActiveWindowState(w, ActivateActive);
        RefreshTitleBar();
    }
    return w;
}

bool DestroyWindow(Window* window) {
    Window* w = Live(window);
    if (!w) return false;
    if (w->destroying) return true;
    DestroyOwned(w);
    // Handlers of the owned windows may already have destroyed this one.
    if (!Live(w)) return true;
    // Read before the visible bit is cleared, or the uncovered area would not be recomputed.
    const bool wasShown = IsShown(w);
    // Held during the release of focus, capture and activation, so that a nested DestroyWindow
    // from there does nothing.
    w->destroying = true;
    w->style &= ~StyleVisible;
    ReleaseWindowState(w);
    if (wasShown) RecomputeOwners();
    w->destroying = false;
    DestroyTree(w);
    if (Live(w)) FreeTree(w);
    if (wasShown) RecomputeOwners();
    RefreshTitleBar();
    return true;
}

bool IsWindow(const Window* window) { return Live(window) != nullptr; }

MsgResult DefaultWindowProc(Window* window, std::uint32_t msg, MsgParam1 p1, MsgParam2) {
    Window* w = Live(window);
    if (!w) return 0;
    switch (msg) {
    case MsgPaint: {
        PaintInfo paint;
        // Beginning the paint clears the update area; if it stayed, PeekMessage would keep making
        // MsgPaint for this window.
        BeginPaint(w, paint);
        EndPaint(w, paint);
        return 0;
    }
    case MsgClose:
        DestroyWindow(w);
        return 0;
    case MsgActivate:
        if (LowWord(p1) != ActivateInactive && !w->parent && !IsDescendant(w, ui.focus)) {
            // The last focus is restored only if it still exists, lies inside this window and is
            // shown; otherwise the window itself takes the focus.
            Window* last = Live(w->lastFocus);
            SetFocus(last && IsDescendant(w, last) && IsShown(last) ? last : w);
        }
        return 0;
    default:
        return 0;
    }
}

// ---- data and relations -----------------------------------------------------------------

bool SetWindowText(Window* window, const wchar_t* text) {
    Window* w = Live(window);
    if (!w) return false;
    CopyText(w->text, MaxWindowText, text);
    // Sent after the text is stored, so the handler reads the new one.
    SendMessage(w, MsgTextChanged, 0, 0);
    InvalidateRect(w, nullptr, true);
    RefreshTitleBar();
    return true;
}

const wchar_t* WindowText(const Window* window) {
    const Window* w = Live(window);
    return w ? w->text : L"";
}

const wchar_t* WindowClassName(const Window* window) {
    const Window* w = Live(window);
    return w ? w->className : L"";
}

std::uint32_t GetWindowStyle(const Window* window) {
    const Window* w = Live(window);
    return w ? w->style : 0;
}

std::uint32_t GetWindowExStyle(const Window* window) {
    const Window* w = Live(window);
    return w ? w->exStyle : 0;
}

std::int32_t GetWindowId(const Window* window) {
    const Window* w = Live(window);
    return w ? w->id : 0;
}

void SetWindowUserData(Window* window, void* data) {
    if (Window* w = Live(window)) w->userData = data;
}

void* GetWindowUserData(const Window* window) {
    const Window* w = Live(window);
    return w ? w->userData : nullptr;
}

void* GetClassContext(const Window* window) {
    const Window* w = Live(window);
    return w ? w->classContext : nullptr;
}

Window* GetParent(const Window* window) {
    const Window* w = Live(window);
    return w ? w->parent : nullptr;
}

Window* GetOwner(const Window* window) {
    const Window* w = Live(window);
    return w ? Live(w->owner) : nullptr;
}

Window* GetTopLevel(const Window* window) {
    Window* w = Live(window);
    while (w && w->parent) w = w->parent;
    return w;
}

bool IsDescendant(const Window* ancestor, const Window* window) {
    if (!Live(ancestor)) return false;
    for (const Window* w = Live(window); w; w = w->parent)
        if (w == ancestor) return true;
    return false;
}

// Looks at direct children only; with duplicate ids the one lowest in the z-order wins.
Window* FindChild(const Window* parent, std::int32_t id) {
    const Window* p = Live(parent);
    if (!p) return nullptr;
    for (Window* c : p->children)
        if (c->alive && c->id == id) return c;
    return nullptr;
}

// Removing a child moves the later ones down an index, so a loop that destroys while counting up
// skips windows.
Window* ChildAt(const Window* parent, int index) {
    const Window* p = Live(parent);
    if (!p || index < 0 || index >= static_cast<int>(p->children.size())) return nullptr;
    return p->children[static_cast<std::size_t>(index)];
}

Window* TopLevelAt(int index) {
    if (index < 0 || index >= static_cast<int>(ui.zOrder.size())) return nullptr;
    return ui.zOrder[static_cast<std::size_t>(index)];
}

// Hidden windows are found as well, and the frontmost match wins. A null name or title matches an
// empty text, not any text.
Window* FindTopLevelWindow(const wchar_t* className, const wchar_t* title) {
    for (Window* w : ui.zOrder)
        if (w->constructed && SameText(w->className, className) && SameText(w->text, title)) return w;
    return nullptr;
}

// Windows are wiped without MsgDestroy, so state that their procedures would release there is not
// released. Classes must be registered again before the next CreateWindow.
void ResetWindowSystem() {
    ui.zOrder.clear();
    for (auto& w : ui.windows) w = Window{};
    for (auto& c : ui.classes) c = ClassRecord{};
    ui.nextSlot = 0;
    ui.nextSerial = 1;
    ui.active = ui.focus = ui.capture = ui.activeBeforeLoss = nullptr;
    ui.captureExplicit = false;
    ui.hook = nullptr;
    ui.hookContext = nullptr;
    ui.keyHook = nullptr;
    ui.keyHookContext = nullptr;
    ui.idleWaitMs = IdleWaitMs;
    ResetQueue();
    ResetGraphics();
    ClearScreen();
}

}  // namespace plat
