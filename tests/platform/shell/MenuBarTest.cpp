// The menu bar with its pop-ups and check marks, and the repainting of what a closed
// pop-up uncovers.
#include "tests/platform/ShellTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

using namespace shelltest;

namespace {

// ---- menu bar -------------------------------------------------------------------------------

class ShellMenuTest : public ShellTest {
public:
    Window* main = nullptr;
    Window* bar = nullptr;
    // The bar needs its window first. The assertion ends set-up before a test could use a null
    // bar, and draining handles start-up messages ahead of the test body.
    void SetUp() override {
        ShellTest::SetUp();
        main = MainWindowOf();
        bar = MenuBarOf(main);
        ASSERT_NE(bar, nullptr);
        Drain();
    }
    // Finds a button by its label, passing 0 for the command id. A missing label is reported as a
    // failure without ending the test.
    Rect Button(const wchar_t* label) {
        Rect r;
        EXPECT_TRUE(GetMenuBarButtonRect(bar, label, 0, r)) << "no button";
        return r;
    }
};

TEST_F(ShellMenuTest, BarSitsAtTheBottomAndHidesItsHiddenButton) {
    EXPECT_EQ(GetWindowRect(bar), (Rect{0, MenuBarTop, ScreenWidth, ScreenHeight}));
    EXPECT_EQ(CurrentMenuBar(), bar);
    Rect r;
    EXPECT_FALSE(GetMenuBarButtonRect(bar, L"Secret", 0, r));
    // The added 1 lets the buttons touch: if Sounds ends at x = 60, Help may start at 60 but not
    // at 59.
    EXPECT_LT(Button(L"Sounds").right, Button(L"Help").left + 1);
    // Without a label the button is found by its command id.
    ASSERT_TRUE(GetMenuBarButtonRect(bar, nullptr, ExitCommand, r));
    EXPECT_EQ(r.right, ScreenWidth);
    // A second bar is refused, and so is a malformed record.
    MenuBarCreateInfo again;
    again.parent = main;
    again.menuBarId = TestMenuBar;
    EXPECT_FALSE(CreateMenuBar(again));
    // The first bar has to go, or the calls below could be refused for being a second bar and not
    // for their own fields.
    DestroyWindow(bar);
    MenuBarCreateInfo bad;
    // One field is wrong at a time: first the size with a known id, then an unknown id with size
    // 32, so a refusal has a single cause.
    bad.size = 28;
    bad.parent = main;
    bad.menuBarId = TestMenuBar;
    EXPECT_FALSE(CreateMenuBar(bad));
    bad.size = 32;
    bad.menuBarId = 12345;
    EXPECT_FALSE(CreateMenuBar(bad));
    EXPECT_EQ(bad.menuBar, nullptr);
}

TEST_F(ShellMenuTest, CheckMarkMovesFromItemToItem) {
    // The message returns the menu as an integer, hence the cast; the direct call has to give the
    // same pointer.
    Menu* sounds = reinterpret_cast<Menu*>(SendMessage(bar, MsgMenuBarGetPopup, 900));
    ASSERT_NE(sounds, nullptr);
    EXPECT_EQ(MenuBarGetPopup(bar, 900), sounds);
    EXPECT_EQ(MenuBarGetPopup(bar, 12345), nullptr);
    const std::uint16_t items[] = {1001, 1002, 1003};
    // Returns the checked ids in the order of items, so comparing with a list of one id also
    // proves that the other two are clear.
    auto checked = [&] {
        std::vector<std::uint16_t> on;
        for (std::uint16_t id : items)
            if (GetMenuItemCheck(sounds, id) == MenuCheck::Checked) on.push_back(id);
        return on;
    };
    EXPECT_EQ(checked(), (std::vector<std::uint16_t>{1001}));  // from the resource
    // 1002 comes twice to show that choosing the item already checked leaves it checked.
    for (std::uint16_t chosen : {std::uint16_t{1003}, std::uint16_t{1002}, std::uint16_t{1002}}) {
        for (std::uint16_t id : items) CheckMenuItem(sounds, id, MenuCheck::Unchecked);
        CheckMenuItem(sounds, chosen, MenuCheck::Checked);
        EXPECT_EQ(checked(), (std::vector<std::uint16_t>{chosen}));
    }
    // The call returns the former state: the loop left 1002 checked, so clearing it gives Checked,
    // while an unknown id gives MenuItemMissing.
    EXPECT_EQ(CheckMenuItem(sounds, 4242, MenuCheck::Checked), MenuCheck::MenuItemMissing);
    EXPECT_EQ(CheckMenuItem(sounds, 1002, MenuCheck::Unchecked), MenuCheck::Checked);
}

TEST_F(ShellMenuTest, ChosenItemAndExitButtonCommandTheOwner) {
    Tap(Centre(Button(L"Sounds")));
    ASSERT_NE(OpenPopupWindow(), nullptr);
    const Rect popup = GetWindowRect(OpenPopupWindow());
    EXPECT_EQ(popup.bottom, MenuBarTop) << "opens upwards from the bar";
    Rect item;
    ASSERT_TRUE(GetPopupItemRect(L"Church Organ", item));
    Tap(Centre(item));
    EXPECT_EQ(OpenPopupWindow(), nullptr);
    Rect grayed;
    Tap(Centre(Button(L"Sounds")));
    ASSERT_TRUE(GetPopupItemRect(L"Muted", grayed));
    Tap(Centre(grayed));  // a grayed item does nothing and the pop-up stays
    EXPECT_NE(OpenPopupWindow(), nullptr);
    Tap(Centre(Button(L"Sounds")));  // the same button again closes it
    EXPECT_EQ(OpenPopupWindow(), nullptr);
    Rect exit;
    ASSERT_TRUE(GetMenuBarButtonRect(bar, nullptr, ExitCommand, exit));
    Tap(Centre(exit));

    // The grayed item and the tap that closed the pop-up must add nothing, so the chosen item and
    // the exit button are the whole list, in tap order.
    std::vector<std::uint16_t> ids;
    for (const Seen& s : Commands(main)) ids.push_back(LowWord(s.p1));
    EXPECT_EQ(ids, (std::vector<std::uint16_t>{1002, ExitCommand}));
}

TEST_F(ShellMenuTest, AreaUncoveredByAClosedPopupIsRepainted) {
    const std::uint16_t mainColor = 0xC618;
    Tap(Centre(Button(L"Help")));
    ASSERT_NE(OpenPopupWindow(), nullptr);
    // Copied now, because the window is gone by the time the area is checked.
    const Rect popup = GetWindowRect(OpenPopupWindow());
    const Point inside = Centre(popup);
    EXPECT_NE(ScreenAt(inside.x, inside.y), mainColor) << "the pop-up is drawn over the window";
    // Emptied so that the paints counted below come from closing the pop-up and not from earlier
    // drawing.
    painted.clear();
    Tap(Point{120, 100});  // elsewhere: closes it
    ASSERT_EQ(OpenPopupWindow(), nullptr);
    Rect repainted;
    // The area may be repainted in pieces, so they are joined. The union is a bounding rectangle
    // and could hide a gap, which the pixel loop below would find.
    for (const auto& [w, area] : painted)
        if (w == main) repainted = UnionRect(repainted, area);
    const Point topLeft = ScreenToClient(main, Point{popup.left, popup.top});
    // Right and bottom lie just outside a rectangle, so the last pixel is one less. Painted areas
    // are compared in client coordinates.
    const Point bottomRight = ScreenToClient(main, Point{popup.right - 1, MenuBarTop - 1});
    EXPECT_TRUE(repainted.Contains(topLeft.x, topLeft.y) && repainted.Contains(bottomRight.x, bottomRight.y));
    // Samples every third pixel both ways and stops at the first wrong one.
    for (int y = popup.top; y < popup.bottom; y += 3)
        for (int x = popup.left; x < popup.right; x += 3)
            ASSERT_EQ(ScreenAt(x, y), mainColor) << x << "," << y;
    EXPECT_TRUE(Commands(main).empty());
}

TEST_F(ShellMenuTest, BarTakesNoTapWhileABoxHoldsItsWindow) {
    struct Probe {
        ShellMenuTest* test;
        int step = 0;
        bool popupOpened = false;
    } probe{this};
    SetPeekHook(
        [](void* c) {
            auto* p = static_cast<Probe*>(c);
            Window* box = FrontMessageBox();
            // Waits until the earlier tap has been taken from the input queue, so the two steps do
            // not run into each other.
            if (!box || p->test->backend.PendingInputCount() != 0) return;
            // Latched, so a pop-up that opened and closed between two steps' checks still counts
            // once seen.
            p->popupOpened = p->popupOpened || OpenPopupWindow() != nullptr;
            Rect r;
            // Step 0 taps the bar, which has to be ignored; the next step taps the box's own
            // button to end it.
            if (p->step == 0) {
                GetMenuBarButtonRect(p->test->bar, L"Sounds", 0, r);
            } else {
                r = GetWindowRect(FindOkButton(box));
            }
            p->test->Stylus(RawInputKind::StylusDown, Centre(r));
            p->test->Stylus(RawInputKind::StylusUp, Centre(r));
            ++p->step;
        },
        &probe);
    EXPECT_EQ(MessageBox(main, L"Wait", L"Busy", 0), IdOk);
    EXPECT_FALSE(probe.popupOpened);
    // Two steps mean that the box survived the tap on the bar and closed on the tap on its button.
    EXPECT_EQ(probe.step, 2);
}

}  // namespace
