// Dialogs from templates, the combo box and its list, push buttons, message boxes nested
// in dialogs, and the full-screen modal dialogs.
#include "tests/platform/ShellTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

using namespace shelltest;

namespace {

// Drives a dialog made from a template, its combo box, its push button and message boxes with
// simulated stylus, wheel and key input, then checks window state and recorded messages. The
// dialog procedure appends init and command messages to one shared list and then calls an optional
// action, so a test can open a box from inside a command. The fixture empties both shared
// variables before it creates the panel, because the init message is recorded during set-up. A
// modal call blocks the test body, so tests that need to look at or answer a modal window install
// a peek hook first.
struct DialogSeen {
    std::uint32_t id;
    MsgParam1 p1;
};
// The dialog procedure is a free function without a fixture pointer, so it records here. Entries
// stay in arrival order, which the checks on the first and last entry rely on.
std::vector<DialogSeen> dialogSeen;
// Runs inside the dialog procedure, so it may start a nested modal loop while the command is still
// being handled. A test's lambda captures that test's locals by reference, so it must not outlive
// the test.
std::function<void(Window*, std::uint32_t, MsgParam1)> dialogAction;

bool RecordingDialogProc(Window* dialog, std::uint32_t msg, MsgParam1 p1, MsgParam2) {
    // Recorded before the action runs: a command whose action sits in a nested box is already in
    // the list, and whatever arrives meanwhile lands after it.
    if (msg == MsgInitDialog || msg == MsgCommand) dialogSeen.push_back({msg, p1});
    // Calling an empty std::function throws, and most tests set no action.
    if (dialogAction) dialogAction(dialog, msg, p1);
    return msg == MsgInitDialog || msg == MsgCommand;
}

class ShellDialogTest : public ShellTest {
protected:
    Window* main = nullptr;
    Window* panel = nullptr;

    void SetUp() override {
        ShellTest::SetUp();
        // Cleared before the panel exists, since the init message is recorded while set-up runs
        // and the template test expects it as entry 0.
        dialogSeen.clear();
        dialogAction = nullptr;
        main = MainWindowOf();
        ASSERT_NE(main, nullptr);
        panel = CreateDialogFromTemplate(PanelDialog, main, RecordingDialogProc);
        // A fatal failure here leaves SetUp, and GoogleTest then skips the test body, so the tests
        // can use panel without a null check.
        ASSERT_NE(panel, nullptr);
        ShowWindow(panel, ShowMode::Show);
        // Drained before the body starts, so that what showing the panel caused is not mixed with
        // what the test causes.
        Drain();
    }
    void TearDown() override {
        // Dropped before the base teardown: the action may refer to locals of a test body that has
        // already returned, and a message reaching the panel now would still run it.
        dialogAction = nullptr;
        ShellTest::TearDown();
    }
    Window* List(std::int32_t id = ListId) { return GetDialogItem(panel, id); }
    // Names the entries by index, so FillList(3) adds Chord 0, Chord 1 and Chord 2.
    void FillList(int n) {
        for (int i = 0; i < n; ++i) ComboAddItem(List(), (L"Chord " + std::to_wstring(i)).c_str());
    }
    // Filters the recorded commands by notification code, the high word, and returns the control
    // ids, the low words, in arrival order. Clicks and other notifications are left out, so a
    // result of {ListId} means that exactly one choice was reported.
    std::vector<std::uint16_t> Chosen() const {
        std::vector<std::uint16_t> ids;
        for (const DialogSeen& s : dialogSeen)
            if (s.id == MsgCommand && HighWord(s.p1) == ComboSelectionChosen) ids.push_back(LowWord(s.p1));
        return ids;
    }
};

TEST_F(ShellDialogTest, TemplateBecomesPixelsAndInitDialogComesOnceAfterTheControls) {
    EXPECT_EQ(GetWindowRect(panel), (Rect{0, 26, 240, 294}));  // 142 x 154 units fill the work area
    struct Case {
        std::int32_t id;
        Rect screen;
    };
    // Written as the panel's top, 26, plus an offset and a size: the canvas runs from y = 26 + 52
    // = 78 to 78 + 209 = 287, which leaves it inside the panel's bottom at 294.
    const Case cases[] = {
        {CanvasId, {0, 26 + 52, 240, 26 + 52 + 209}},
        {ListId, {7, 26 + 21, 7 + 123, 26 + 21 + 20}},  // a combo box is its field; the list drops below
        {LabelId, {181, 26 + 24, 181 + 52, 26 + 24 + 16}},
    };
    for (const Case& c : cases) {
        Window* item = GetDialogItem(panel, c.id);
        ASSERT_NE(item, nullptr) << "id " << c.id;
        EXPECT_EQ(GetWindowRect(item), c.screen) << "id " << c.id;
    }
    ASSERT_FALSE(dialogSeen.empty());
    EXPECT_EQ(dialogSeen[0].id, MsgInitDialog);
    // Finding the init message at entry 0 does not rule out a second one later, so the whole
    // record is counted.
    EXPECT_EQ(std::count_if(dialogSeen.begin(), dialogSeen.end(),
                            [](const DialogSeen& s) { return s.id == MsgInitDialog; }),
              1);
    EXPECT_TRUE(IsDialog(panel));
    EXPECT_EQ(GetDialogItem(panel, 999), nullptr);
}

TEST_F(ShellDialogTest, ComboSelectionRulesAndChosenNotification) {
    Window* list = List();
    EXPECT_EQ(ComboGetSelection(list), -1);
    FillList(3);
    EXPECT_EQ(ComboCount(list), 3);
    struct Case {
        std::int32_t set, result, after;
    };
    // A row holds the index set, the call's result and the selection afterwards. With three
    // entries the valid range is 0 to 2. The order matters: 3 follows a selection of 2 and -5
    // follows 0, so both show that an index out of range clears the selection instead of keeping
    // it.
    const Case cases[] = {{1, 1, 1}, {-1, -1, -1}, {2, 2, 2}, {3, -1, -1}, {0, 0, 0}, {-5, -1, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(ComboSetSelection(list, c.set), c.result) << "set " << c.set;
        EXPECT_EQ(ComboGetSelection(list), c.after) << "set " << c.set;
    }
    EXPECT_TRUE(Chosen().empty()) << "setting the selection notifies nobody";

    // A tap opens the list; a tap on an entry chooses it, closes the list and tells the parent.
    Tap(Centre(GetWindowRect(list)));
    ComboListLayout layout;
    ASSERT_TRUE(GetComboListLayout(list, layout));
    EXPECT_FALSE(layout.hasScrollBar);
    EXPECT_EQ(layout.list.top, GetWindowRect(list).bottom);
    // Row 2 starts two row heights below the top of the rows, and 3 more pixels land inside it
    // rather than on its edge. Without a scroll bar the first row shown is entry 0, so no scroll
    // offset enters the sum.
    Tap(Point{layout.rows.left + 10, layout.rows.top + 2 * layout.rowHeight + 3});
    EXPECT_EQ(ComboDropDownWindow(list), nullptr);
    EXPECT_EQ(ComboGetSelection(list), 2);
    EXPECT_EQ(Chosen(), (std::vector<std::uint16_t>{ListId}));
    const DialogSeen& note = dialogSeen.back();
    // Chosen() compares with the named constant; the bare number here pins its value, so a changed
    // constant fails the test.
    EXPECT_EQ(HighWord(note.p1), 9);

    // Choosing the entry already selected still notifies.
    Tap(Centre(GetWindowRect(list)));
    ASSERT_TRUE(GetComboListLayout(list, layout));
    Tap(Point{layout.rows.left + 10, layout.rows.top + 2 * layout.rowHeight + 3});
    EXPECT_EQ(Chosen().size(), 2u);

    // A tap elsewhere closes the list without a choice and reaches nothing else.
    Tap(Centre(GetWindowRect(list)));
    ASSERT_NE(ComboDropDownWindow(list), nullptr);
    // Marks the end of the record so far, so that the loop below looks at messages from the next
    // tap and not at those from earlier ones.
    const std::size_t before = seen.size();
    Tap(Point{120, 200});  // on the canvas
    EXPECT_EQ(ComboDropDownWindow(list), nullptr);
    EXPECT_EQ(ComboGetSelection(list), 2);
    EXPECT_EQ(Chosen().size(), 2u);
    for (std::size_t i = before; i < seen.size(); ++i)
        EXPECT_NE(seen[i].id, MsgStylusDown) << "tap leaked to a window";

    // Reset drops the entries and the selection together: entry 2 was selected until here, and the
    // result goes back to -1.
    ComboReset(list);
    EXPECT_EQ(ComboCount(list), 0);
    EXPECT_EQ(ComboGetSelection(list), -1);
}

TEST_F(ShellDialogTest, LongListScrollsWithItsArrowsAndShowsTheSelection) {
    FillList(27);
    // Selects the last of the 27 entries while the list is closed, so that opening it has to
    // scroll to bring the selection into view.
    ComboSetSelection(List(), 26);
    Tap(Centre(GetWindowRect(List())));
    ComboListLayout layout;
    ASSERT_TRUE(GetComboListLayout(List(), layout));
    ASSERT_TRUE(layout.hasScrollBar);
    EXPECT_LT(layout.visibleRows, 27);
    EXPECT_LE(layout.list.bottom, ScreenHeight);
    // The last row shown is the first plus the number shown, minus one. With 10 visible rows, for
    // example, the first would be 17.
    EXPECT_EQ(layout.firstVisible + layout.visibleRows - 1, 26) << "the selection is in view";

    Tap(Centre(layout.scrollUp));
    Tap(Centre(layout.scrollUp));
    ComboListLayout after;
    ASSERT_TRUE(GetComboListLayout(List(), after));
    EXPECT_EQ(after.firstVisible, layout.firstVisible - 2);
    // Forty taps are more than the 27 entries, so the end is reached however many rows fit. The
    // arrow's position comes from the query before the loop.
    for (int i = 0; i < 40; ++i) Tap(Centre(after.scrollDown));  // never beyond the last row
    ASSERT_TRUE(GetComboListLayout(List(), after));
    EXPECT_EQ(after.firstVisible, 27 - after.visibleRows);
    EXPECT_TRUE(Chosen().empty());
}

// The wheel scrolls the open list by one entry a notch, up for notches away from the user,
// never past either end, wherever the pointer is; it chooses nothing and closes nothing.
TEST_F(ShellDialogTest, WheelScrollsTheOpenListOneEntryANotch) {
    FillList(27);
    ComboSetSelection(List(), 26);
    const Point field = Centre(GetWindowRect(List()));
    Wheel(field, -1);  // a closed list: nothing to scroll, nothing opens
    Drain();
    EXPECT_EQ(ComboDropDownWindow(List()), nullptr);
    Tap(field);
    ComboListLayout layout;
    ASSERT_TRUE(GetComboListLayout(List(), layout));
    const int last = 27 - layout.visibleRows;  // the first row shown at the end of the list
    // The turns below are counted from this row, so the list has to open with its last entry at
    // the bottom.
    ASSERT_EQ(layout.firstVisible, last);
    // The turns run in sequence on one open list, so an expected row builds on the one before:
    // from last to last - 1, last - 4, last - 2, 0, 0, 1 and back to last. Positive notches move
    // towards the start, and 100 notches either way exceed the 27 entries and test the stops at
    // both ends.
    const struct {
        int notches;
        Point at;
        int first;
    } turns[] = {
        {1, Centre(layout.rows), last - 1}, {3, Centre(layout.rows), last - 4},
        {-2, Point{200, 300}, last - 2},  // away from the list: the list holds the capture
        {100, Centre(layout.rows), 0},      {1, Centre(layout.rows), 0},
        {-1, Centre(layout.scrollDown), 1}, {-100, Centre(layout.rows), last},
    };
    for (const auto& t : turns) {
        Wheel(t.at, t.notches);
        Drain();
        // Queried afresh after the turn, because the layout taken at opening still holds the old
        // first row.
        ComboListLayout now;
        ASSERT_TRUE(GetComboListLayout(List(), now)) << t.notches << " notches closed the list";
        EXPECT_EQ(now.firstVisible, t.first) << t.notches << " notches at " << t.at.x << "," << t.at.y;
    }
    EXPECT_TRUE(Chosen().empty());
    // Scrolling moves the view and not the selection, even though entry 26 was out of sight while
    // row 0 was on top.
    EXPECT_EQ(ComboGetSelection(List()), 26);
}

TEST_F(ShellDialogTest, PushButtonCommandsOnlyOnAReleaseInside) {
    Window* button = GetDialogItem(panel, BoxButtonId);
    ASSERT_NE(button, nullptr);
    const Rect r = GetWindowRect(button);
    // Counts over the whole record, so totals carry on through the test: 1 after the tap and still
    // 1 after the slide. Both words have to match, as other commands share the record.
    auto clicks = [&] {
        return std::count_if(dialogSeen.begin(), dialogSeen.end(), [](const DialogSeen& s) {
            return s.id == MsgCommand && LowWord(s.p1) == BoxButtonId && HighWord(s.p1) == ButtonClicked;
        });
    };
    Tap(Centre(r));
    EXPECT_EQ(clicks(), 1);
    // Press, move and release are drained one by one, so the button has handled the move before
    // the release comes. A point 30 pixels beyond the bottom right corner is outside it.
    Stylus(RawInputKind::StylusDown, Centre(r));
    Drain();
    Stylus(RawInputKind::StylusMove, Point{r.right + 30, r.bottom + 30});
    Drain();
    Stylus(RawInputKind::StylusUp, Point{r.right + 30, r.bottom + 30});
    Drain();
    EXPECT_EQ(clicks(), 1) << "slid off before release";
}

TEST_F(ShellDialogTest, ModalBoxNestedInModelessDialogHoldsTheOwnerAndGivesItBack) {
    // Starts at -1 so that a box that never opened cannot pass for one that was answered.
    int boxResult = -1;
    bool ownerDisabledInside = false;
    std::wstring frontInside;
    std::wstring captionInside;
    // The box runs its own message loop in here, so this command does not return until the box is
    // answered, and Drain() in the test body waits with it.
    dialogAction = [&](Window* dialog, std::uint32_t msg, MsgParam1 p1) {
        if (msg == MsgCommand && LowWord(p1) == BoxButtonId) {
            boxResult = MessageBox(dialog, L"Line one\nLine two is long enough to wrap inside the box",
                                   L"Note", BoxIconInformation);
        }
    };
    // The hook is a lambda without captures that gets one void pointer, so it reaches the test's
    // locals through these pointers.
    struct Probe {
        Window* main;
        bool* disabled;
        std::wstring* front;
        std::wstring* caption;
    } probe{main, &ownerDisabledInside, &frontInside, &captionInside};
    // The hook can run many times. While a box is in front a run overwrites the samples; before
    // and after that it leaves them as they are.
    SetPeekHook(
        [](void* c) {
            auto* p = static_cast<Probe*>(c);
            if (Window* box = FrontMessageBox()) {
                *p->disabled = !IsWindowEnabled(p->main);
                *p->front = WindowClassName(GetActiveWindow());
                *p->caption = WindowText(box);
            }
        },
        &probe);

    // Tap the dialog's button now; Enter answers the box a while later.
    const Rect button = GetWindowRect(GetDialogItem(panel, BoxButtonId));
    // Not drained here: the click, and with it the box, is handled inside the Drain() below, after
    // Enter has been queued as well.
    Stylus(RawInputKind::StylusDown, Centre(button));
    Stylus(RawInputKind::StylusUp, Centre(button));
    RawInput enter;
    enter.kind = RawInputKind::Key;
    enter.key = KeyEnter;
    // Due 200 ticks later, so that the box is up when Enter arrives; without the delay the key
    // could be handled before the box exists.
    backend.PushInput(enter, backend.TickCount() + 200);
    Drain();

    EXPECT_EQ(boxResult, IdOk);
    EXPECT_TRUE(ownerDisabledInside);
    EXPECT_EQ(frontInside, MessageBoxClass);
    EXPECT_EQ(captionInside, L"Note");
    EXPECT_EQ(FrontMessageBox(), nullptr);
    // The box was opened from the panel but also disabled main, so its end has to enable main and
    // make it active again, while the panel lives on.
    EXPECT_TRUE(IsWindowEnabled(main));
    EXPECT_EQ(GetActiveWindow(), main);
    EXPECT_TRUE(IsWindow(panel));
}

TEST_F(ShellDialogTest, WordTooLongForALineIsBrokenNotCut) {
    // The box's height tells how many lines its text takes: a path wider than the box
    // takes more lines than one short word, where it would be cut at the side if kept whole.
    auto boxHeight = [&](const wchar_t* text) {
        // Static, so that the hook can write to it without a capture. It therefore outlives the
        // call and is set to 0 first, or an old height could pass for a new one.
        static std::int32_t height;
        height = 0;
        SetPeekHook(
            [](void*) {
                if (Window* box = FrontMessageBox()) {
                    height = GetWindowRect(box).Height();
                    // Quitting ends the box without an answer, so the call below returns once the
                    // height has been read.
                    PostQuit(0);
                }
            },
            nullptr);
        MessageBox(panel, text, L"Help", BoxIconInformation);
        SetPeekHook(nullptr, nullptr);
        // The quit message outlives the box. Taking it out of the queue here keeps it from ending
        // the next box before that is measured.
        Message m;
        while (PeekMessage(m)) DispatchMessage(m);
        return height;
    };
    const std::int32_t twoLines = boxHeight(L"Open it:\n/usr/doc.htm");
    const std::int32_t longPath = boxHeight(L"Open it:\n/usr/local/share/tonlark-eo/docs/Tonlark-EO.htm");
    // Offers no space or slash to break at, so it can take more lines only if a word is split
    // between its letters.
    const std::int32_t longWord = boxHeight(
        L"Open it:\nAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
    EXPECT_GT(twoLines, 0);
    EXPECT_GT(longPath, twoLines);
    EXPECT_GT(longWord, twoLines);
}

TEST_F(ShellDialogTest, QuitInsideABoxEndsItAndReachesTheOuterLoop) {
    SetPeekHook(
        [](void*) {
            // Posted while a box is in front, so that the box's own loop meets it first. The value
            // 3 lets the outer loop recognise this very quit.
            if (FrontMessageBox()) PostQuit(3);
        },
        nullptr);
    EXPECT_EQ(MessageBox(panel, L"x", L"y", 0), IdCancel);
    SetPeekHook(nullptr, nullptr);
    Message m;
    bool quit = false;
    // A box that swallowed the quit would leave the program running, so the message has to turn up
    // here again with its value intact.
    while (PeekMessage(m)) {
        quit = quit || (m.id == MsgQuit && m.param1 == 3);
        DispatchMessage(m);
    }
    EXPECT_TRUE(quit);
}

// ---- modal full-screen dialogs -----------------------------------------------------------

bool FullScreenProc(Window* dialog, std::uint32_t msg, MsgParam1 p1, MsgParam2) {
    if (msg == MsgInitDialog) {
        InitFullScreenDialog(dialog, FullScreenDoneButton | FullScreenSizeDialog | FullScreenSipDown);
        return true;
    }
    // Either id ends the dialog and becomes the result of RunModalDialog; the done button arrives
    // as IdOk. The other commands fall through and count as unhandled.
    if (msg == MsgCommand && (LowWord(p1) == IdOk || LowWord(p1) == IdCancel)) {
        EndDialog(dialog, LowWord(p1));
        return true;
    }
    return false;
}

TEST_F(ShellTest, FullScreenDialogFillsTheWorkAreaAndItsDoneButtonEndsIt) {
    Window* main = MainWindowOf();
    Drain();
    Rect dialogRect, okRect;
    struct Probe {
        Rect* dialog;
        Rect* ok;
        ShellTest* test;
        // The hook can run again before the queued tap has closed the dialog, and the flag keeps
        // it from tapping twice.
        bool tapped = false;
    } probe{&dialogRect, &okRect, this};
    SetPeekHook(
        [](void* c) {
            auto* p = static_cast<Probe*>(c);
            Window* front = GetActiveWindow();
            // Waits until a dialog with a done button is active. On earlier runs main may be in
            // front, and there is nothing to measure or tap.
            if (p->tapped || !IsDialog(front) || !FindOkButton(front)) return;
            *p->dialog = GetWindowRect(front);
            *p->ok = GetWindowRect(FindOkButton(front));
            p->test->Stylus(RawInputKind::StylusDown, Centre(*p->ok));
            p->test->Stylus(RawInputKind::StylusUp, Centre(*p->ok));
            p->tapped = true;
        },
        &probe);
    // Blocks until the dialog ends, so the tap that ends it has to come from the hook.
    EXPECT_EQ(RunModalDialog(ModalDialog, main, FullScreenProc), IdOk);
    EXPECT_EQ(dialogRect, WorkArea);
    EXPECT_EQ(okRect.right, WorkArea.right - 4);
    EXPECT_EQ(GetActiveWindow(), main);
    // An unknown template gives -1 instead of a dialog. The hook is still installed but does
    // nothing, as tapped is already set.
    EXPECT_EQ(RunModalDialog(999, main, FullScreenProc), -1);
    EXPECT_TRUE(
        SetFullScreenState(main, FullScreenShowTaskBar | FullScreenHideSipButton | FullScreenShowStartIcon));
}

}  // namespace
