// Tests of the held notes: a press sounds and draws as a tap in the middle of its key, the
// notes hold until the press is released, and a release lets go of exactly the voices its
// press started. The sound is judged by rendering the application's synthesiser against
// one given the expected calls.
#include <gtest/gtest.h>

#include <functional>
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

struct QuietPanel : ControlAccess {
    void AddItem(int, const char*) override {}
    void ResetItems(int) override {}
    int GetSelection(int id) override { return id == res::ChordListId ? chord : 0; }
    void SetSelection(int id, int index) override {
        if (id == res::ChordListId) chord = index;
    }
    void SetText(int id, const char* text) override {
        if (id == res::KeyTextId) keyText = text;
    }
    int chord = -1;
    std::string keyText;
};

class HeldNotesTest : public ::testing::Test {
protected:
    void SetUp() override {
        app = testapp::MakeTestOrgan(&display, &panel, pixels);
        start = pixels;
        expected = std::make_unique<Synth>();
        expected->Setup(22050);
    }

    // Renders blocks from both synthesisers; they must agree sample for sample.
    void ExpectSameSound(int blocks, const std::string& what) {
        testapp::ExpectSameSound(app->synth, *expected, blocks, what);
    }

    uint16_t Pixel(int x, int y) const { return pixels[static_cast<size_t>(y) * 240 + x]; }

    BlitBuf display;
    QuietPanel panel;
    std::unique_ptr<OrganApp> app;
    std::unique_ptr<Synth> expected;
    std::vector<uint16_t> pixels, start;
};

// Every key of the organ: the press sounds the note as a tap in its middle would (with the
// long hold), draws the key held, and its release lets the note go and restores the key.
TEST_F(HeldNotesTest, EveryKeyPlaysAsATapInItsMiddleAndStopsOnRelease) {
    for (int note = LowestNote; note <= HighestNote; ++note) {
        SetUp();
        SCOPED_TRACE("note " + std::to_string(note));
        int x = 0, y = 0;
        ASSERT_TRUE(app->keyboard.KeyCentre(note, x, y));
        // The middle of the key: the stylus would play this very note at full loudness.
        Keyboard probe;
        std::vector<uint16_t> scratch(240 * 209, 0xFFFF);
        Surface s;
        s.Init(240, 209, scratch.data());
        probe.SetSurface(&s);
        probe.Init();
        probe.Touch(x, y, TouchPhase::Press);
        EXPECT_EQ(probe.GetCurrentNote(), note);
        EXPECT_EQ(probe.GetVelocity(), 120);

        const int32_t id = app->PressNote(note, 120);
        ASSERT_NE(id, 0);
        EXPECT_TRUE(app->repaintPending);
        EXPECT_EQ(Pixel(x, y), HeldKeyColor);
        EXPECT_EQ(panel.keyText, "---");
        const int32_t h = expected->NoteOn(0, static_cast<int8_t>(120 - (note - 36) / 2),
                                           static_cast<int8_t>(note), HeldNoteMs, 440.0f);
        // Held beyond a tap's 3 s: the note is still in its hold when the key comes up.
        ExpectSameSound(40, "held");
        EXPECT_TRUE(app->ReleaseHeld(id));
        expected->NoteOff(h >> 16);
        ExpectSameSound(30, "released");
        EXPECT_TRUE(app->synth.silent);
        EXPECT_EQ(pixels, start) << "the key is not restored";
        EXPECT_FALSE(app->ReleaseHeld(id)) << "released twice";
    }
}

TEST_F(HeldNotesTest, SeveralHeldKeysShowHeldAndReleaseOneByOne) {
    const int notes[] = {60, 61, 72, 48};  // C and C# share the name line with C of row 0
    std::vector<int32_t> ids;
    for (int n : notes) ids.push_back(app->PressNote(n, 120));
    EXPECT_EQ(app->HeldNoteCount(), 4);
    auto heldLook = [&](int n) {
        int x = 0, y = 0;
        app->keyboard.KeyCentre(n, x, y);
        return Pixel(x, y) == HeldKeyColor;
    };
    for (int n : notes) EXPECT_TRUE(heldLook(n)) << n;
    app->ReleaseNote(61);
    EXPECT_FALSE(heldLook(61));
    for (int n : {60, 72, 48}) EXPECT_TRUE(heldLook(n)) << n;
    // The picture is that of the three keys pressed alone.
    std::vector<uint16_t> now = pixels;
    SetUp();
    for (int n : {60, 72, 48}) app->keyboard.ShowKeyHeld(n, PaintMode::Mark);
    EXPECT_EQ(now, pixels);
    SetUp();
    for (int n : notes) app->PressNote(n, 120);
    app->ReleaseAllNotes();
    EXPECT_EQ(app->HeldNoteCount(), 0);
    EXPECT_EQ(pixels, start);
}

TEST_F(HeldNotesTest, ChordModePressMarksTheChordAndReleaseEndsItsVoices) {
    panel.chord = 0;
    app->OnChordPanelSelection(res::ChordListId);  // Major, chord mode
    const int32_t id = app->PressNote(61, 120);
    EXPECT_EQ(panel.keyText, "C#/Db");
    EXPECT_EQ(app->keyboard.GetLastChordRoot(), 61);
    int32_t h[3];
    const int chord[3] = {61, 65, 68};
    for (int i = 0; i < 3; ++i)
        h[i] = expected->NoteOn(0, static_cast<int8_t>(120 - (chord[i] - 36) / 2 - 10),
                                static_cast<int8_t>(chord[i]), HeldNoteMs, 440.0f);
    ExpectSameSound(5, "chord");
    const std::vector<uint16_t> marked = pixels;
    app->ReleaseHeld(id);
    for (int32_t handle : h) expected->NoteOff(handle >> 16);
    ExpectSameSound(30, "chord released");
    EXPECT_EQ(pixels, marked) << "the chord stays marked, as after a tap";
}

// A press whose voice another note has taken since must not end that note.
TEST_F(HeldNotesTest, ReleaseLeavesAVoiceThatAnotherNoteTookOver) {
    const int32_t first = app->PressNote(48, 120);
    expected->NoteOn(0, 114, 48, HeldNoteMs, 440.0f);
    ExpectSameSound(1, "first");
    for (int i = 0; i < 7; ++i) {
        app->PressNote(50 + i, 120);
        expected->NoteOn(0, static_cast<int8_t>(120 - (50 + i - 36) / 2), static_cast<int8_t>(50 + i),
                         HeldNoteMs, 440.0f);
    }
    ExpectSameSound(1, "eight");
    // Nine notes on eight voices: the new one takes voice 0 from the first press.
    app->OnStylusDown(20, 179);
    expected->NoteOn(0, 108, 60, 3000, 440.0f);
    app->ReleaseHeld(first);
    ExpectSameSound(10, "the tap's note plays on");
}

TEST_F(HeldNotesTest, NotesWithoutAKeyAndAFullTable) {
    // Notes without a key sound (tests/app/MidiLinkTest.cpp); beyond MIDI's notes none do.
    for (int n : {-1, 128, 1000}) EXPECT_EQ(app->PressNote(n, 120), 0) << n;
    EXPECT_TRUE(app->synth.silent);
    EXPECT_FALSE(app->ReleaseNote(60));
    std::vector<int32_t> ids;
    for (int i = 0; i < HeldNotes::Capacity + 2; ++i) ids.push_back(app->PressNote(40 + i, 100));
    EXPECT_EQ(app->HeldNoteCount(), HeldNotes::Capacity);
    EXPECT_FALSE(app->ReleaseHeld(ids[0])) << "the oldest made room";
    EXPECT_TRUE(app->ReleaseHeld(ids.back()));
    // Loudness codes stay codes: a silent press of a high note is not turned loud.
    SetUp();
    app->PressNote(83, 0);
    expected->NoteOn(0, 0, 83, HeldNoteMs, 440.0f);
    ExpectSameSound(2, "loudness 0");
}

// With the desktop's sustain, a press on an instrument that sustains keeps its level until
// it is released; the stylus's notes stay the handheld's.
TEST_F(HeldNotesTest, PressesSustainWhenAskedAndTapsStayTheHandhelds) {
    app->pressHold = NoteHold::Sustains;
    app->keyboard.SetProgram(19);
    const int32_t id = app->PressNote(48, 120);
    const int32_t h = expected->NoteOn(19, 114, 48, HeldNoteMs, 440.0f, NoteHold::Sustains);
    app->OnStylusDown(20, 179);
    expected->NoteOn(19, 108, 60, 3000, 440.0f);
    ExpectSameSound(30, "held and tapped");
    EXPECT_EQ(app->synth.voices[0].GetDecayRate(), 0) << "the press sustains";
    EXPECT_NE(app->synth.voices[1].GetDecayRate(), 0) << "the tap decays";
    app->ReleaseHeld(id);
    expected->NoteOff(h >> 16);
    ExpectSameSound(30, "released");
}

// In chord mode a second chord held over the first sounds with it and is the one marked and
// named; letting it go leaves the first sounding.
TEST_F(HeldNotesTest, TwoChordsHeldInChordModeBothSound) {
    panel.chord = 0;
    app->OnChordPanelSelection(res::ChordListId);  // Major, chord mode
    const int32_t first = app->PressNote(60, 120);
    const int32_t second = app->PressNote(64, 120);
    EXPECT_EQ(panel.keyText, "E");
    EXPECT_EQ(app->keyboard.GetLastChordRoot(), 64);
    std::vector<int32_t> handles;
    for (const int note : {60, 64, 67, 64, 68, 71})
        handles.push_back(expected->NoteOn(0, static_cast<int8_t>(120 - (note - 36) / 2 - 10),
                                           static_cast<int8_t>(note), HeldNoteMs, 440.0f));
    ExpectSameSound(3, "both chords");
    app->ReleaseHeld(second);
    for (int i = 3; i < 6; ++i) expected->NoteOff(handles[i] >> 16);
    ExpectSameSound(10, "the first chord on its own");
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(app->synth.voices[i].IsActive() && !app->synth.voices[i].IsReleased());
    app->ReleaseHeld(first);
}

// Single-note mode: a note above the keys shows the arrow at the right end, one below the
// arrow at the left end, each until the last note beyond its end is let go.
TEST_F(HeldNotesTest, EachEndsMarkerShowsItsOutsideNotes) {
    const auto red = [&](int x) { return Pixel(x, 204) == RangeMarkerColor; };
    const int32_t low = app->PressNote(20, 120);
    EXPECT_TRUE(red(22));
    EXPECT_FALSE(red(218));
    const int32_t high = app->PressNote(90, 120);
    const int32_t lower = app->PressNote(30, 120);
    EXPECT_TRUE(red(22));
    EXPECT_TRUE(red(218));
    app->ReleaseHeld(low);
    EXPECT_TRUE(red(22)) << "note 30 still held";
    app->ReleaseHeld(lower);
    EXPECT_FALSE(red(22));
    EXPECT_TRUE(red(218));
    app->ReleaseHeld(high);
    EXPECT_EQ(pixels, start);
}

}  // namespace
