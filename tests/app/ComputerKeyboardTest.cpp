// Tests of the computer keyboard as the organ's keys: which key position plays which note
// at each octave of the range, holding and releasing, auto-repeat, Ctrl, and keys while
// something is open over the organ.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/ComputerKeyboard.h"
#include "app/OrganApp.h"
#include "app/display/BlitBuf.h"
#include "app/panel/ControlAccess.h"
#include "platform/kernel/Clock.h"
#include "platform/ui/Messages.h"
#include "sound/WaveTables.h"

using namespace tonlark;

namespace {

struct NoPanel : ControlAccess {
    void AddItem(int, const char*) override {}
    void ResetItems(int) override {}
    int GetSelection(int) override { return 0; }
    void SetSelection(int, int) override {}
    void SetText(int, const char*) override {}
};

// The key code a backend gives a key at a position: letters and digits have their own,
// punctuation has none (its place may equal an arrow's code: ' is 0x27, the right arrow).
uint16_t CodeAt(uint16_t position) {
    const bool alnum = (position >= 'A' && position <= 'Z') || (position >= '0' && position <= '9');
    return alnum ? position : 0;
}

plat::RawInput Press(uint16_t position, uint16_t key = 0, bool repeat = false, uint16_t modifiers = 0) {
    plat::RawInput in;
    in.kind = plat::RawInputKind::Key;
    in.position = position;
    in.key = key ? key : CodeAt(position);
    in.repeat = repeat;
    in.modifiers = modifiers;
    return in;
}

plat::RawInput Release(uint16_t position) {
    plat::RawInput in;
    in.kind = plat::RawInputKind::KeyRelease;
    in.position = position;
    in.key = CodeAt(position);
    return in;
}

const plat::RawInput Left = Press(0, plat::KeyLeftArrow);
const plat::RawInput Right = Press(0, plat::KeyRightArrow);

// The layout row by row, as the player sees it: each key and its semitone above Z.
struct Row {
    const char* keys;
    std::vector<int> semitones;
};
const Row Layout[] = {
    {"ZXCVBNM,./", {0, 2, 4, 5, 7, 9, 11, 12, 14, 16}},
    {"SDGHJL;", {1, 3, 6, 8, 10, 13, 15}},
    {"QWERTYUIOP[]", {12, 14, 16, 17, 19, 21, 23, 24, 26, 28, 29, 31}},
    {"2356790=", {13, 15, 18, 20, 22, 25, 27, 30}},
};

class ComputerKeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        BuildWaveTables();
        app = std::make_unique<OrganApp>(&display, &panel);
        pixels.assign(240 * 209, 0xFFFF);
        app->background.Init(240, 209, pixels.data());
        app->synth.Setup(22050);
        app->keyboard.Init();
        keys = ComputerKeyboard{};
    }

    bool Key(const plat::RawInput& in, bool playable = true) { return keys.OnKey(*app, in, playable); }

    BlitBuf display;
    NoPanel panel;
    std::unique_ptr<OrganApp> app;
    std::vector<uint16_t> pixels;
    ComputerKeyboard keys;
};

TEST_F(ComputerKeyboardTest, EveryKeyPlaysItsNoteInEachOctaveOfTheRangeAndStopsOnRelease) {
    const struct {
        std::vector<plat::RawInput> shift;
        int base;
    } ranges[] = {{{}, 48}, {{Left}, 36}, {{Left, Left}, 36}, {{Right}, 60}, {{Right, Right, Right}, 60}};
    for (const auto mode : {KeyboardMode::SingleNote, KeyboardMode::ChordMode}) {
        for (const auto& range : ranges) {
            for (const Row& row : Layout) {
                for (size_t i = 0; row.keys[i]; ++i) {
                    SetUp();
                    app->keyboard.SetMode(mode);
                    for (const plat::RawInput& s : range.shift) ASSERT_TRUE(Key(s));
                    ASSERT_EQ(keys.Base(), range.base);
                    const uint16_t position = static_cast<uint16_t>(row.keys[i]);
                    const int note = range.base + row.semitones[i];
                    SCOPED_TRACE(std::string("key ") + row.keys[i] + ", range from " +
                                 std::to_string(range.base) +
                                 (mode == KeyboardMode::ChordMode ? ", chords" : ""));
                    EXPECT_EQ(ComputerKeyboard::Semitone(position), row.semitones[i]);
                    ASSERT_TRUE(Key(Press(position)));
                    // A note above the keyboard sounds too, as a MIDI note there does.
                    ASSERT_EQ(app->HeldNoteCount(), 1);
                    EXPECT_NE(app->held.Latest(note), nullptr) << "plays another note";
                    EXPECT_FALSE(app->synth.silent);
                    EXPECT_EQ(app->held.Latest(note)->outside, note > HighestNote);
                    if (mode == KeyboardMode::ChordMode && note <= HighestNote) {
                        EXPECT_EQ(app->keyboard.GetLastChordRoot(), note);
                    }
                    EXPECT_TRUE(Key(Release(position)));
                    EXPECT_EQ(app->HeldNoteCount(), 0);
                    EXPECT_EQ(keys.HeldKeys(), 0);
                }
            }
        }
    }
}

TEST_F(ComputerKeyboardTest, KeysThatPlayNothingGoOnToTheWindows) {
    for (char c : std::string("FK148-")) {
        EXPECT_EQ(ComputerKeyboard::Semitone(static_cast<uint16_t>(c)), -1) << c;
        EXPECT_FALSE(Key(Press(static_cast<uint16_t>(c)))) << c;
        EXPECT_FALSE(Key(Release(static_cast<uint16_t>(c)))) << c;
    }
    EXPECT_FALSE(Key(Press(0, plat::KeyDownArrow)));
    EXPECT_FALSE(Key(Press(0, plat::KeyEnter)));
    EXPECT_FALSE(Key(Press('Q', 'Q', false, plat::ModifierControl))) << "Ctrl+Q is the accelerator";
    EXPECT_FALSE(Key(Press('A', 'A', false, plat::ModifierControl)));
    EXPECT_EQ(app->HeldNoteCount(), 0);
}

TEST_F(ComputerKeyboardTest, HeldKeysRepeatAndOctaveShiftsWhileHeld) {
    ASSERT_TRUE(Key(Press('Z')));
    ASSERT_TRUE(Key(Press('C')));
    EXPECT_TRUE(Key(Press('Z', 'Z', true))) << "auto-repeat is taken";
    EXPECT_TRUE(Key(Press('Z'))) << "a second press of a held key too";
    EXPECT_EQ(app->HeldNoteCount(), 2);
    // The range moves while Z is held: Z's release ends the note it started, and the next
    // press plays the new range.
    ASSERT_TRUE(Key(Right));
    EXPECT_TRUE(Key(Press(0, plat::KeyRightArrow, true))) << "a repeated octave key moves nothing";
    EXPECT_EQ(keys.Base(), 60);
    ASSERT_TRUE(Key(Release('Z')));
    EXPECT_EQ(app->held.Latest(48), nullptr);
    EXPECT_NE(app->held.Latest(52), nullptr);
    ASSERT_TRUE(Key(Press('Z')));
    EXPECT_NE(app->held.Latest(60), nullptr);
    // A repeat of a key that plays nothing is not taken either.
    EXPECT_FALSE(Key(Press('F', 'F', true)));
}

TEST_F(ComputerKeyboardTest, NothingPlaysWhileSomethingIsOpenButHeldKeysStillComeUp) {
    EXPECT_FALSE(Key(Press('Q'), false));
    EXPECT_FALSE(Key(Press('Q', 'Q', true), false));
    EXPECT_FALSE(Key(Left, false));
    EXPECT_EQ(keys.Base(), 48);
    EXPECT_FALSE(Key(Release('Q'), false));
    EXPECT_TRUE(app->synth.silent);
    // Pressed while nothing was open, released after a box opened: the note ends.
    ASSERT_TRUE(Key(Press('W')));
    ASSERT_EQ(app->HeldNoteCount(), 1);
    EXPECT_TRUE(Key(Release('W'), false));
    EXPECT_EQ(app->HeldNoteCount(), 0);
}

// A and ' step the velocity, which the next presses play with and send; the caption box
// shows it until CaptionMs have passed, then the instrument's name again.
TEST_F(ComputerKeyboardTest, VelocityKeysStepTheLoudnessAndShowItInTheCaption) {
    const struct {
        std::string keys;  // A for softer, ' for louder
        int velocity;
    } cases[] = {
        {"", 120},
        {"A", 110},
        {"AA", 100},
        {"'", 127},
        {"''", 127},
        {"A'", 120},
        {std::string(20, 'A'), 10},
        {std::string(20, 'A') + "'", 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("keys " + c.keys);
        SetUp();
        for (char k : c.keys) {
            ASSERT_TRUE(Key(Press(static_cast<uint16_t>(k))));
            EXPECT_FALSE(Key(Release(static_cast<uint16_t>(k)))) << "nothing to let go of";
        }
        EXPECT_EQ(keys.Velocity(), c.velocity);
        ASSERT_TRUE(Key(Press('Z')));
        ASSERT_EQ(app->HeldNoteCount(), 1);
        ASSERT_TRUE(Key(Release('Z')));
    }
    // The caption: the velocity text, then the name once the time is up.
    SetUp();
    app->ready = true;
    const std::vector<uint16_t> before = pixels;
    const uint32_t now = plat::GetTickCount();
    ASSERT_TRUE(Key(Press('A')));
    EXPECT_NE(pixels, before) << "the caption shows the velocity";
    keys.Tick(*app, now + ComputerKeyboard::CaptionMs - 1);
    EXPECT_NE(pixels, before);
    keys.Tick(*app, now + ComputerKeyboard::CaptionMs);
    EXPECT_EQ(pixels, before) << "the instrument's caption is back";
}

// The space bar holds what is let go of while it is down; its release ends them. A key
// pressed again under the pedal starts its note anew rather than piling up presses.
TEST_F(ComputerKeyboardTest, SpaceBarSustainsReleasedKeysUntilItComesUp) {
    for (const auto mode : {KeyboardMode::SingleNote, KeyboardMode::ChordMode}) {
        SetUp();
        app->keyboard.SetMode(mode);
        ASSERT_TRUE(Key(Press('Z')));
        ASSERT_TRUE(Key(Press(' ', plat::KeySpace)));
        EXPECT_TRUE(keys.SustainDown());
        EXPECT_TRUE(Key(Press(' ', plat::KeySpace, true))) << "its auto-repeat";
        ASSERT_TRUE(Key(Press('C')));
        ASSERT_TRUE(Key(Release('Z')));
        ASSERT_TRUE(Key(Release('C')));
        EXPECT_EQ(app->HeldNoteCount(), 2) << "both sustained";
        EXPECT_EQ(keys.SustainedNotes(), 2);
        ASSERT_TRUE(Key(Press('Z')));
        ASSERT_TRUE(Key(Release('Z')));
        EXPECT_EQ(app->HeldNoteCount(), 2) << "Z again replaced its sustained press";
        ASSERT_TRUE(Key(Press('V')));  // held through the pedal's release
        ASSERT_TRUE(Key(Release(' ')));
        EXPECT_FALSE(keys.SustainDown());
        EXPECT_EQ(keys.SustainedNotes(), 0);
        EXPECT_EQ(app->HeldNoteCount(), 1);
        EXPECT_NE(app->held.Latest(53), nullptr) << "V still held";
        ASSERT_TRUE(Key(Release('V')));
        EXPECT_EQ(app->HeldNoteCount(), 0);
    }
    // With something open the space bar goes on to the windows.
    EXPECT_FALSE(Key(Press(' ', plat::KeySpace), false));
    EXPECT_FALSE(Key(Release(' '), false));
}

// With the key range shown, the bar under the keys follows the octave keys: Z's C to ]'s G,
// cut off at the keyboard's end.
TEST_F(ComputerKeyboardTest, RangeBarFollowsTheOctaveKeys) {
    app->keyRangeShown = true;
    auto barAt = [&](int row, int x) {
        return pixels[static_cast<size_t>(app->keyboard.KeyRangeTop(row)) * 240 + static_cast<size_t>(x)] ==
               KeyRangeColor;
    };
    // The middle of white key column c (0 to 13) of a row.
    auto middle = [](int column) { return 13 + column * 15 + 7; };
    const struct {
        std::vector<plat::RawInput> shift;
        int fromRow0, toRow0, toRow1;  // marked columns of row 0 from..to, of row 1 0..to (-1 none)
    } cases[] = {
        {{}, 7, 13, 11},        // 48 to 79: C3..B3, C4..G5
        {{Left}, 0, 13, 4},     // 36 to 67: the whole upper row, C4..G4
        {{Right}, -1, -1, 13},  // 60 to 91: the lower row to its end
        {{Right, Left}, 7, 13, 11},
    };
    for (const auto& c : cases) {
        SetUp();
        app->keyRangeShown = true;
        keys.ShowRange(*app);
        for (const plat::RawInput& s : c.shift) ASSERT_TRUE(Key(s));
        for (int column = 0; column < 14; ++column) {
            SCOPED_TRACE("column " + std::to_string(column));
            EXPECT_EQ(barAt(0, middle(column)),
                      c.fromRow0 >= 0 && column >= c.fromRow0 && column <= c.toRow0);
            EXPECT_EQ(barAt(1, middle(column)), column <= c.toRow1);
        }
    }
    // Not shown: nothing is drawn.
    SetUp();
    const std::vector<uint16_t> before = pixels;
    keys.ShowRange(*app);
    ASSERT_TRUE(Key(Right));
    EXPECT_EQ(pixels, before);
}

}  // namespace
