// The window system: queue order and the quit pass, peeking, input routing with capture
// and focus, hit testing, accelerators, activation, and repainting of uncovered areas.
#include "tests/platform/UiTestSupport.h"

#include "platform/ui/Messages.h"

#include <string>
#include <vector>

using namespace plat;
using uitest::Behaviour;
using uitest::painted;
using uitest::Seen;
using uitest::seen;

namespace {

// The three ids are consecutive, which lets the queue test pick them out of the log with a simple
// range check.
constexpr std::uint32_t MsgA = MsgProgramFirst + 1;
constexpr std::uint32_t MsgB = MsgProgramFirst + 2;
constexpr std::uint32_t MsgC = MsgProgramFirst + 3;

class WindowTest : public uitest::UiTest {};

TEST_F(WindowTest, QueueKeepsOrderAndQuitPassesThroughTranslateAndDispatch) {
    Window* main = TopLevel(L"Main", WorkArea);
    ASSERT_NE(main, nullptr);
    Drain();
    seen.clear();

    PostMessage(main, MsgA, 1, 0);
    PostMessage(main, MsgB, 2, 0);
    // The quit is queued with work still behind it. MsgC must be delivered all the same, since the
    // loop below goes on until the queue is empty.
    PostQuit(7);
    PostMessage(main, MsgC, 3, 0);

    // The program's loop: drain everything, noting the quit, then one more frame.
    bool running = true;
    int quitCode = -1;
    int passes = 0;
    while (running) {
        // Seeing the quit only clears the flag and does not leave this inner loop. The rest of the
        // queue is handled first, and the outer loop then ends after a single pass.
        Message m;
        while (PeekMessage(m)) {
            if (m.id == MsgQuit) {
                running = false;
                quitCode = static_cast<int>(m.param1);
                EXPECT_EQ(m.window, nullptr);
            }
            // The quit message has no window, yet it goes through both calls like the others. They
            // have to accept a null window, and dispatching has to return 0 for it.
            TranslateMessage(m);
            EXPECT_EQ(DispatchMessage(m), 0);
        }
        ++passes;
    }
    EXPECT_EQ(passes, 1);
    EXPECT_EQ(quitCode, 7);
    std::vector<std::uint32_t> order;
    for (const Seen& s : seen)
        if (s.id >= MsgA && s.id <= MsgC) order.push_back(s.id);
    EXPECT_EQ(order, (std::vector<std::uint32_t>{MsgA, MsgB, MsgC}));
}

TEST_F(WindowTest, PeekNeverBlocksAndRunsTheHookEveryTime) {
    int hookCalls = 0;
    // The hook is a plain function with a context pointer, so the lambda captures nothing and
    // reaches the counter through its argument.
    SetPeekHook([](void* c) { ++*static_cast<int*>(c); }, &hookCalls);
    Message m;
    // With nothing queued, the peek returns false after one idle wait in the backend, for which it
    // may ask for 50 ms at most.
    EXPECT_FALSE(PeekMessage(m));
    EXPECT_EQ(backend.idleWaits, 1);
    EXPECT_LE(backend.idleMaxMs, 50u);

    Window* w = TopLevel(L"W", WorkArea);
    Drain();
    // The count is taken after Drain, because emptying the queue can add idle waits of its own.
    const int waitsBefore = backend.idleWaits;
    PostMessage(w, MsgA);
    // Keep mode reports the message and leaves it in the queue, so the next peek gets the same one
    // and the count drops only then.
    ASSERT_TRUE(PeekMessage(m, PeekMode::Keep));
    EXPECT_EQ(m.id, MsgA);
    EXPECT_EQ(QueuedMessageCount(), 1);
    ASSERT_TRUE(PeekMessage(m));
    EXPECT_EQ(QueuedMessageCount(), 0);
    EXPECT_EQ(backend.idleWaits, waitsBefore);  // no idle wait while something was there
    // Three peeks are made directly in this test, one of them in keep mode, and Drain has to
    // contribute at least one more.
    EXPECT_GE(hookCalls, 4);
}

TEST_F(WindowTest, MessagesOfADestroyedWindowAreDropped) {
    Window* a = TopLevel(L"A", WorkArea);
    Window* b = TopLevel(L"B", WorkArea);
    Drain();
    PostMessage(a, MsgA);
    PostMessage(b, MsgB);
    // The message for this window is at the head of the queue. It must vanish with the window, or
    // the next peek would hand out a pointer to a window that no longer exists.
    DestroyWindow(a);
    Message m;
    ASSERT_TRUE(PeekMessage(m));
    EXPECT_EQ(m.window, b);
    EXPECT_EQ(m.id, MsgB);
}

TEST_F(WindowTest, DefaultPositionFillsTheWorkAreaOrTheParent) {
    Window* top = CreateWindow(L"Test", L"T", StyleVisible, 0, DefaultPosition, DefaultPosition,
                               DefaultPosition, DefaultPosition, nullptr);
    // Position and size were both left to the default, which gives the area between the title bar
    // and the menu bar row. The client area has the same 240 x 268 size, so there is no frame
    // around it.
    EXPECT_EQ(GetWindowRect(top), (Rect{0, 26, 240, 294}));
    EXPECT_EQ(GetClientRect(top), (Rect{0, 0, 240, 268}));
    Window* child = CreateWindow(L"Test", L"", StyleChild | StyleVisible, 0, DefaultPosition, DefaultPosition,
                                 DefaultPosition, DefaultPosition, top, 5);
    // The child takes the whole client area of its parent. Its rectangle is given in screen
    // coordinates, hence the same numbers as for the parent and not a rectangle starting at (0,
    // 0).
    EXPECT_EQ(GetWindowRect(child), (Rect{0, 26, 240, 294}));
    EXPECT_EQ(FindChild(top, 5), child);
    // Creation is sent, before the window is returned, and comes first.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().id, MsgCreate);
}

TEST_F(WindowTest, DragKeepsGoingToTheWindowItStartedOnAndFocusFollowsTaps) {
    // Both children take the focus when tapped, which the focus checks below depend on.
    Behaviour focusing{true, 0};
    Window* main = TopLevel(L"Main", WorkArea);
    Window* a = Child(main, 1, {0, 0, 100, 100}, &focusing);
    Window* b = Child(main, 2, {100, 0, 200, 100}, &focusing);
    Drain();
    seen.clear();

    // The backend takes screen coordinates while the messages carry client ones. The work area
    // starts at row 26, so (50, 76) arrives in the first child as (50, 50).
    backend.Stylus(RawInputKind::StylusDown, 50, 76);    // on a
    backend.Stylus(RawInputKind::StylusMove, 150, 76);   // over b
    backend.Stylus(RawInputKind::StylusMove, 230, 310);  // off both, on the menu bar row
    backend.Stylus(RawInputKind::StylusUp, 150, 76);
    // The key is queued after the whole drag and goes to the window that the tap gave the focus,
    // not to the one under the last stylus position.
    backend.Key(KeyDownArrow);
    Drain();

    struct Want {
        std::uint32_t id;
        int x;
        int y;
    };
    // Positions keep counting from the first child's corner even when they lie outside its 100 x
    // 100 area: screen (230, 310) becomes (230, 284).
    const Want wants[] = {
        {MsgStylusDown, 50, 50}, {MsgStylusMove, 150, 50}, {MsgStylusMove, 230, 284}, {MsgStylusUp, 150, 50}};
    std::vector<Seen> stylus;
    for (const Seen& s : seen)
        if (s.id == MsgStylusDown || s.id == MsgStylusMove || s.id == MsgStylusUp) stylus.push_back(s);
    // The sizes must agree before the loop starts, because it uses one index for both lists.
    ASSERT_EQ(stylus.size(), std::size(wants));
    for (std::size_t i = 0; i < stylus.size(); ++i) {
        SCOPED_TRACE("stylus message " + std::to_string(i));
        EXPECT_EQ(stylus[i].window, a);
        EXPECT_EQ(stylus[i].id, wants[i].id);
        EXPECT_EQ(PointX(stylus[i].p2), wants[i].x);
        EXPECT_EQ(PointY(stylus[i].p2), wants[i].y);
    }
    EXPECT_EQ(GetFocus(), a);
    auto keys = SeenOf(MsgKeyDown);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].window, a);
    EXPECT_EQ(keys[0].p1, KeyDownArrow);

    // A drag from b to the left edge reaches b with a negative x.
    seen.clear();
    backend.Stylus(RawInputKind::StylusDown, 150, 76);
    backend.Stylus(RawInputKind::StylusMove, 10, 30);
    backend.Stylus(RawInputKind::StylusUp, 10, 30);
    Drain();
    auto moves = SeenOf(MsgStylusMove);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].window, b);
    // The second child starts at x = 100, so screen x 10 becomes -90. PointX has to bring back the
    // sign; read as unsigned, the position would be a large positive number.
    EXPECT_EQ(PointX(moves[0].p2), -90);
    EXPECT_EQ(PointY(moves[0].p2), 4);
    EXPECT_EQ(GetFocus(), b);
    auto lost = SeenOf(MsgKillFocus);
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].window, a);
    EXPECT_EQ(GetCapture(), nullptr);  // the up released the stylus capture
}

TEST_F(WindowTest, ExplicitCaptureOutlivesTheStylusUp) {
    Window* main = TopLevel(L"Main", WorkArea);
    Window* a = Child(main, 1, {0, 0, 100, 100});
    Child(main, 2, {100, 0, 200, 100});
    Drain();
    // The capture is set before any stylus input, so a tap that lands on the second child still
    // goes to the first, with an x of 150 that lies beyond its edge.
    SetCapture(a);
    seen.clear();
    backend.Stylus(RawInputKind::StylusDown, 150, 76);
    backend.Stylus(RawInputKind::StylusUp, 150, 76);
    Drain();
    auto downs = SeenOf(MsgStylusDown);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].window, a);
    EXPECT_EQ(PointX(downs[0].p2), 150);
    // Lifting the stylus ends the capture that a tap starts by itself, but not one that was set by
    // a call. That one lasts until it is released.
    EXPECT_EQ(GetCapture(), a);
    ReleaseCapture();
    // The notice is already in the log without another Drain, so it is sent during the release and
    // not queued.
    EXPECT_EQ(SeenOf(MsgCaptureLost).size(), 1u);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(WindowTest, HitTestFindsTheFrontMostDeepestEnabledWindow) {
    Window* main = TopLevel(L"Main", WorkArea);
    Window* c1 = Child(main, 1, {0, 0, 120, 100});
    Window* c2 = Child(main, 2, {60, 50, 180, 150});  // later, so above c1 where they overlap
    Window* g = Child(c1, 3, {10, 10, 50, 50});
    Window* disabled = Child(main, 4, {0, 200, 50, 250});
    EnableWindow(disabled, false);
    Window* hidden = Child(main, 5, {200, 200, 240, 250});
    ShowWindow(hidden, ShowMode::Hide);
    Window* popup = TopLevel(L"", {100, 200, 200, 260}, nullptr, main);

    struct Case {
        int x;
        int y;
        Window* want;
        const char* what;
    };
    // The points are screen coordinates, while the child rectangles count from the parent's corner
    // at row 26. The point (100, 106) is (100, 80) in the main window and lies in both overlapping
    // children, so the later one wins.
    const Case cases[] = {
        {30, 56, g, "grandchild inside its parent"},
        {5, 31, c1, "child outside its own child"},
        {100, 106, c2, "overlap goes to the later sibling"},
        {200, 46, main, "bare parent"},
        {150, 230, popup, "owned pop-up in front of its owner's child"},
        {10, 246, main, "a disabled child leaves the tap to its parent"},
        {220, 246, main, "a hidden child is not hit"},
        {10, 5, nullptr, "title bar"},
        {10, 300, nullptr, "no window there"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowFromPoint({c.x, c.y}), c.want) << c.what << " at " << c.x << "," << c.y;

    EnableWindow(main, false);  // as under a modal box
    EXPECT_EQ(WindowFromPoint({200, 46}), nullptr);
    // The pop-up is still found although its owner is disabled: owned windows are tested in their
    // own right, unlike children, which drop out together with a disabled parent.
    EXPECT_EQ(WindowFromPoint({150, 230}), popup);
}

TEST_F(WindowTest, AcceleratorsTranslateOnlyForTheAddressedWindow) {
    static constexpr AcceleratorEntry entries[] = {{'A', ModifierControl, 40003}, {'Q', ModifierControl, 1}};
    static constexpr AcceleratorResource table{entries};
    Window* main = TopLevel(L"Main", WorkArea);
    Window* child = Child(main, 1, {0, 0, 100, 100});
    Drain();

    struct Case {
        Window* focus;
        std::uint16_t key;
        std::uint16_t mods;
        Window* gets;
        int command;
    };
    const Case cases[] = {
        {main, 'A', ModifierControl, main, 40003},
        {main, 'Q', ModifierControl, main, 1},
        {main, 'A', 0, nullptr, 0},
        {child, 'A', ModifierControl, child, 40003},
    };
    for (const Case& c : cases) {
        // The focus is moved before the log is cleared, so the messages of the change itself do
        // not count. The key that follows is addressed to the window set here.
        SetFocus(c.focus);
        seen.clear();
        backend.Key(c.key, c.mods);
        Message m;
        bool translated = false;
        while (PeekMessage(m)) {
            // The main window's table only ever applies to keys addressed to the main window.
            bool done = TranslateAccelerator(main, &table, m);
            if (m.window != main) {
                EXPECT_FALSE(done);
            }
            // This second try uses the message's own window, which is how a key for the child
            // becomes a command to the child. The check of done comes first so that a key already
            // translated is not translated again, which would produce a second command.
            done = done || TranslateAccelerator(m.window, &table, m);
            translated = translated || done;
            // A translated key must go no further, or it would also arrive as a key press and a
            // character besides the command.
            if (!done) {
                TranslateMessage(m);
                DispatchMessage(m);
            }
        }
        auto commands = SeenOf(MsgCommand);
        SCOPED_TRACE(std::string("key ") + char(c.key) + " mods " + std::to_string(c.mods));
        EXPECT_EQ(translated, c.gets != nullptr);
        if (c.gets) {
            ASSERT_EQ(commands.size(), 1u);
            EXPECT_EQ(commands[0].window, c.gets);
            // The low word of the first parameter carries the command id and the high word says
            // where it came from, so a handler can tell an accelerator from other sources.
            EXPECT_EQ(LowWord(commands[0].p1), c.command);
            EXPECT_EQ(HighWord(commands[0].p1), CommandFromAccelerator);
        } else {
            // Without the control key the entry does not match. The key then takes the ordinary
            // path and yields one character message and no command.
            EXPECT_TRUE(commands.empty());
            EXPECT_EQ(SeenOf(MsgChar).size(), 1u);
        }
    }
}

// Gathers, in order of arrival, the low word of each activation message the window got, which
// tells whether it became inactive, active, or active by a click.
std::vector<std::uint16_t> ActivationsOf(const std::vector<Seen>& all, Window* w) {
    std::vector<std::uint16_t> out;
    for (const Seen& s : all)
        if (s.window == w && s.id == MsgActivate) out.push_back(LowWord(s.p1));
    return out;
}

TEST_F(WindowTest, ActivationMovesToBoxesAndBackAndFollowsTheBackend) {
    Window* main = TopLevel(L"Main", WorkArea);
    // This window stands in for the menu bar. Its no-activate style means that neither its
    // creation nor a tap on it takes activation from another window.
    Window* bar = TopLevel(L"", {0, 294, 240, 320}, nullptr, main, ExStyleNoActivate);
    Drain();
    EXPECT_EQ(GetActiveWindow(), main);
    EXPECT_EQ(ActivationsOf(seen, bar).size(), 0u);

    seen.clear();
    Window* box = TopLevel(L"Box", {20, 100, 220, 200}, nullptr, main);
    // There is no Drain before this check, so creating a box activates it at once. Destroying it
    // hands activation straight back to its owner, and the owner's log then shows exactly one loss
    // and one gain.
    EXPECT_EQ(GetActiveWindow(), box);
    DestroyWindow(box);
    EXPECT_EQ(GetActiveWindow(), main);
    EXPECT_EQ(ActivationsOf(seen, main), (std::vector<std::uint16_t>{ActivateInactive, ActivateActive}));

    // Another program takes the front and gives it back.
    seen.clear();
    // Both signals pass through the input queue, so nothing reaches the windows before Drain runs.
    backend.Signal(RawInputKind::ActivationLost);
    backend.Signal(RawInputKind::ActivationRegained);
    Drain();
    EXPECT_EQ(ActivationsOf(seen, main), (std::vector<std::uint16_t>{ActivateInactive, ActivateActive}));

    // While a box is in front, the main window stays inactive throughout.
    box = TopLevel(L"Box", {20, 100, 220, 200}, nullptr, main);
    // Clearing after the box is up drops the main window's own deactivation from the log. Whatever
    // is recorded for it from here on would be caused by the signals.
    seen.clear();
    backend.Signal(RawInputKind::ActivationLost);
    backend.Signal(RawInputKind::ActivationRegained);
    Drain();
    EXPECT_TRUE(ActivationsOf(seen, main).empty());
    EXPECT_EQ(ActivationsOf(seen, box), (std::vector<std::uint16_t>{ActivateInactive, ActivateActive}));
    DestroyWindow(box);

    // A tap on the menu bar does not take activation; a tap on an inactive window does.
    Window* other = TopLevel(L"Other", {0, 200, 240, 294});
    seen.clear();
    // Row 300 lies on the bar, which starts at 294. The later tap at row 40 is above the second
    // window's top at 200 and so hits the main window.
    backend.Stylus(RawInputKind::StylusDown, 10, 300);
    backend.Stylus(RawInputKind::StylusUp, 10, 300);
    Drain();
    EXPECT_EQ(GetActiveWindow(), other);
    backend.Stylus(RawInputKind::StylusDown, 10, 40);
    backend.Stylus(RawInputKind::StylusUp, 10, 40);
    Drain();
    EXPECT_EQ(GetActiveWindow(), main);
    // The main window sees one message for the whole sequence, and its kind differs from the one
    // sent when a box closes, so a handler can tell a click from a return.
    EXPECT_EQ(ActivationsOf(seen, main), (std::vector<std::uint16_t>{ActivateByClick}));
}

TEST_F(WindowTest, CloseRequestDestroysTheMainWindowWithEverythingItHolds) {
    Window* main = TopLevel(L"Main", WorkArea);
    Window* child = Child(main, 1, {0, 0, 10, 10});
    Window* owned = TopLevel(L"", {0, 294, 240, 320}, nullptr, main, ExStyleNoActivate);
    Drain();
    seen.clear();
    // The request reaches the main window as a close message, and handling that message is what
    // destroys it. Nothing in the test calls DestroyWindow.
    backend.Signal(RawInputKind::CloseRequest);
    Drain();
    EXPECT_FALSE(IsWindow(main));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_FALSE(IsWindow(owned));
    std::vector<std::pair<Window*, std::uint32_t>> order;
    for (const Seen& s : seen)
        if (s.id == MsgClose || s.id == MsgDestroy) order.push_back({s.window, s.id});
    // An owned window is gone before its owner is told of its own end, whereas a parent is told
    // before its children. The window pointers in this list may outlive their windows, so they are
    // only compared and not followed.
    const std::vector<std::pair<Window*, std::uint32_t>> want{
        {main, MsgClose}, {owned, MsgDestroy}, {main, MsgDestroy}, {child, MsgDestroy}};
    EXPECT_EQ(order, want);
}

TEST_F(WindowTest, ClosedBoxGetsItsAreaRepaintedByWhatWasBelow) {
    Behaviour green{false, 0x07E0};
    Behaviour blue{false, 0x001F};
    Behaviour red{false, 0xF800};
    Window* main = TopLevel(L"Main", WorkArea, &green);
    Window* top = Child(main, 1, {0, 0, 240, 100}, &blue);
    Drain();
    EXPECT_EQ(ScreenAt(100, 150), 0x07E0);
    EXPECT_EQ(ScreenAt(100, 50), 0x001F);

    Window* box = TopLevel(L"Box", {40, 80, 200, 200}, &red, main);
    Drain();
    EXPECT_EQ(ScreenAt(100, 150), 0xF800);
    EXPECT_EQ(ScreenAt(100, 100), 0xF800);
    // The earlier paints are dropped so that the list holds just what closing the box causes.
    painted.clear();
    DestroyWindow(box);
    Drain();
    // Each window repaints exactly its part of the uncovered area.
    ASSERT_EQ(painted.size(), 2u);
    // The areas are in client coordinates. The box covered screen rows 80 to 200, which are rows
    // 54 to 174 below the title bar. The child ends at 100 and repaints the part above, and the
    // main window gets the rest without the part under its child.
    for (const auto& [w, area] : painted) {
        if (w == top) {
            EXPECT_EQ(area, (Rect{40, 54, 200, 100}));
        } else if (w == main) {
            EXPECT_EQ(area, (Rect{40, 100, 200, 174}));
        } else {
            ADD_FAILURE() << "an unexpected window repainted";
        }
    }
    // Row 126 is the child's lower edge, 26 + 100. Going through the whole work area also proves
    // that no red pixel of the box is left.
    for (int y = 26; y < 294; ++y)
        for (int x = 0; x < 240; ++x) ASSERT_EQ(ScreenAt(x, y), y < 126 ? 0x001F : 0x07E0) << x << "," << y;

    // Hiding and moving uncover areas the same way.
    painted.clear();
    ShowWindow(top, ShowMode::Hide);
    Drain();
    ASSERT_EQ(painted.size(), 1u);
    EXPECT_EQ(painted[0].second, (Rect{0, 0, 240, 100}));
    ShowWindow(top, ShowMode::Show);
    // The call takes a width and a height, not edges: the child now fills client rows 50 to 100,
    // screen rows 76 to 126. Row 30 therefore shows the main window and row 80 the child.
    MoveWindow(top, 0, 50, 240, 50, false);
    Drain();
    EXPECT_EQ(ScreenAt(5, 30), 0x07E0);
    EXPECT_EQ(ScreenAt(5, 80), 0x001F);
}

// Which window shows at each screen pixel below the title bar (no window is disabled here,
// so that is the window that owns it).
std::vector<Window*> OwnerOfEachPixel() {
    // Entries start as null and stay so in the title bar rows and wherever no window is found, so
    // null stands for the desktop below the title bar.
    std::vector<Window*> owners(ScreenWidth * ScreenHeight, nullptr);
    for (int y = TitleBarHeight; y < ScreenHeight; ++y)
        for (int x = 0; x < ScreenWidth; ++x)
            owners[static_cast<std::size_t>(y * ScreenWidth + x)] = WindowFromPoint({x, y});
    return owners;
}

// After a box is hidden, shown or moved, every other window is to repaint the smallest
// rectangle around the pixels it gained, and pixels left to no window show the desktop.
TEST_F(WindowTest, EachWindowRepaintsTheBoundsOfThePixelsItGained) {
    enum class Op { Hide, Show, Move };
    // The target rectangle is used by the moves alone; hiding and showing ignore it.
    struct Case {
        const char* what;
        Op op;
        Rect to;
    };
    // The cases share one box and run in this order, each starting from where the one before left
    // it. Reordering them changes which pixels are gained, and showing the box needs the hiding
    // before it.
    const Case cases[] = {
        {"hidden", Op::Hide, {}},
        {"shown again", Op::Show, {}},
        {"moved down, past the work area", Op::Move, {21, 150, 227, 311}},
        {"moved up and left, off the screen", Op::Move, {-30, 0, 96, 120}},
        {"moved one pixel", Op::Move, {20, 61, 180, 171}},
        {"moved to where it does not overlap", Op::Move, {150, 200, 170, 220}},
    };
    Behaviour green{false, 0x07E0};
    Behaviour blue{false, 0x001F};
    Behaviour red{false, 0xF800};
    Behaviour grey{false, 0x8410};
    // The main window leaves the columns from 200 and the rows from 260 free, and the side window
    // fills only part of them. Some desktop thus stays in view, which the last check of each case
    // needs.
    Window* main = TopLevel(L"Main", {0, 26, 200, 260}, &green);
    Window* panel = Child(main, 1, {0, 10, 200, 200}, &blue);
    Window* inner = Child(panel, 2, {33, 17, 151, 99}, &grey);
    Window* side = TopLevel(L"Side", {190, 100, 240, 294}, &grey);
    Window* box = TopLevel(L"Box", {19, 61, 179, 171}, &red, main);
    Window* others[] = {main, panel, inner, side};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Drain();
        // Drain has painted what the last case left over, and this empties any update area still
        // pending, so the rectangles read later come from this one operation.
        for (Window* w : others) ValidateRect(w, nullptr);
        const std::vector<Window*> before = OwnerOfEachPixel();
        switch (c.op) {
        case Op::Hide:
            ShowWindow(box, ShowMode::Hide);
            break;
        case Op::Show:
            ShowWindow(box, ShowMode::ShowNoActivate);
            break;
        case Op::Move:
            MoveWindow(box, c.to.left, c.to.top, c.to.Width(), c.to.Height(), false);
            break;
        }
        // No Drain may come between the operation and the checks, because painting would use up
        // the update rectangles that are to be compared.
        const std::vector<Window*> after = OwnerOfEachPixel();
        for (Window* w : others) {
            Rect gained;
            for (int y = TitleBarHeight; y < ScreenHeight; ++y)
                for (int x = 0; x < ScreenWidth; ++x) {
                    const auto i = static_cast<std::size_t>(y * ScreenWidth + x);
                    // The rectangle starts out empty and grows by one pixel at a time. The union
                    // has to ignore the empty one, or the corner (0, 0) would always be included.
                    if (after[i] == w && before[i] != w) gained = UnionRect(gained, {x, y, x + 1, y + 1});
                }
            const Rect origin = GetWindowRect(w);
            // When the box is first hidden, the inner window gains screen area (33, 61) to (151,
            // 135). Its corner is at (33, 53), so its update rectangle must be (0, 8) to (118,
            // 82). A window that gained nothing is compared with a plain empty rectangle, since
            // shifting an empty one would give it other numbers.
            EXPECT_EQ(GetUpdateRect(w), gained.IsEmpty() ? Rect{} : gained.Offset(-origin.left, -origin.top))
                << WindowText(w);
        }
        for (int y = TitleBarHeight; y < ScreenHeight; ++y)
            for (int x = 0; x < ScreenWidth; ++x) {
                const auto i = static_cast<std::size_t>(y * ScreenWidth + x);
                // The desktop has no window that could be asked to paint, so its colour must
                // already be on the screen right after the operation, without a Drain.
                if (!after[i] && before[i]) {
                    ASSERT_EQ(ScreenAt(x, y), DesktopColor) << x << "," << y;
                }
            }
    }
}

TEST_F(WindowTest, ScreenIsPresentedOnlyAfterItChanged) {
    Behaviour green{false, 0x07E0};
    Message m;
    // The first peek may still present the initial screen. The count is taken after it, so that
    // the second peek, with nothing changed, must leave it alone.
    PeekMessage(m);
    const int first = backend.presents;
    PeekMessage(m);
    EXPECT_EQ(backend.presents, first);
    TopLevel(L"Main", WorkArea, &green);
    Drain();
    const int afterPaint = backend.presents;
    EXPECT_GT(afterPaint, first);
    PeekMessage(m);
    EXPECT_EQ(backend.presents, afterPaint);
    // This reads what the backend was last given and not the screen memory, so it shows that the
    // paint was really passed on.
    EXPECT_EQ(backend.shown[100 * ScreenWidth + 100], 0x07E0);

    // Drawing outside a paint message is shown as soon as the context is given back.
    Window* w = TopLevelAt(0);
    DeviceContext* dc = GetWindowContext(w);
    FillRect(dc, {0, 0, 10, 10}, ColorFrom565(0x001F));
    ReleaseContext(w, dc);
    // Exactly one more presentation, and no peek in between: giving the context back presents the
    // screen by itself. The client corner lies at screen row 26, where the next check looks.
    EXPECT_EQ(backend.presents, afterPaint + 1);
    EXPECT_EQ(backend.shown[26 * ScreenWidth + 5], 0x001F);
}

TEST_F(WindowTest, TitleBarShowsTheActiveWindowsTitle) {
    auto titleBar = [] {
        // The rows are copied, because the pointer leads to the live screen and an earlier title
        // could not be compared with a later one otherwise.
        const std::uint16_t* s = ScreenPixels();
        return std::vector<std::uint16_t>(s, s + TitleBarHeight * ScreenWidth);
    };
    Window* main = TopLevel(L"Tonlark-EO", WorkArea);
    const auto mainTitle = titleBar();
    Window* box = TopLevel(L"Error", {20, 100, 220, 200}, nullptr, main);
    EXPECT_NE(titleBar(), mainTitle);
    DestroyWindow(box);
    // Closing the box must bring back the owner's title pixel for pixel, again without a Drain.
    EXPECT_EQ(titleBar(), mainTitle);
    // This box has an empty title and the keep-title style, so the bar goes on showing the main
    // window's title while the box is open.
    TopLevel(L"", {20, 100, 220, 200}, nullptr, main, ExStyleKeepTitle);
    EXPECT_EQ(titleBar(), mainTitle);
    // The search goes by class name and title together: the right class with an unknown title
    // finds nothing.
    EXPECT_EQ(FindTopLevelWindow(L"Test", L"Tonlark-EO"), main);
    EXPECT_EQ(FindTopLevelWindow(L"Test", L"Other"), nullptr);
}

}  // namespace
