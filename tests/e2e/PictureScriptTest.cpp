// What the organ shows: screenshots of scripted runs against the keyboard drawn in-process,
// and the chord panel's texts after mode switches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keyboard/ChordTable.h"
#include "tests/e2e/Harness.h"

using namespace tonlark;

namespace {

using namespace harness;

enum class Do { PenDown, PenMove, PenUp, Tap, SelectChord, SelectInversion, Instrument, Shot };

struct Step {
    Do what;
    int a = 0;              // x, chord type, inversion or program
    int b = 0;              // y
    const char* item = "";  // the Instruments menu item of the program
};

// Presses, slides and chord taps, with screenshots of the drawing control between them.
const std::vector<Step> Gestures = {
    {Do::Shot},
    {Do::PenDown, 18, 179},  // C4, held grey and named
    {Do::Shot},
    {Do::PenMove, 33, 179},  // slide onto D4
    {Do::PenMove, 36, 140},  // and onto the D#4 above it
    {Do::Shot},
    {Do::PenMove, 38, 150},  // still on D#4: nothing changes
    {Do::PenMove, 5, 179},   // off the keyboard: released
    {Do::Shot},
    {Do::PenUp, 5, 179},
    {Do::Tap, 28, 50},  // C#2: down and up in one frame, shown at rest
    {Do::Shot},
    {Do::Tap, 100, 110},  // the gap: a repaint, no key
    {Do::Shot},
    {Do::PenDown, 60, 103},  // F2 on the row's bottom line
    {Do::PenMove, 61, 100},  // counts as leaving and pressing again
    {Do::PenUp, 61, 100},
    {Do::Tap, 190, 10},  // the mode button: chord mode
    {Do::Shot},
    {Do::SelectChord, 3},
    {Do::Tap, 120, 87},  // diminished 7th on C3
    {Do::Shot},
    {Do::SelectInversion, 1},
    {Do::Tap, 190, 145},  // G#5 first inversion: above the keys
    {Do::Shot},
    {Do::SelectChord, 20},
    {Do::SelectInversion, 2},
    {Do::Tap, 28, 53},      // 9th on C#2, second inversion
    {Do::PenMove, 60, 60},  // chord mode: only a repaint
    {Do::Shot},
    {Do::Tap, 215, 185},  // B5: one key marked, the arrow
    {Do::Shot},
    {Do::Tap, 190, 10},  // back to single notes: chord erased
    {Do::Shot},
    {Do::SelectInversion, 0},  // a list choice enters chord mode again
    {Do::Tap, 160, 179},
    {Do::Shot},
    {Do::Instrument, 19, 0, "Church Organ"},  // the caption changes with the next repaint
    {Do::Tap, 100, 110},
    {Do::Shot},
};

// The script of the steps, and the model's picture at each screenshot.
std::string Replay(const std::vector<Step>& steps, const Sandbox& box,
                   std::vector<std::vector<uint16_t>>& shots, std::vector<std::string>& files) {
    OrganModel model;
    std::string script;
    auto xy = [](const Step& s) { return " " + std::to_string(s.a) + " " + std::to_string(s.b) + "\n"; };
    for (const Step& s : steps) switch (s.what) {
        case Do::PenDown:
            script += "pen down" + xy(s);
            model.PenDown(s.a, s.b);
            break;
        case Do::PenMove:
            script += "pen move" + xy(s);
            model.PenMove(s.a, s.b);
            break;
        case Do::PenUp:
            script += "pen up" + xy(s);
            model.PenUp(s.a, s.b);
            break;
        case Do::Tap:
            script += "tap" + xy(s);
            model.PenDown(s.a, s.b);
            model.PenUp(s.a, s.b);
            break;
        case Do::SelectChord:
            script += "select chord " + std::to_string(s.a) + "\n";
            model.SelectChord(s.a);
            break;
        case Do::SelectInversion:
            script += "select inversion " + std::to_string(s.a) + "\n";
            model.SelectInversion(s.a);
            break;
        case Do::Instrument:
            script += std::string("menu Instruments \"") + s.item + "\"\n";
            model.SetProgram(s.a);
            break;
        case Do::Shot:
            files.push_back(box.Path("shot" + std::to_string(files.size()) + ".png"));
            script += "screenshot " + files.back() + " control\n";
            model.Frame();
            shots.push_back(model.Shown());
            break;
        }
    return script + "wait 5000\n";
}

TEST(KeyboardPicture, PressesSlidesAndChordTapsMatchTheModel) {
    Sandbox box;
    std::vector<std::vector<uint16_t>> expected;
    std::vector<std::string> files;
    const Outcome run = box.Script(Replay(Gestures, box, expected, files));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_TRUE(SamePicture(ReadPng(files[i]), expected[i])) << "screenshot " << i;
}

// Press, slide and release at the keys' own colours, not only as the model draws them; the
// slide sounds one note for each key entered, in the frame that handled its move.
TEST(KeyboardPicture, PressSlideAndReleaseAtTheKeysColours) {
    Sandbox box;
    const Outcome run = box.Script(
        "pen down 20 179\nscreenshot down.png control\n"
        "pen move 35 179\npen move 50 179\nscreenshot slid.png control\n"
        "pen up 50 179\nscreenshot up.png control\n"
        "tap 100 110\nscreenshot repainted.png control\nwait 4000\n");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(WhiteKeyIs(ReadPng(box.Path("down.png")), 0, KeyPressed)) << "pressed";
    const Picture slid = ReadPng(box.Path("slid.png"));
    EXPECT_TRUE(WhiteKeyIs(slid, 0, KeyAtRest)) << "left behind";
    EXPECT_TRUE(WhiteKeyIs(slid, 1, KeyAtRest)) << "passed over";
    EXPECT_TRUE(WhiteKeyIs(slid, 2, KeyPressed)) << "reached";
    // The release restores the key, and the screen shows it at once, without waiting for
    // some other change to repaint.
    EXPECT_TRUE(WhiteKeyIs(ReadPng(box.Path("up.png")), 2, KeyAtRest)) << "released";
    EXPECT_TRUE(WhiteKeyIs(ReadPng(box.Path("repainted.png")), 2, KeyAtRest)) << "released and repainted";

    const std::vector<int16_t> wav = ReadWav(box.Path("rec.wav"));
    bool found = false;
    for (int d = 1; d <= 3 && !found; ++d)
        for (int e = d; e <= d + 3 && !found; ++e)
            found = HoldsSounds(wav,
                                {CueBlocks({{0, {{0, 108, 60}}}, {d, {{0, 107, 62}}}, {e, {{0, 106, 64}}}})});
    EXPECT_TRUE(found) << "the recording is not C4, D4 and E4 started within three blocks of each other";
}

// The marked keys of a major chord on C4: C E G in root position; E G and the next C in the
// first inversion; G and the next C and E in the second.
TEST(KeyboardPicture, ChordKeysMarkedInEachInversion) {
    const struct {
        int inversion;
        int root, third;  // white key columns of row 1
    } cases[] = {{0, 0, 2}, {1, 7, 2}, {2, 7, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "inversion " << c.inversion);
        Sandbox box;
        const Outcome run = box.Script("select chord 0\nselect inversion " + std::to_string(c.inversion) +
                                       "\ntap 20 179\nwait 4000\nscreenshot chord.png control\n");
        ASSERT_EQ(run.status, 0) << run.err;
        const Picture p = ReadPng(box.Path("chord.png"));
        EXPECT_TRUE(WhiteKeyIs(p, c.root, KeyMarked)) << "root";
        EXPECT_TRUE(WhiteKeyIs(p, c.third, KeyMarked)) << "third";
        EXPECT_TRUE(WhiteKeyIs(p, 4, KeyMarked)) << "fifth";
        EXPECT_TRUE(WhiteKeyIs(p, 1, KeyAtRest)) << "D";
        if (c.inversion >= 1) {
            EXPECT_TRUE(WhiteKeyIs(p, 0, KeyAtRest)) << "the unraised C";
        }
    }
}

// The inside of a key of either row in a drawing-control screenshot, all of one colour.
bool KeyInsideIs(const Picture& control, bool black, int row, int column, uint16_t colour) {
    const int left = black ? 26 + 15 * column : 15 + 15 * column;
    const int top = black ? 36 + 92 * row : 73 + 92 * row;
    const int width = black ? 5 : 12, height = black ? 35 : 29;
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x)
            if (control.At(x, y) != Rgb888(colour)) return false;
    return true;
}

// The key-name line between the rows, in drawing-control pixels, and the part of it left
// or right of a name.
constexpr Area NameLine{0, 110, ControlWidth, 123};
Area NameLineLeftOf(int x) { return {0, NameLine.top, x, NameLine.bottom}; }
Area NameLineRightOf(int x) { return {x, NameLine.top, ControlWidth, NameLine.bottom}; }

// A tap in single-note mode: once the stylus is up the key is shown at rest and unnamed,
// with no other change on the way.
TEST(KeyboardPicture, TappedKeyShowsAtRestOnceTheStylusIsUp) {
    const struct {
        int x, y;
        bool black;
        int row, column;
        uint16_t rest;
    } taps[] = {
        {20, 179, false, 1, 0, 0xFFFF},  // C4
        {22, 87, false, 0, 0, 0xFFFF},   // C2
        {28, 145, true, 1, 0, 0x0000},   // C#4
        {103, 53, true, 0, 5, 0x0000},   // A#2
    };
    for (const auto& t : taps) {
        SCOPED_TRACE(::testing::Message() << "tap " << t.x << " " << t.y);
        Sandbox box;
        const std::string at = std::to_string(t.x) + " " + std::to_string(t.y);
        const Outcome run = box.Script("pen down " + at + "\nscreenshot down.png control\npen up " + at +
                                       "\nscreenshot up.png control\n");
        ASSERT_EQ(run.status, 0) << run.err;
        const Picture down = ReadPng(box.Path("down.png")), up = ReadPng(box.Path("up.png"));
        EXPECT_TRUE(KeyInsideIs(down, t.black, t.row, t.column, KeyPressed)) << "held";
        EXPECT_FALSE(NoInk(down, NameLine)) << "held key named";
        EXPECT_TRUE(KeyInsideIs(up, t.black, t.row, t.column, t.rest)) << "released";
        EXPECT_TRUE(NoInk(up, NameLine)) << "released key's name erased";
    }
}

// A chord partly above the keys (Minor on B4 in the second inversion marks B5 and F#5 and
// names B4 as its root), then single notes: leaving chord mode erases all three names, and
// the names of the keys tapped next stand alone on a clean line.
TEST(KeyboardPicture, KeyNamesLeaveNothingBehind) {
    Sandbox box;
    const Outcome run = box.Script(
        "select chord 1\nselect inversion 2\ntap 110 179\nscreenshot chord.png control\n"
        "tap 190 10\nscreenshot single.png control\n"
        "pen down 103 53\nscreenshot held.png control\n"
        "pen up 103 53\nscreenshot released.png control\n"
        // B2 let go of between the rows stays held; A#2 beside it
        // comes and goes
        "pen down 110 87\npen up 100 110\ntap 103 53\nscreenshot neighbour.png control\n");
    ASSERT_EQ(run.status, 0) << run.err;
    const Picture chord = ReadPng(box.Path("chord.png"));
    EXPECT_TRUE(ShowsText(chord, {105, 110, 116, 123}, "B")) << "the root's name";
    EXPECT_TRUE(ShowsText(chord, {169, 110, 186, 123}, "F#"));
    EXPECT_TRUE(ShowsText(chord, {210, 110, 221, 123}, "B"));
    EXPECT_TRUE(NoInk(ReadPng(box.Path("single.png")), NameLine)) << "the chord's names erased";
    const Picture held = ReadPng(box.Path("held.png"));
    EXPECT_TRUE(ShowsText(held, {94, 110, 112, 123}, "A#"));
    EXPECT_TRUE(NoInk(held, NameLineLeftOf(95)));
    EXPECT_TRUE(NoInk(held, NameLineRightOf(110))) << "nothing beside A#";
    EXPECT_TRUE(NoInk(ReadPng(box.Path("released.png")), NameLine));
    const Picture neighbour = ReadPng(box.Path("neighbour.png"));
    EXPECT_TRUE(KeyInsideIs(neighbour, false, 0, 6, KeyPressed)) << "B2 still held";
    EXPECT_TRUE(ShowsText(neighbour, {105, 110, 116, 123}, "B")) << "B2's name whole";
    EXPECT_TRUE(NoInk(neighbour, NameLineLeftOf(106)));
    EXPECT_TRUE(NoInk(neighbour, NameLineRightOf(115)));
}

// The same script gives the same bytes: recording and screenshots.
TEST(KeyboardPicture, SameScriptSameBytes) {
    std::vector<std::string> wav, png;
    for (const char* suffix : {".1", ".2"}) {
        Sandbox box(suffix);
        std::vector<std::vector<uint16_t>> expected;
        std::vector<std::string> files;
        const std::string script = Replay(Gestures, box, expected, files) +
                                   "menu Instruments Violin\ntap 100 87\nwait 700\nscreenshot " +
                                   box.Path("screen.png") + "\n";
        ASSERT_EQ(box.Script(script).status, 0);
        wav.push_back(ReadFile(box.Path("rec.wav")));
        std::string all;
        for (const std::string& f : files) all += ReadFile(f);
        png.push_back(all + ReadFile(box.Path("screen.png")));
    }
    EXPECT_GT(wav[0].size(), 44u);
    EXPECT_TRUE(wav[0] == wav[1]) << "the recordings differ";
    EXPECT_GT(png[0].size(), 1000u);
    EXPECT_TRUE(png[0] == png[1]) << "the screenshots differ";
}

// Screen areas of the chord panel's three controls, above the drawing control.
constexpr Area ChordList{0, 40, 132, ControlTop};
constexpr Area InversionList{132, 40, 182, ControlTop};
constexpr Area KeyText{182, 40, ScreenWidth, ControlTop};
constexpr Area Panel{0, 26, ScreenWidth, ControlTop};

bool SameArea(const Picture& a, const Picture& b, const Area& area) {
    if (a.Empty() || b.Empty()) return false;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            if (a.At(x, y) != b.At(x, y)) return false;
    return true;
}

// The lists show the keyboard's chord type and inversion in chord mode and nothing in
// single-note mode; the key text names the last chord root, or reads "---".
TEST(ChordPanelPicture, KeyTextAndSelectionsFollowTheMode) {
    const struct {
        std::string commands;
        const char* chord;  // shown in the chord list; nullptr: the list as at start-up
        const char* inversion;
        const char* key;  // nullptr: no key text
    } states[] = {
        {"", nullptr, nullptr, "---"},
        {"select chord 8\n", "Minor 7th", "Root", nullptr},  // chord mode, no root played yet
        {"select inversion 2\ntap 28 53\n", "Minor 7th", "2nd", "C#/Db"},
        {"tap 190 10\n", nullptr, nullptr, "---"},      // single notes: lists cleared
        {"tap 190 10\n", "Minor 7th", "2nd", "C#/Db"},  // chord mode: the last root again
        {"tap 48 179\n", "Minor 7th", "2nd", "E"},
        {"tap 190 145\n", "Minor 7th", "2nd", "G#/Ab"},
        {"select chord 0\n", "Major", "2nd", "G#/Ab"},  // takes effect with the next tap
        {"select inversion 0\ntap 100 53\n", "Major", "Root", "A#/Bb"},
        {"tap 190 10\ntap 18 179\n", nullptr, nullptr, "---"},
    };
    Sandbox box;
    std::string script;
    for (size_t i = 0; i < std::size(states); ++i)
        script += states[i].commands + "screenshot " + box.Path("panel" + std::to_string(i) + ".png") + "\n";
    const Outcome run = box.Script(script);
    ASSERT_EQ(run.status, 0) << run.err;
    const Picture start = ReadPng(box.Path("panel0.png"));
    ASSERT_FALSE(start.Empty());
    for (size_t i = 0; i < std::size(states); ++i) {
        const auto& s = states[i];
        SCOPED_TRACE(::testing::Message() << "state " << i << " after: " << s.commands);
        const Picture shot = ReadPng(box.Path("panel" + std::to_string(i) + ".png"));
        ASSERT_EQ(shot.width, ScreenWidth);
        ASSERT_EQ(shot.height, ScreenHeight);
        if (s.chord) {
            EXPECT_TRUE(ShowsText(shot, ChordList, s.chord)) << "chord list should show " << s.chord;
            EXPECT_TRUE(ShowsText(shot, InversionList, s.inversion))
                << "inversion list should show " << s.inversion;
        } else {
            EXPECT_TRUE(SameArea(shot, start, ChordList)) << "chord list should be empty";
            EXPECT_TRUE(SameArea(shot, start, InversionList)) << "inversion list should be empty";
        }
        if (s.key) {
            EXPECT_TRUE(ShowsText(shot, KeyText, s.key)) << "key text should read " << s.key;
        } else {
            EXPECT_TRUE(NoInk(shot, {KeyText.left, 48, KeyText.right, 70})) << "key text should be empty";
        }
        if (s.chord) {
            EXPECT_FALSE(ShowsText(shot, KeyText, "---")) << "chord mode shows no \"---\"";
        }
    }
    EXPECT_TRUE(SameArea(ReadPng(box.Path("panel3.png")), start, Panel))
        << "single-note panel as at start-up";
}

// Every chord name shows whole: in the box once chosen, condensed where the box is too
// narrow for it, and in the open list, which the mouse wheel scrolls by one entry a notch.
TEST(ChordPanelPicture, EveryChordNameShowsWholeInTheBoxAndTheList) {
    Sandbox box;
    std::string script;
    for (int type = 0; type < ChordTypeCount; ++type)
        script += "select chord " + std::to_string(type) + "\nscreenshot " +
                  box.Path("box" + std::to_string(type)) + ".png\n";
    // The list opens with the chosen last entry in its bottom row; the wheel then turns up
    // one notch, up to the top and further, and down past the end.
    const struct {
        const char* turn;
        int first;  // the entry in the list's top row afterwards
    } views[] = {
        {"", 11}, {"wheel up\n", 10}, {"wheel up 9\n", 1}, {"wheel up 5\n", 0}, {"wheel down 100\n", 11}};
    script += "click 60 56\n";
    for (size_t i = 0; i < std::size(views); ++i)
        script += std::string(views[i].turn) + "screenshot " + box.Path("list" + std::to_string(i)) +
                  ".png\n";
    const Outcome run = box.Script(script);
    ASSERT_EQ(run.status, 0) << run.err;

    constexpr Area Field{0, 40, 117, ControlTop - 10};  // left of the box's arrow
    for (int type = 0; type < ChordTypeCount; ++type)
        EXPECT_TRUE(
            ShowsText(ReadPng(box.Path("box" + std::to_string(type) + ".png")), Field, ChordName(type)))
            << "the box shows " << ChordName(type) << " whole";
    // The list opens below the box: 16 rows of 14 pixels from screen y 68.
    constexpr int ListTop = 68, Rows = 16, RowPitch = 14;
    for (size_t i = 0; i < std::size(views); ++i) {
        SCOPED_TRACE(::testing::Message() << "after '" << views[i].turn << "'");
        const Picture list = ReadPng(box.Path("list" + std::to_string(i) + ".png"));
        for (int r = 0; r < Rows; ++r) {
            const int type = views[i].first + r;
            if (type == ChordTypeCount - 1) continue;  // the chosen entry, light on the accent
            const Area row{0, ListTop + r * RowPitch, ScreenWidth, ListTop + (r + 1) * RowPitch};
            EXPECT_TRUE(ShowsText(list, row, ChordName(type))) << "row " << r << " shows " << ChordName(type);
        }
    }
}

}  // namespace
