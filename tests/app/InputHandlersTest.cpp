// Tests of the application's input handlers: what a tap, a slide, a list choice and the down key
// do to the synthesiser, the keyboard and the panel's controls. The panel is a recording
// stand-in behind the ControlAccess table; the notes started are checked by rendering the
// application's synthesiser against one given the expected NoteOn calls.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/OrganApp.h"
#include "app/display/BlitBuf.h"
#include "app/panel/ControlAccess.h"
#include "res/Resources.h"
#include "sound/WaveTables.h"
#include "tests/app/TestOrgan.h"

using namespace tonlark;

namespace {

using res::ChordListId;
using res::InversionListId;
using res::KeyTextId;

struct RecordingPanel : ControlAccess {
    void AddItem(int id, const char* text) override { items[id].push_back(text); }
    void ResetItems(int id) override { items[id].clear(); }
    int GetSelection(int id) override { return reportNone ? -1 : selection[id]; }
    void SetSelection(int id, int index) override { selection[id] = index; }
    void SetText(int id, const char* text) override { texts[id] = text; }

    std::map<int, std::vector<std::string>> items;
    std::map<int, int> selection;
    std::map<int, std::string> texts;
    bool reportNone = false;  // GetSelection answers -1, as a list with nothing selected
};

struct Note {
    int program, loudness, note;
};

class InputHandlersTest : public ::testing::Test {
protected:
    void SetUp() override { app = testapp::MakeTestOrgan(&display, &panel, pixels); }

    // The synthesiser has exactly the given notes sounding, started in that order.
    void ExpectNotes(const std::vector<Note>& notes, const std::string& what) {
        auto expected = std::make_unique<Synth>();
        expected->Setup(22050);
        for (const Note& n : notes)
            expected->NoteOn(static_cast<int8_t>(n.program), static_cast<int8_t>(n.loudness),
                             static_cast<int8_t>(n.note), 3000, 440.0f);
        std::vector<int16_t> got(2205), want(2205);
        app->synth.Render(got.data(), 2205);
        expected->Render(want.data(), 2205);
        EXPECT_EQ(got, want) << what;
        EXPECT_EQ(app->synth.silent, notes.empty()) << what;
    }

    BlitBuf display;
    RecordingPanel panel;
    std::unique_ptr<OrganApp> app;
    std::vector<uint16_t> pixels;
};

TEST_F(InputHandlersTest, StartsWithFilledListsNothingSelectedAndNoKey) {
    ASSERT_EQ(panel.items[ChordListId].size(), 27u);
    EXPECT_EQ(panel.items[ChordListId].front(), "Major");
    EXPECT_EQ(panel.items[ChordListId].back(), "7th flat 5th");
    EXPECT_EQ(panel.items[InversionListId], (std::vector<std::string>{"Root", "1st", "2nd"}));
    EXPECT_EQ(panel.selection[ChordListId], -1);
    EXPECT_EQ(panel.selection[InversionListId], -1);
    EXPECT_EQ(panel.texts[KeyTextId], "---");
    EXPECT_EQ(app->keyboard.GetChordType(), 0);
}

// Single-note taps: the loudness code falls by one for every two semitones above 36.
TEST_F(InputHandlersTest, SingleNoteTapStartsOneSofterHigherNote) {
    const struct {
        int16_t x, y;
        Note note;
    } cases[] = {
        {20, 179, {0, 108, 60}},  // middle of C4's zone: loudness 120
        {210, 164, {0, 67, 83}},  // edge of B5's zone: loudness 90
        {22, 87, {0, 120, 36}},   // lowest key, middle
        {40, 53, {0, 119, 39}},   // D#2 in the black-key band, middle
    };
    for (const auto& c : cases) {
        SetUp();
        EXPECT_TRUE(app->OnStylusDown(c.x, c.y));
        ExpectNotes({c.note}, "tap at " + std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(panel.texts[KeyTextId], "---");
        EXPECT_EQ(panel.selection[ChordListId], -1);
        EXPECT_TRUE(app->repaintPending);
        // The release restores the key, and the next frame must show it.
        app->repaintPending = false;
        EXPECT_FALSE(app->OnStylusUp(c.x, c.y));
        EXPECT_TRUE(app->repaintPending) << "release at " << c.x << "," << c.y;
    }
}

// In chord mode the stylus coming up changes nothing, so it asks for no repaint.
TEST_F(InputHandlersTest, ChordModeReleaseAsksForNoRepaint) {
    app->OnStylusDown(181, 1);  // the mode button
    app->OnStylusDown(20, 179);
    app->repaintPending = false;
    EXPECT_FALSE(app->OnStylusUp(20, 179));
    EXPECT_FALSE(app->repaintPending);
}

TEST_F(InputHandlersTest, TapBetweenTheRowsPlaysNothingButClearsThePanel) {
    panel.texts[KeyTextId] = "x";
    panel.selection[ChordListId] = 4;
    EXPECT_TRUE(app->OnStylusDown(100, 110));
    ExpectNotes({}, "gap");
    EXPECT_EQ(panel.texts[KeyTextId], "---");
    EXPECT_EQ(panel.selection[ChordListId], -1);
    EXPECT_EQ(panel.selection[InversionListId], -1);
}

TEST_F(InputHandlersTest, SlideAcrossThreeKeysStartsOneNotePerKey) {
    app->OnStylusDown(20, 179);
    EXPECT_TRUE(app->OnStylusMove(22, 179));  // same key: nothing new
    EXPECT_TRUE(app->OnStylusMove(35, 179));
    EXPECT_TRUE(app->OnStylusMove(50, 179));
    ExpectNotes({{0, 108, 60}, {0, 107, 62}, {0, 106, 64}}, "slide C D E");
}

// Choosing a list entry in single-note mode enters chord mode without a sound; the next
// tap plays the chord, 10 steps softer, in chord-note order.
TEST_F(InputHandlersTest, ChordChoiceEntersChordModeAndTapPlaysTheVoicing) {
    const struct {
        int inversion;
        std::vector<Note> notes;
    } cases[] = {
        {0, {{0, 98, 60}, {0, 96, 64}, {0, 95, 67}}},
        {1, {{0, 92, 72}, {0, 96, 64}, {0, 95, 67}}},
        {2, {{0, 92, 72}, {0, 90, 76}, {0, 95, 67}}},
    };
    for (const auto& c : cases) {
        SetUp();
        panel.selection[ChordListId] = 0;
        app->OnChordPanelSelection(ChordListId);
        EXPECT_EQ(app->keyboard.GetMode(), KeyboardMode::ChordMode);
        EXPECT_EQ(panel.selection[ChordListId], 0);
        EXPECT_EQ(panel.selection[InversionListId], 0);
        EXPECT_EQ(panel.texts[KeyTextId], "");  // no chord played yet
        panel.selection[InversionListId] = c.inversion;
        app->OnChordPanelSelection(InversionListId);
        ExpectNotes({}, "choice");
        app->OnStylusDown(20, 179);
        ExpectNotes(c.notes, "C major, inversion " + std::to_string(c.inversion));
        EXPECT_EQ(panel.texts[KeyTextId], "C");
        EXPECT_EQ(panel.selection[InversionListId], c.inversion);
        EXPECT_FALSE(app->OnStylusMove(40, 179));
    }
}

TEST_F(InputHandlersTest, KeyTextNamesBlackKeysBothWays) {
    // G# of row 1 (x 87 lies across the G-A line).
    app->OnStylusDown(181, 1);  // the mode button: chord mode
    app->OnStylusDown(87, 145);
    EXPECT_EQ(panel.texts[KeyTextId], "G#/Ab");
    app->OnStylusDown(181, 1);  // back to single notes
    EXPECT_EQ(panel.texts[KeyTextId], "---");
    EXPECT_EQ(panel.selection[ChordListId], -1);
}

// A list that reports no selection never gives the keyboard an impossible chord type; an
// inversion of none plays as root position.
TEST_F(InputHandlersTest, ChoiceWithNothingSelectedKeepsAValidChord) {
    panel.selection[ChordListId] = 5;
    app->OnChordPanelSelection(ChordListId);
    ASSERT_EQ(app->keyboard.GetChordType(), 5);
    panel.reportNone = true;
    app->OnChordPanelSelection(ChordListId);
    EXPECT_EQ(app->keyboard.GetChordType(), 5);
    app->OnChordPanelSelection(InversionListId);
    EXPECT_EQ(app->keyboard.GetInversion(), 0);
    panel.reportNone = false;
    app->OnStylusDown(20, 179);
    ExpectNotes({{0, 98, 60}, {0, 96, 64}, {0, 94, 68}}, "augmented on C");
}

TEST_F(InputHandlersTest, DownKeyReleasesEveryNote) {
    app->OnStylusDown(20, 179);
    app->OnStylusDown(50, 179);
    EXPECT_TRUE(app->OnDownKey());
    auto expected = std::make_unique<Synth>();
    expected->Setup(22050);
    expected->NoteOn(0, 108, 60, 3000, 440.0f);
    expected->NoteOn(0, 106, 64, 3000, 440.0f);
    expected->NoteOff(-1);
    std::vector<int16_t> got(2205), want(2205);
    for (int block = 0; block < 40; ++block) {
        app->synth.Render(got.data(), 2205);
        expected->Render(want.data(), 2205);
        ASSERT_EQ(got, want) << "block " << block;
    }
    EXPECT_TRUE(app->synth.silent);
}

}  // namespace
