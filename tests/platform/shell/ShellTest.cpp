// The shell: dialogs from templates, the combo box and its list, push buttons, the menu bar
// with pop-ups and check marks, message boxes nested in dialogs, the repainting of what a
// closed pop-up uncovers, and a look at all of it as PNG.
#include "tests/platform/ShellTestSupport.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

using namespace shelltest;

namespace {

// Tests a small window shell end to end: input is simulated, messages are drained, and window
// state, recorded commands, pixels and PNG pictures are compared with what is expected. Dialog
// tests share a message list and an optional action used by one dialog procedure, and their
// fixture resets both around a test. Menu tests use a fixture with a main window and its bar.
// Modal calls block the test body, so those tests install a peek hook beforehand that samples
// state or sends the input that ends the window.
struct DialogSeen {
    std::uint32_t id;
    MsgParam1 p1;
};
// Lives outside the fixture because the dialog procedure is a free function. The order of arrival
// is kept, and tests read the first entry as well as the last.
std::vector<DialogSeen> dialogSeen;
// Called from within the dialog procedure, which allows a nested modal loop in the middle of a
// command. What a test stores here refers to its own locals, so it has to be emptied when the test
// ends.
std::function<void(Window*, std::uint32_t, MsgParam1)> dialogAction;

bool RecordingDialogProc(Window* dialog, std::uint32_t msg, MsgParam1 p1, MsgParam2) {
    // Comes before the action, so a command is on record even while its action waits in a nested
    // box.
    if (msg == MsgInitDialog || msg == MsgCommand) dialogSeen.push_back({msg, p1});
    // An empty std::function throws when called, so a test without an action needs this check.
    if (dialogAction) dialogAction(dialog, msg, p1);
    // Claims as handled the same two messages that are recorded, and reports false for the rest.
    return msg == MsgInitDialog || msg == MsgCommand;
}

class ShellDialogTest : public ShellTest {
protected:
    Window* main = nullptr;
    Window* panel = nullptr;

    void SetUp() override {
        ShellTest::SetUp();
        // Has to precede the creation of the panel: clearing later would lose the init message
        // that the template test looks for at entry 0.
        dialogSeen.clear();
        dialogAction = nullptr;
        main = MainWindowOf();
        ASSERT_NE(main, nullptr);
        panel = CreateDialogFromTemplate(PanelDialog, main, RecordingDialogProc);
        // On failure SetUp returns here and GoogleTest does not run the test body, so the tests
        // need no null check of their own.
        ASSERT_NE(panel, nullptr);
        ShowWindow(panel, ShowMode::Show);
        // Settles the newly shown panel, so that messages seen later stem from the test's own
        // input.
        Drain();
    }
    void TearDown() override {
        // Emptied ahead of the base teardown, as a message that reached the panel there would run
        // an action whose captured locals are gone.
        dialogAction = nullptr;
        ShellTest::TearDown();
    }
    Window* List(std::int32_t id = ListId) { return GetDialogItem(panel, id); }
    // Entries are named after their index, from Chord 0 to Chord n - 1; with n = 0 nothing is
    // added.
    void FillList(int n) {
        for (int i = 0; i < n; ++i) ComboAddItem(List(), (L"Chord " + std::to_wstring(i)).c_str());
    }
    // Picks the commands whose high word says that a choice was made and returns their low words,
    // the ids of the combo boxes. Two choices in the same box give its id twice, which is how the
    // tests count notifications.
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
    // Screen rectangles built from the panel's top at 26: the list field starts at y = 26 + 21 =
    // 47 and, 20 high, ends at 67; its x runs from 7 to 7 + 123 = 130.
    const Case cases[] = {
        {CanvasId, {0, 26 + 52, 240, 26 + 52 + 209}},
        {ListId, {7, 26 + 21, 7 + 123, 26 + 21 + 20}},  // a combo box is its field; the list drops below
        {LabelId, {181, 26 + 24, 181 + 52, 26 + 24 + 16}},
    };
    for (const Case& c : cases) {
        Window* item = GetDialogItem(panel, c.id);
        // Stops at a missing control, since its rectangle is asked for next.
        ASSERT_NE(item, nullptr) << "id " << c.id;
        EXPECT_EQ(GetWindowRect(item), c.screen) << "id " << c.id;
    }
    ASSERT_FALSE(dialogSeen.empty());
    EXPECT_EQ(dialogSeen[0].id, MsgInitDialog);
    // Entry 0 shows that the init message came first; the count shows that it did not come again.
    EXPECT_EQ(std::count_if(dialogSeen.begin(), dialogSeen.end(), [](const DialogSeen& s) { return s.id == MsgInitDialog; }), 1);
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
    // Columns are the index set, the value returned and the selection left behind. Of three
    // entries, 0 to 2 can be selected. Rows build on one another: after 2 is selected, setting 3
    // returns -1 and leaves nothing selected, so a bad index clears rather than being ignored.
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
    // Aims at entry 2: two row heights down from the top of the rows, then 3 pixels into the row.
    // This holds because the list is not scrolled.
    Tap(Point{layout.rows.left + 10, layout.rows.top + 2 * layout.rowHeight + 3});
    EXPECT_EQ(ComboDropDownWindow(list), nullptr);
    EXPECT_EQ(ComboGetSelection(list), 2);
    EXPECT_EQ(Chosen(), (std::vector<std::uint16_t>{ListId}));
    const DialogSeen& note = dialogSeen.back();
    // Pins the value of the notification code, which the named constant inside Chosen() would not
    // do.
    EXPECT_EQ(HighWord(note.p1), 9);

    // Choosing the entry already selected still notifies.
    Tap(Centre(GetWindowRect(list)));
    ASSERT_TRUE(GetComboListLayout(list, layout));
    // The same entry 2 again. The selection does not change, yet the number of notifications goes
    // from 1 to 2.
    Tap(Point{layout.rows.left + 10, layout.rows.top + 2 * layout.rowHeight + 3});
    EXPECT_EQ(Chosen().size(), 2u);

    // A tap elsewhere closes the list without a choice and reaches nothing else.
    Tap(Centre(GetWindowRect(list)));
    ASSERT_NE(ComboDropDownWindow(list), nullptr);
    // The record already holds messages from earlier taps, so the check below starts from this
    // length.
    const std::size_t before = seen.size();
    Tap(Point{120, 200});  // on the canvas
    EXPECT_EQ(ComboDropDownWindow(list), nullptr);
    EXPECT_EQ(ComboGetSelection(list), 2);
    EXPECT_EQ(Chosen().size(), 2u);
    for (std::size_t i = before; i < seen.size(); ++i) EXPECT_NE(seen[i].id, MsgStylusDown) << "tap leaked to a window";

    // The selection made by the taps must not survive the entries, so after the reset it reads -1
    // and not 2.
    ComboReset(list);
    EXPECT_EQ(ComboCount(list), 0);
    EXPECT_EQ(ComboGetSelection(list), -1);
}

TEST_F(ShellDialogTest, LongListScrollsWithItsArrowsAndShowsTheSelection) {
    FillList(27);
    // Chosen while closed and far down, so an opened list that started at entry 0 would not show
    // it.
    ComboSetSelection(List(), 26);
    Tap(Centre(GetWindowRect(List())));
    ComboListLayout layout;
    ASSERT_TRUE(GetComboListLayout(List(), layout));
    ASSERT_TRUE(layout.hasScrollBar);
    EXPECT_LT(layout.visibleRows, 27);
    EXPECT_LE(layout.list.bottom, ScreenHeight);
    // Last visible row = first + visible - 1. If 12 rows fit, the first is 15, as 15 + 12 - 1 =
    // 26.
    EXPECT_EQ(layout.firstVisible + layout.visibleRows - 1, 26) << "the selection is in view";

    // A tap on the arrow moves the view by one row, so two taps lower the first row by 2.
    Tap(Centre(layout.scrollUp));
    Tap(Centre(layout.scrollUp));
    ComboListLayout after;
    ASSERT_TRUE(GetComboListLayout(List(), after));
    EXPECT_EQ(after.firstVisible, layout.firstVisible - 2);
    // More taps than there are entries, so the list has to stop by itself at 27 minus the visible
    // rows.
    for (int i = 0; i < 40; ++i) Tap(Centre(after.scrollDown));  // never beyond the last row
    ASSERT_TRUE(GetComboListLayout(List(), after));
    EXPECT_EQ(after.firstVisible, 27 - after.visibleRows);
    // Taps on the arrows fall inside the open list but choose nothing.
    EXPECT_TRUE(Chosen().empty());
}

// The wheel scrolls the open list by one entry a notch, up for notches away from the user,
// never past either end, wherever the pointer is; it chooses nothing and closes nothing.
TEST_F(ShellDialogTest, WheelScrollsTheOpenListOneEntryANotch) {
    FillList(27);
    ComboSetSelection(List(), 26);
    // Worked out while the list is closed and used twice: for a wheel turn that must not open it
    // and for the tap that does.
    const Point field = Centre(GetWindowRect(List()));
    Wheel(field, -1);  // a closed list: nothing to scroll, nothing opens
    Drain();
    EXPECT_EQ(ComboDropDownWindow(List()), nullptr);
    Tap(field);
    ComboListLayout layout;
    ASSERT_TRUE(GetComboListLayout(List(), layout));
    const int last = 27 - layout.visibleRows;  // the first row shown at the end of the list
    // Fatal, because the expected rows of the turns below are counted from this starting row.
    ASSERT_EQ(layout.firstVisible, last);
    // One list stays open through the whole table, so the rows depend on their order: -1 notch,
    // +3, -2 and so on start from where the previous turn stopped. For example last - 1 less 3 is
    // last - 4, and 2 back gives last - 2. The turns by 100 overshoot and have to stop at 0 and at
    // last.
    const struct {
        int notches;
        Point at;
        int first;
    } turns[] = {
        {1, Centre(layout.rows), last - 1},
        {3, Centre(layout.rows), last - 4},
        {-2, Point{200, 300}, last - 2},  // away from the list: the list holds the capture
        {100, Centre(layout.rows), 0},
        {1, Centre(layout.rows), 0},
        {-1, Centre(layout.scrollDown), 1},
        {-100, Centre(layout.rows), last},
    };
    for (const auto& t : turns) {
        Wheel(t.at, t.notches);
        Drain();
        // A new query for the turn; if it fails, the wheel has closed the list and the test ends.
        ComboListLayout now;
        ASSERT_TRUE(GetComboListLayout(List(), now)) << t.notches << " notches closed the list";
        EXPECT_EQ(now.firstVisible, t.first) << t.notches << " notches at " << t.at.x << "," << t.at.y;
    }
    EXPECT_TRUE(Chosen().empty());
    // The wheel moves the view alone: 26 stays selected although the view went up to row 0 and
    // back.
    EXPECT_EQ(ComboGetSelection(List()), 26);
}

TEST_F(ShellDialogTest, PushButtonCommandsOnlyOnAReleaseInside) {
    Window* button = GetDialogItem(panel, BoxButtonId);
    ASSERT_NE(button, nullptr);
    const Rect r = GetWindowRect(button);
    // Goes through the whole record on a call, so the second check expects 1 again and not 0. Id
    // and code are both compared to leave out other commands.
    auto clicks = [&] {
        return std::count_if(dialogSeen.begin(), dialogSeen.end(), [](const DialogSeen& s) {
            return s.id == MsgCommand && LowWord(s.p1) == BoxButtonId && HighWord(s.p1) == ButtonClicked;
        });
    };
    Tap(Centre(r));
    EXPECT_EQ(clicks(), 1);
    // Drained step by step, so that the button is pressed first, then sees the stylus leave, and
    // gets the release last. The release point lies 30 pixels beyond its corner both ways.
    Stylus(RawInputKind::StylusDown, Centre(r));
    Drain();
    Stylus(RawInputKind::StylusMove, Point{r.right + 30, r.bottom + 30});
    Drain();
    Stylus(RawInputKind::StylusUp, Point{r.right + 30, r.bottom + 30});
    Drain();
    EXPECT_EQ(clicks(), 1) << "slid off before release";
}

TEST_F(ShellDialogTest, ModalBoxNestedInModelessDialogHoldsTheOwnerAndGivesItBack) {
    // A value that no answer gives here, so a box that did not open shows up in the check below.
    int boxResult = -1;
    bool ownerDisabledInside = false;
    std::wstring frontInside;
    std::wstring captionInside;
    // The message box blocks inside this action with its own loop, and the click's dispatch
    // returns after the box has been answered.
    dialogAction = [&](Window* dialog, std::uint32_t msg, MsgParam1 p1) {
        if (msg == MsgCommand && LowWord(p1) == BoxButtonId) {
            boxResult = MessageBox(dialog, L"Line one\nLine two is long enough to wrap inside the box", L"Note",
                                   BoxIconInformation);
        }
    };
    // Carries pointers to the test's locals into the hook, which has no captures and gets a single
    // void pointer.
    struct Probe {
        Window* main;
        bool* disabled;
        std::wstring* front;
        std::wstring* caption;
    } probe{main, &ownerDisabledInside, &frontInside, &captionInside};
    // Samples are taken while a box is in front and overwritten on later runs; once the box is
    // gone, the last ones remain for the checks.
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
    // Left queued on purpose. Draining here would open the box and block before Enter has been
    // queued.
    Stylus(RawInputKind::StylusDown, Centre(button));
    Stylus(RawInputKind::StylusUp, Centre(button));
    RawInput enter;
    enter.kind = RawInputKind::Key;
    enter.key = KeyEnter;
    // The 200 ticks give the tap time to open the box, so that Enter goes to the box and not to a
    // window before it.
    backend.PushInput(enter, backend.TickCount() + 200);
    Drain();

    EXPECT_EQ(boxResult, IdOk);
    EXPECT_TRUE(ownerDisabledInside);
    EXPECT_EQ(frontInside, MessageBoxClass);
    EXPECT_EQ(captionInside, L"Note");
    EXPECT_EQ(FrontMessageBox(), nullptr);
    // What the box took has to be given back: main was disabled, and another window was active,
    // while the box was open.
    EXPECT_TRUE(IsWindowEnabled(main));
    EXPECT_EQ(GetActiveWindow(), main);
    EXPECT_TRUE(IsWindow(panel));
}

TEST_F(ShellDialogTest, WordTooLongForALineIsBrokenNotCut) {
    // The box's height tells how many lines its text takes: a path wider than the box
    // takes more lines than one short word, where it would be cut at the side if kept whole.
    auto boxHeight = [&](const wchar_t* text) {
        // The hook has no captures, so it needs a static to write to. Setting it to 0 on a call
        // keeps a height from an earlier box out of the result.
        static std::int32_t height;
        height = 0;
        SetPeekHook(
            [](void*) {
                if (Window* box = FrontMessageBox()) {
                    height = GetWindowRect(box).Height();
                    // Ends the box as soon as it is measured, without any input.
                    PostQuit(0);
                }
            },
            nullptr);
        MessageBox(panel, text, L"Help", BoxIconInformation);
        // Taken off before the loop below goes on peeking at messages.
        SetPeekHook(nullptr, nullptr);
        // Removes the quit that ended the box; left in the queue, it would reach the next box.
        Message m;
        while (PeekMessage(m)) DispatchMessage(m);
        return height;
    };
    const std::int32_t twoLines = boxHeight(L"Open it:\n/usr/doc.htm");
    const std::int32_t longPath =
        boxHeight(L"Open it:\n/usr/local/share/tonlark-eo/docs/Tonlark-EO.htm");
    // Without a space or slash, the word fits into the box only by being split between letters.
    const std::int32_t longWord = boxHeight(L"Open it:\nAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
    EXPECT_GT(twoLines, 0);
    EXPECT_GT(longPath, twoLines);
    EXPECT_GT(longWord, twoLines);
}

TEST_F(ShellDialogTest, QuitInsideABoxEndsItAndReachesTheOuterLoop) {
    // Waits for the box, so that the quit is met by the box's loop and not by the one outside. The
    // value 3 marks it.
    SetPeekHook([](void*) { if (FrontMessageBox()) PostQuit(3); }, nullptr);
    // A box ended by a quit returns the same result as one that was cancelled.
    EXPECT_EQ(MessageBox(panel, L"x", L"y", 0), IdCancel);
    SetPeekHook(nullptr, nullptr);
    Message m;
    bool quit = false;
    // The quit has to be passed on by the box. Id and value are both compared, so a quit that lost
    // its value fails too.
    while (PeekMessage(m)) {
        quit = quit || (m.id == MsgQuit && m.param1 == 3);
        DispatchMessage(m);
    }
    EXPECT_TRUE(quit);
}

TEST(MessageBoxEcho, OneLineWithEscapedLineBreaks) {
    struct Case {
        const wchar_t* caption;
        const wchar_t* text;
        const char* line;
    };
    // The second row keeps the separator after the caption although the text is empty, and the
    // third does the same for an empty caption. The last letter of its text becomes two UTF-8
    // bytes.
    const Case cases[] = {
        {L"Error", L"X\n\nCode = 5", "box: Error: X\\n\\nCode = 5"},
        {L"DebugMsg", L"", "box: DebugMsg: "},
        {L"", L"caf\u00e9", "box: : caf\xc3\xa9"},
    };
    for (const Case& c : cases) EXPECT_EQ(MessageBoxEchoLine(c.caption, c.text), c.line) << c.line;
}

// ---- modal full-screen dialogs -----------------------------------------------------------

bool FullScreenProc(Window* dialog, std::uint32_t msg, MsgParam1 p1, MsgParam2) {
    if (msg == MsgInitDialog) {
        InitFullScreenDialog(dialog, FullScreenDoneButton | FullScreenSizeDialog | FullScreenSipDown);
        return true;
    }
    // The low word decides and also becomes the modal result, so a tap on the done button makes
    // RunModalDialog return IdOk.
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
        // Set once the tap is queued; the dialog stays in front until the tap is handled, and
        // further runs would queue more taps.
        bool tapped = false;
    } probe{&dialogRect, &okRect, this};
    SetPeekHook(
        [](void* c) {
            auto* p = static_cast<Probe*>(c);
            Window* front = GetActiveWindow();
            // Runs before the dialog is up find main in front and return, so the rectangles are
            // taken from the dialog itself.
            if (p->tapped || !IsDialog(front) || !FindOkButton(front)) return;
            *p->dialog = GetWindowRect(front);
            *p->ok = GetWindowRect(FindOkButton(front));
            p->test->Stylus(RawInputKind::StylusDown, Centre(*p->ok));
            p->test->Stylus(RawInputKind::StylusUp, Centre(*p->ok));
            p->tapped = true;
        },
        &probe);
    // Does not return until the dialog ends, which is why the hook was installed first.
    EXPECT_EQ(RunModalDialog(ModalDialog, main, FullScreenProc), IdOk);
    EXPECT_EQ(dialogRect, WorkArea);
    EXPECT_EQ(okRect.right, WorkArea.right - 4);
    EXPECT_EQ(GetActiveWindow(), main);
    // No dialog is made for an unknown template id, and -1 tells this apart from a dialog that was
    // answered. The hook left in place stays idle because tapped is set.
    EXPECT_EQ(RunModalDialog(999, main, FullScreenProc), -1);
    EXPECT_TRUE(SetFullScreenState(main, FullScreenShowTaskBar | FullScreenHideSipButton | FullScreenShowStartIcon));
}

// ---- menu bar -------------------------------------------------------------------------------

class ShellMenuTest : public ShellTest {
public:
    Window* main = nullptr;
    Window* bar = nullptr;
    // Builds the window, then the bar that belongs to it. A null bar ends set-up and the test body
    // is skipped.
    void SetUp() override {
        ShellTest::SetUp();
        main = MainWindowOf();
        bar = MenuBarOf(main);
        ASSERT_NE(bar, nullptr);
        Drain();
    }
    // Looks up by label with a command id of 0. A failed lookup marks the test as failed but lets
    // it go on.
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
    // Equivalent to right <= left, so adjoining buttons pass and overlapping ones fail.
    EXPECT_LT(Button(L"Sounds").right, Button(L"Help").left + 1);
    // Found by command id, as no label is given; the button ends flush with the right edge of the
    // screen.
    ASSERT_TRUE(GetMenuBarButtonRect(bar, nullptr, ExitCommand, r));
    EXPECT_EQ(r.right, ScreenWidth);
    // A second bar is refused, and so is a malformed record.
    MenuBarCreateInfo again;
    again.parent = main;
    again.menuBarId = TestMenuBar;
    EXPECT_FALSE(CreateMenuBar(again));
    // While this bar exists another is refused, which would mask the reasons for refusal tested
    // next.
    DestroyWindow(bar);
    MenuBarCreateInfo bad;
    // The size is wrong and the id is good; afterwards the size becomes 32 and the id is unknown.
    // That way either refusal can be traced to one field.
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
    // The menu pointer travels as the message's integer result, and has to equal the one from the
    // direct call.
    Menu* sounds = reinterpret_cast<Menu*>(SendMessage(bar, MsgMenuBarGetPopup, 900));
    ASSERT_NE(sounds, nullptr);
    EXPECT_EQ(MenuBarGetPopup(bar, 900), sounds);
    EXPECT_EQ(MenuBarGetPopup(bar, 12345), nullptr);
    const std::uint16_t items[] = {1001, 1002, 1003};
    // Lists the checked items in the order of items; a result with one id therefore shows the
    // other two unchecked.
    auto checked = [&] {
        std::vector<std::uint16_t> on;
        for (std::uint16_t id : items)
            if (GetMenuItemCheck(sounds, id) == MenuCheck::Checked) on.push_back(id);
        return on;
    };
    EXPECT_EQ(checked(), (std::vector<std::uint16_t>{1001}));  // from the resource
    // The menu does not clear the old mark by itself in this use, so the three items are unchecked
    // before the chosen one is checked. The repeated 1002 covers choosing the current item.
    for (std::uint16_t chosen : {std::uint16_t{1003}, std::uint16_t{1002}, std::uint16_t{1002}}) {
        for (std::uint16_t id : items) CheckMenuItem(sounds, id, MenuCheck::Unchecked);
        CheckMenuItem(sounds, chosen, MenuCheck::Checked);
        EXPECT_EQ(checked(), (std::vector<std::uint16_t>{chosen}));
    }
    // A return value is the state before the call. 1002 was checked by the last round, so
    // unchecking it gives Checked; an id not in the menu gives MenuItemMissing.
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
    // The choice above closed the pop-up, so it has to be opened again before the grayed item has
    // a rectangle.
    Tap(Centre(Button(L"Sounds")));
    ASSERT_TRUE(GetPopupItemRect(L"Muted", grayed));
    Tap(Centre(grayed));  // a grayed item does nothing and the pop-up stays
    EXPECT_NE(OpenPopupWindow(), nullptr);
    Tap(Centre(Button(L"Sounds")));  // the same button again closes it
    EXPECT_EQ(OpenPopupWindow(), nullptr);
    Rect exit;
    ASSERT_TRUE(GetMenuBarButtonRect(bar, nullptr, ExitCommand, exit));
    Tap(Centre(exit));

    // Collected in the order of the taps. An extra id would mean that the grayed item or the
    // closing tap had sent a command.
    std::vector<std::uint16_t> ids;
    for (const Seen& s : Commands(main)) ids.push_back(LowWord(s.p1));
    EXPECT_EQ(ids, (std::vector<std::uint16_t>{1002, ExitCommand}));
}

TEST_F(ShellMenuTest, AreaUncoveredByAClosedPopupIsRepainted) {
    const std::uint16_t mainColor = 0xC618;
    Tap(Centre(Button(L"Help")));
    ASSERT_NE(OpenPopupWindow(), nullptr);
    // Kept as a copy for the checks after the pop-up has closed.
    const Rect popup = GetWindowRect(OpenPopupWindow());
    const Point inside = Centre(popup);
    EXPECT_NE(ScreenAt(inside.x, inside.y), mainColor) << "the pop-up is drawn over the window";
    // Starts the paint record afresh, so that it holds what closing the pop-up causes.
    painted.clear();
    Tap(Point{120, 100});  // elsewhere: closes it
    ASSERT_EQ(OpenPopupWindow(), nullptr);
    Rect repainted;
    // Joins the painted pieces that belong to main and skips other windows. A bounding rectangle
    // proves the extent but not the absence of gaps, so the pixels are checked as well.
    for (const auto& [w, area] : painted)
        if (w == main) repainted = UnionRect(repainted, area);
    const Point topLeft = ScreenToClient(main, Point{popup.left, popup.top});
    // One pixel in from the exclusive right and bottom edges, converted to client coordinates like
    // the top left corner.
    const Point bottomRight = ScreenToClient(main, Point{popup.right - 1, MenuBarTop - 1});
    EXPECT_TRUE(repainted.Contains(topLeft.x, topLeft.y) && repainted.Contains(bottomRight.x, bottomRight.y));
    // A coarse grid of every third pixel is enough to catch an area left unpainted, and the first
    // mismatch ends the test.
    for (int y = popup.top; y < popup.bottom; y += 3)
        for (int x = popup.left; x < popup.right; x += 3) ASSERT_EQ(ScreenAt(x, y), mainColor) << x << "," << y;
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
            // Acts when the box is in front and earlier input has been consumed, so a step sees
            // the outcome of the tap before it.
            if (!box || p->test->backend.PendingInputCount() != 0) return;
            // Once true it stays true, so a pop-up seen on an earlier run is not forgotten.
            p->popupOpened = p->popupOpened || OpenPopupWindow() != nullptr;
            Rect r;
            // First the bar is tapped, which must have no effect, and then the box's button, which
            // ends the modal call.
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
    // One step would mean that the tap on the bar ended the box; more than two, that its button
    // did not.
    EXPECT_EQ(probe.step, 2);
}

// ---- the look -------------------------------------------------------------------------------

// A PNG's pixels as RGB bytes with its size; empty when it cannot be read.
struct LookPicture {
    png_uint_32 width = 0, height = 0;
    std::vector<png_byte> rgb;
    // Width, height and bytes all take part, so pictures of different shape differ even when their
    // bytes agree.
    bool operator==(const LookPicture&) const = default;
};

LookPicture ReadLook(const std::string& path) {
    LookPicture picture;
    png_image image{};
    // Required by libpng's simplified API before reading, together with the zeroed structure
    // above.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
    // Chosen after the header is read and before the buffer is sized: RGB takes 3 bytes a pixel,
    // so a row of 240 pixels takes 720 bytes.
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
    // The result is filled in after this check, so a broken file does not leave a picture with a
    // size but no pixels.
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return picture;
    picture.width = image.width;
    picture.height = image.height;
    picture.rgb = std::move(bytes);
    return picture;
}

// The picture written to the build tree against its reviewed golden in
// tests/platform/shell/look/. With TONLARK_UPDATE_GOLDENS=1 the picture becomes the golden,
// to be looked at and committed (docs/ARCHITECTURE.md says how).
void ExpectLook(const std::string& written, const char* golden) {
    const std::string goldenPath = std::string(TONLARK_SOURCE_DIR) + "/tests/platform/shell/look/" + golden;
    // Compared with the text 1, so an empty or different value does not overwrite goldens.
    if (const char* update = std::getenv("TONLARK_UPDATE_GOLDENS"); update && std::string(update) == "1") {
        std::filesystem::copy_file(written, goldenPath, std::filesystem::copy_options::overwrite_existing);
        return;
    }
    const LookPicture want = ReadLook(goldenPath);
    // Keeps a missing golden from matching an unreadable picture, since both would be empty. It
    // returns from this helper, and the test goes on to its next picture.
    ASSERT_FALSE(want.rgb.empty()) << "no golden " << goldenPath;
    EXPECT_TRUE(ReadLook(written) == want) << written << " differs from its golden " << goldenPath;
}

// One screen serves for three pictures, so what was opened for one is closed before the next. The
// panel has no dialog procedure, as no commands are checked here.
TEST_F(ShellTest, LookOfDialogListPopupAndBox) {
    Window* main = MainWindowOf(0xFFFF);
    Window* bar = MenuBarOf(main);
    Window* panel = CreateDialogFromTemplate(PanelDialog, main, nullptr);
    ASSERT_NE(panel, nullptr);
    ShowWindow(panel, ShowMode::Show);
    Window* list = GetDialogItem(panel, ListId);
    for (const wchar_t* name : {L"Major", L"Minor", L"7th", L"Major 7th", L"Minor 7th", L"Diminished", L"Augmented",
                                L"Suspended 4th", L"6th", L"Minor 6th", L"9th", L"Add 9th", L"Minor 9th", L"11th",
                                L"13th", L"7th flat 5th", L"Minor Major 7th", L"Diminished 7th", L"Half Diminished",
                                L"Augmented 7th", L"7th suspended 4th", L"Suspended 2nd", L"6th add 9th", L"Minor 11th",
                                L"Major 9th", L"Minor 13th", L"Power"})
        ComboAddItem(list, name);
    // Index 3 is Major 7th, which gives the field a text and the open list a selected row.
    ComboSetSelection(list, 3);
    for (const wchar_t* name : {L"Root", L"1st", L"2nd"}) ComboAddItem(GetDialogItem(panel, SmallListId), name);
    ComboSetSelection(GetDialogItem(panel, SmallListId), 0);
    Drain();

    const std::string dir = TONLARK_BINARY_DIR;
    Tap(Centre(GetWindowRect(list)));
    // The list has to be painted before the screen is saved.
    Drain();
    ASSERT_NE(ComboDropDownWindow(list), nullptr) << "the list is open in the picture";
    ASSERT_TRUE(backend.WriteScreenPng(dir + "/shell-look-list.png"));
    ExpectLook(dir + "/shell-look-list.png", "list.png");
    // Closes the list by a tap elsewhere, so that it is not in the pop-up's picture.
    Tap(Point{200, 200});
    EXPECT_EQ(ComboDropDownWindow(list), nullptr);

    Rect sounds;
    ASSERT_TRUE(GetMenuBarButtonRect(bar, L"Sounds", 0, sounds));
    Tap(Centre(sounds));
    Drain();
    ASSERT_NE(OpenPopupWindow(), nullptr) << "the pop-up is open in the picture";
    ASSERT_TRUE(backend.WriteScreenPng(dir + "/shell-look-popup.png"));
    ExpectLook(dir + "/shell-look-popup.png", "popup.png");
    Tap(Point{200, 200});
    EXPECT_EQ(OpenPopupWindow(), nullptr);

    // Takes the target file into the hook and brings back whether it was written, as the test body
    // is blocked while the box is open.
    struct Probe {
        ShellTest* test;
        std::string file;
        bool written = false;
    } probe{this, dir + "/shell-look-box.png"};
    SetPeekHook(
        [](void* c) {
            auto* p = static_cast<Probe*>(c);
            Window* box = FrontMessageBox();
            // Skips runs without a box, with messages still waiting, or after the picture has been
            // taken.
            if (!box || QueuedMessageCount() != 0 || p->written) return;
            // Part of the box still awaits painting, so the picture has to wait for a later run.
            if (!GetUpdateRect(box).IsEmpty()) return;
            // The screen has to show the finished drawing before it is saved.
            PresentScreen();
            p->written = p->test->backend.WriteScreenPng(p->file);
            // Answers the box even if saving failed, so the test does not hang and the check of
            // written reports the failure.
            RawInput enter;
            enter.kind = RawInputKind::Key;
            enter.key = KeyEnter;
            p->test->backend.PushInput(enter);
        },
        &probe);
    MessageBox(panel, L"Audio output not available.\n\nTone Generation Feature disabled.\n\nCode = 6", L"Error",
               BoxIconInformation);
    EXPECT_TRUE(probe.written);
    ExpectLook(probe.file, "box.png");
}

}  // namespace
