// The compositor: the one 240 x 320 RGB565 screen, which window owns each pixel of it,
// the repainting of areas that change hands, the title bar and the hand-over to the backend.
//
// Windows keep no pictures of their own: each draws straight into the screen through a
// device context, which writes only the pixels the window owns. A pixel belongs to the
// front-most shown window over it, and within a window to its top-most child there
// (children are cut out of their parents). The title bar is the compositor's own.
#include "platform/ui/GdiInternal.h"

#include "gfx/Fonts.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

using namespace tonlark;

namespace plat {

namespace {

constexpr std::uint16_t TitleBarColor = 0x0010;   // navy
constexpr std::uint16_t TitleLineColor = 0x8410;  // grey line under the bar
constexpr std::uint16_t TitleTextColor = 0xFFFF;
constexpr int TitleTextX = 6;
constexpr int TitleTextY = (TitleBarHeight - LargeFontHeight) / 2;

void Mark(std::array<std::uint8_t, ScreenWidth * ScreenHeight>& owners, const Window* w, Rect clip) {
    if (!w->alive || !w->constructed || !(w->style & StyleVisible)) return;
    Rect r = IntersectRect(ScreenRect(w), clip);
    if (r.IsEmpty()) return;
    for (int y = r.top; y < r.bottom; ++y)
        std::fill_n(owners.data() + y * ScreenWidth + r.left, r.Width(), w->index);
    for (const Window* c : w->children) Mark(owners, c, r);
}

// The title the bar should show: the active window's, or the nearest owner's that has one,
// or else the front-most shown window's that has one.
const wchar_t* WantedTitle() {
    UiState& ui = Ui();
    for (Window* w = Live(ui.active); w; w = Live(w->owner))
        if (IsShown(w) && !(w->exStyle & ExStyleKeepTitle) && w->text[0]) return w->text;
    for (Window* w : ui.zOrder)
        if (IsShown(w) && !(w->exStyle & ExStyleKeepTitle) && w->text[0]) return w->text;
    return L"";
}

void DrawTitleText(const wchar_t* text) {
    UiState& ui = Ui();
    int penX = TitleTextX;
    const BitmapFont& face = LargeBitmapFont;
    for (const wchar_t* p = text; *p && penX + face.width <= ScreenWidth; ++p) {
        if (const std::uint32_t* glyph = face.Glyph(static_cast<std::int32_t>(*p))) {
            for (int i = 0; i < face.height; ++i) {
                std::uint16_t* row = ui.screen.data() + (TitleTextY + i) * ScreenWidth + penX;
                for (int j = 0; j < face.width; ++j)
                    if (BitmapFont::IsBody(glyph[i], j)) row[j] = TitleTextColor;
            }
        }
        penX += face.width;
    }
}

// Sixteen owner marks at a time, in the compiler's portable vector form.
using Marks16 = std::uint8_t __attribute__((vector_size(16)));
constexpr int MarkBlock = 16;

Marks16 LoadMarks(const std::uint8_t* at) {
    Marks16 m;
    std::memcpy(&m, at, sizeof m);
    return m;
}

bool AllOnes(Marks16 m) {
    std::uint64_t halves[2];
    static_assert(sizeof halves == sizeof m);
    std::memcpy(halves, &m, sizeof halves);
    return (halves[0] & halves[1]) == ~std::uint64_t{0};
}

// Whether the sixteen marks from now and was on are the same.
bool SameMarks(const std::uint8_t* now, const std::uint8_t* was) {
    return AllOnes(reinterpret_cast<Marks16>(LoadMarks(now) == LoadMarks(was)));
}

// Whether all sixteen pixels pass from another owner to `to`.
bool AllPassTo(const std::uint8_t* now, const std::uint8_t* was, std::uint8_t to) {
    const Marks16 n = LoadMarks(now);
    return AllOnes(reinterpret_cast<Marks16>((n == (Marks16{} + to)) & (n != LoadMarks(was))));
}

}  // namespace

void RecomputeOwners() {
    UiState& ui = Ui();
    std::array<std::uint8_t, ScreenWidth * ScreenHeight> fresh{};
    const Rect below{0, TitleBarHeight, ScreenWidth, ScreenHeight};
    for (auto it = ui.zOrder.rbegin(); it != ui.zOrder.rend(); ++it) Mark(fresh, *it, below);

    // Pixels that change hands: the new owner repaints them; uncovered desktop is filled.
    // A row is compared whole first, then walked in runs that pass to one new owner, sixteen
    // marks at a time where they agree.
    std::array<Rect, MaxWindows + 1> gained{};
    for (int y = TitleBarHeight; y < ScreenHeight; ++y) {
        const std::uint8_t* now = fresh.data() + y * ScreenWidth;
        std::uint8_t* was = ui.owners.data() + y * ScreenWidth;
        if (std::memcmp(now, was, ScreenWidth) == 0) continue;
        for (int x = 0; x < ScreenWidth;) {
            if (x + MarkBlock <= ScreenWidth && SameMarks(now + x, was + x)) {
                x += MarkBlock;
                continue;
            }
            if (now[x] == was[x]) {
                ++x;
                continue;
            }
            const std::uint8_t to = now[x];
            int end = x + 1;
            while (end + MarkBlock <= ScreenWidth && AllPassTo(now + end, was + end, to)) end += MarkBlock;
            while (end < ScreenWidth && now[end] != was[end] && now[end] == to) ++end;
            if (to == 0) {
                std::fill_n(ui.screen.data() + y * ScreenWidth + x, end - x, DesktopColor);
                MarkScreenRows(y, y + 1);
            } else {
                gained[to] = UnionRect(gained[to], Rect{x, y, end, y + 1});
            }
            x = end;
        }
        std::memcpy(was, now, ScreenWidth);  // the map takes the changed row (the title's stay 0)
    }
    ++ui.ownersGeneration;
    for (int index = 1; index <= MaxWindows; ++index) {
        if (gained[static_cast<std::size_t>(index)].IsEmpty()) continue;
        Window* w = WindowAtIndex(static_cast<std::uint8_t>(index));
        if (!w) continue;
        const Rect origin = ScreenRect(w);
        const Rect client = gained[static_cast<std::size_t>(index)].Offset(-origin.left, -origin.top);
        InvalidateRect(w, &client, true);
    }
}

Rect WholeOwnedArea(const Window* w) {
    UiState& ui = Ui();
    UiState::WholeArea& known = ui.wholeAreas[w->index];
    if (known.generation == ui.ownersGeneration) return known.rect;
    const Rect r = IntersectRect(ScreenRect(w), Rect{0, TitleBarHeight, ScreenWidth, ScreenHeight});
    std::array<std::uint8_t, ScreenWidth> mine;
    mine.fill(w->index);
    bool whole = true;
    for (int y = r.top; whole && y < r.bottom; ++y)
        whole = std::memcmp(ui.owners.data() + y * ScreenWidth + r.left, mine.data(),
                            static_cast<std::size_t>(r.Width())) == 0;
    known = {ui.ownersGeneration, whole ? r : Rect{}};
    return known.rect;
}

void RefreshTitleBar() {
    UiState& ui = Ui();
    const wchar_t* title = WantedTitle();
    if (ui.titleValid && std::wcscmp(title, ui.shownTitle) == 0) return;
    std::wcsncpy(ui.shownTitle, title, MaxWindowText - 1);
    ui.shownTitle[MaxWindowText - 1] = 0;
    ui.titleValid = true;
    for (int y = 0; y < TitleBarHeight; ++y) {
        const std::uint16_t c = y == TitleBarHeight - 1 ? TitleLineColor : TitleBarColor;
        for (int x = 0; x < ScreenWidth; ++x) ui.screen[static_cast<std::size_t>(y * ScreenWidth + x)] = c;
    }
    DrawTitleText(ui.shownTitle);
    MarkScreenRows(0, TitleBarHeight);
}

void ClearScreen() {
    UiState& ui = Ui();
    ui.screen.fill(DesktopColor);
    ui.owners.fill(0);
    ++ui.ownersGeneration;
    ui.titleValid = false;
    ui.shownTitle[0] = 0;
    MarkScreenRows(0, ScreenHeight);
    RefreshTitleBar();
}

Window* WindowFromPoint(Point p) {
    if (p.x < 0 || p.x >= ScreenWidth || p.y < TitleBarHeight || p.y >= ScreenHeight) return nullptr;
    Window* w = WindowAtIndex(Ui().owners[static_cast<std::size_t>(p.y * ScreenWidth + p.x)]);
    if (!w) return nullptr;
    // A disabled window takes no input: a disabled child leaves it to its parent, a
    // disabled top-level window (the owner of a modal box) swallows it.
    Window* result = w;
    for (Window* a = w; a; a = a->parent) {
        if (a->style & StyleDisabled) {
            if (!a->parent) return nullptr;
            result = a->parent;
        }
    }
    return result;
}

const std::uint16_t* ScreenPixels() {
    RefreshTitleBar();
    return Ui().screen.data();
}

// Hands the rows changed since the last hand-over to the backend; a backend set since then
// gets the whole screen.
void PresentScreen() {
    UiState& ui = Ui();
    RefreshTitleBar();
    if (ui.dirtyTop >= ui.dirtyBottom) return;
    if (Backend* backend = CurrentBackend()) {
        const std::uint32_t generation = BackendGeneration();
        int top = ui.dirtyTop;
        int bottom = ui.dirtyBottom;
        if (generation != ui.presentedGeneration) {
            top = 0;
            bottom = ScreenHeight;
            ui.presentedGeneration = generation;
        }
        ui.dirtyTop = ScreenHeight;
        ui.dirtyBottom = 0;
        backend->PresentRows(ui.screen.data(), top, bottom);
    }
}

}  // namespace plat
