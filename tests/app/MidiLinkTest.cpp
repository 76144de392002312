// Tests of the MIDI link: how messages map onto the organ (notes and their velocity curve,
// the sustain pedal, all-notes-off and all-sound-off, program changes, notes without a key),
// what goes out for every note the organ starts and ends, and the held chord in the panel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/OrganApp.h"
#include "app/display/BlitBuf.h"
#include "keyboard/Instruments.h"
#include "app/panel/ControlAccess.h"
#include "midi/MidiMapping.h"
#include "res/Resources.h"
#include "sound/WaveTables.h"
#include "tests/app/TestOrgan.h"

using namespace tonlark;

namespace {

struct Panel : ControlAccess {
    void AddItem(int, const char*) override {}
    void ResetItems(int) override {}
    int GetSelection(int id) override { return id == res::ChordListId ? chord : inversion; }
    void SetSelection(int id, int index) override {
        if (id == res::ChordListId) chord = index;
        if (id == res::InversionListId) inversion = index;
    }
    void SetText(int id, const char* text) override {
        if (id == res::KeyTextId) keyText = text;
    }
    int chord = -1;
    int inversion = -1;
    std::string keyText;
};

using Bytes = std::vector<uint8_t>;

class MidiLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        app = testapp::MakeTestOrgan(&display, &panel, pixels);
        app->ready = true;
        sent.clear();
        app->midi.SetOutput(
            [](void* context, const uint8_t* bytes, size_t length) {
                static_cast<std::vector<Bytes>*>(context)->emplace_back(bytes, bytes + length);
            },
            &sent);
        expected = std::make_unique<Synth>();
        expected->Setup(22050);
    }

    void Message(MidiKind kind, uint8_t data1, uint8_t data2 = 0) {
        MidiMessage m;
        m.kind = kind;
        m.data1 = data1;
        m.data2 = data2;
        app->midi.Apply(*app, m);
    }
    void On(uint8_t note, uint8_t velocity) { Message(MidiKind::NoteOn, note, velocity); }
    void Off(uint8_t note) { Message(MidiKind::NoteOff, note); }
    void Controller(uint8_t number, uint8_t value) { Message(MidiKind::Controller, number, value); }
    // What the main loop does after taking the inbox: the notes that ended go out.
    void Poll() { app->midi.Poll(*app, app->Program(), 0); }

    void ExpectSameSound(int blocks, const std::string& what) {
        testapp::ExpectSameSound(app->synth, *expected, blocks, what);
    }

    bool Held(int note) {
        for (const HeldNote& e : app->held.entries)
            if (e.id != 0 && e.note == note) return true;
        return false;
    }

    BlitBuf display;
    Panel panel;
    std::unique_ptr<OrganApp> app;
    std::unique_ptr<Synth> expected;
    std::vector<uint16_t> pixels;
    std::vector<Bytes> sent;
};

// The link knows the organ only as a note player: it presses and releases through it, and
// asks it whether a note sent still sounds. Notes that end together go out in the order
// they started.
class FakePlayer final : public NotePlayer {
public:
    bool Playing() const override { return true; }
    int32_t StartNote(int32_t, int32_t, int32_t, int32_t, int32_t) override { return 0; }
    bool NoteSounding(int32_t handle) const override { return sounding[handle]; }
    int32_t PressNote(int32_t note, int32_t, int32_t) override {
        pressed.push_back(note);
        return static_cast<int32_t>(pressed.size());
    }
    bool ReleaseHeld(int32_t id) override {
        released.push_back(id);
        return true;
    }
    bool ReleaseNote(int32_t) override { return false; }
    void ReleaseAllNotes() override {}
    void SoundOff() override { ++soundOffs; }
    void BendPitch(int32_t value) override { bends.push_back(value); }
    int32_t TapLoudness() const override { return 120; }
    int32_t Program() const override { return 0; }
    void ChooseInstrument(uint16_t command) override { chosen.push_back(command); }

    bool sounding[8] = {};
    std::vector<int32_t> pressed, released, bends;
    std::vector<uint16_t> chosen;
    int soundOffs = 0;
};

TEST(MidiLinkAlone, PlaysThroughTheNotePlayerAndAsksItWhatStillSounds) {
    MidiLink link;
    FakePlayer player;
    std::vector<Bytes> out;
    link.SetOutput(
        [](void* context, const uint8_t* bytes, size_t length) {
            static_cast<std::vector<Bytes>*>(context)->emplace_back(bytes, bytes + length);
        },
        &out);
    const MidiMessage on{MidiKind::NoteOn, 0, 62, 90};
    link.Apply(player, on);
    link.Apply(player, MidiMessage{MidiKind::NoteOff, 0, 62, 0});
    link.Apply(player, MidiMessage{MidiKind::Controller, 0, AllSoundOffController, 0});
    link.Apply(player, MidiMessage{MidiKind::ProgramChange, 0, 0, 0});
    link.Apply(player, MidiMessage{MidiKind::PitchBend, 0, 0x7F, 0x7F});
    EXPECT_EQ(player.bends, (std::vector<int32_t>{16383}));
    EXPECT_EQ(player.pressed, (std::vector<int32_t>{62}));
    EXPECT_EQ(player.released, (std::vector<int32_t>{1}));
    EXPECT_EQ(player.soundOffs, 1);
    EXPECT_EQ(player.chosen.size(), 1u);

    // Handles 5, 2 and 7 start in that order; all three end at once.
    for (const int32_t handle : {5, 2, 7}) {
        player.sounding[handle] = true;
        link.NoteStarted(player, handle, 60 + handle, 100, 0, 0);
    }
    out.clear();
    link.Poll(player, 0, 0);
    EXPECT_TRUE(out.empty()) << "all three still sound";
    player.sounding[5] = player.sounding[2] = player.sounding[7] = false;
    link.Poll(player, 0, 0);
    EXPECT_EQ(out, (std::vector<Bytes>{{0x80, 65, 0}, {0x80, 62, 0}, {0x80, 67, 0}}));
    out.clear();
    link.Poll(player, 0, 0);
    EXPECT_TRUE(out.empty()) << "each end goes out once";
}

// A note-on sounds at its velocity's loudness and goes out with the velocity itself; its
// note-off releases it, and the note's end goes out.
TEST_F(MidiLinkTest, NotesSoundAtTheirVelocityAndGoOut) {
    for (int velocity : {1, 9, 10, 32, 64, 100, 127}) {
        SetUp();
        SCOPED_TRACE("velocity " + std::to_string(velocity));
        On(60, static_cast<uint8_t>(velocity));
        EXPECT_TRUE(Held(60));
        const int code = VelocityLoudness(velocity) - (60 - 36) / 2;
        const int32_t h = expected->NoteOn(0, static_cast<int8_t>(std::max(code, 0)), 60, HeldNoteMs, 440.0f);
        ExpectSameSound(3, "held");
        Off(60);
        expected->NoteOff(h >> 16);
        Poll();
        ExpectSameSound(20, "released");
        EXPECT_FALSE(Held(60));
        const std::vector<Bytes> want{{0xC0, 0}, {0x90, 60, static_cast<uint8_t>(velocity)}, {0x80, 60, 0}};
        EXPECT_EQ(sent, want);
    }
}

TEST_F(MidiLinkTest, SustainPedalHoldsReleasedNotesUntilItLifts) {
    On(60, 100);
    Controller(SustainController, 127);
    Off(60);
    On(64, 100);
    Off(64);
    EXPECT_TRUE(Held(60));
    EXPECT_TRUE(Held(64));
    On(60, 90);  // struck again under the pedal: a new press, then held by the key
    Controller(SustainController, 63);
    EXPECT_TRUE(Held(60)) << "its key is still down";
    EXPECT_FALSE(Held(64));
    Off(60);
    EXPECT_EQ(app->HeldNoteCount(), 0);
    // Without the pedal a note-off releases at once; a note-off of a note not held is nothing.
    On(62, 100);
    Off(62);
    Off(61);
    EXPECT_EQ(app->HeldNoteCount(), 0);
}

TEST_F(MidiLinkTest, AllNotesOffAndAllSoundOffReleaseEverything) {
    for (uint8_t controller : {AllNotesOffController, AllSoundOffController}) {
        SetUp();
        SCOPED_TRACE("controller " + std::to_string(controller));
        Controller(SustainController, 127);
        On(60, 100);
        On(64, 100);
        Off(64);                     // sustained
        app->PressNote(67, 120);     // a key of the computer keyboard
        app->OnStylusDown(20, 179);  // and a tap's note
        Controller(controller, 0);
        EXPECT_EQ(app->HeldNoteCount(), 0);
        for (const Voice& v : app->synth.voices)
            EXPECT_FALSE(v.IsActive() && v.GetSampleCount() < v.GetDurationSamples());
        Poll();
        // The tap plays C4 again: the key's end goes out once, after both of its notes.
        std::vector<uint8_t> offs;
        for (const Bytes& b : sent)
            if (b[0] == 0x80) offs.push_back(b[1]);
        std::sort(offs.begin(), offs.end());
        EXPECT_EQ(offs, (std::vector<uint8_t>{60, 64, 67})) << "every key's end goes out";
        // The pedal is still down: notes released from now on stay.
        On(62, 100);
        Off(62);
        EXPECT_TRUE(Held(62));
    }
}

// A program change picks the nearest of the ten instruments, through the Instruments
// menu's command; the new instrument goes out once.
TEST_F(MidiLinkTest, ProgramChangeChoosesTheNearestInstrumentByItsCommand) {
    Poll();  // the instrument in force goes out first
    std::vector<uint16_t> chosen;
    app->SetInstrumentSelect(
        [](void* context, uint16_t command) {
            static_cast<std::vector<uint16_t>*>(context)->push_back(command);
        },
        &chosen);
    const int cases[][2] = {{0, 0}, {41, 40}, {16, 19}, {100, 118}, {127, 118}, {77, 78}};
    for (const auto& c : cases) {
        Message(MidiKind::ProgramChange, static_cast<uint8_t>(c[0]));
        ASSERT_FALSE(chosen.empty());
        int program = -1;
        for (int row = 0; row < InstrumentCommandCount; ++row)
            if (InstrumentCommands[row].command == chosen.back()) program = InstrumentCommands[row].program;
        EXPECT_EQ(program, c[1]) << "program " << c[0];
    }
    // Without the menu, the application's own command handler chooses it.
    app->SetInstrumentSelect(nullptr, nullptr);
    Message(MidiKind::ProgramChange, 42);
    EXPECT_EQ(app->keyboard.GetProgram(), 40);
    Poll();
    Poll();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), (Bytes{0xC0, 40}));
    int changes = 0;
    for (const Bytes& b : sent) changes += b[0] == 0xC0;
    EXPECT_EQ(changes, 2) << "the piano at the start, then the violin, once";
}

// Notes without a key sound; in chord mode the chord sounds up to MIDI's last note.
TEST_F(MidiLinkTest, NotesWithoutAKeySoundAndChordsStopAtMidisLastNote) {
    On(20, 127);
    On(100, 127);
    EXPECT_EQ(app->HeldNoteCount(), 2);
    expected->NoteOn(0, static_cast<int8_t>(120 - (20 - 36) / 2 > 127 ? 127 : 120 - (20 - 36) / 2), 20,
                     HeldNoteMs, 440.0f);
    expected->NoteOn(0, static_cast<int8_t>(120 - (100 - 36) / 2), 100, HeldNoteMs, 440.0f);
    ExpectSameSound(3, "outside");
    SetUp();
    panel.chord = 0;
    app->OnChordPanelSelection(res::ChordListId);  // Major, chord mode
    On(122, 127);                                  // 122, 126, 129: the last is beyond MIDI
    EXPECT_EQ(panel.keyText, "D");
    int32_t count = 0;
    for (const Voice& v : app->synth.voices) count += v.IsActive();
    EXPECT_EQ(count, 2);
    EXPECT_EQ(sent.size(), 3u) << "the program, and two notes";
}

// Held notes in single-note mode name their chord in the panel, as the lists and key text
// show a tapped chord; none that fits reads "?", one note "---".
TEST_F(MidiLinkTest, HeldNotesNameTheirChordInThePanel) {
    const struct {
        std::vector<uint8_t> on, off;
        int chord, inversion;
        const char* key;
    } steps[] = {
        {{60}, {}, -1, -1, "---"},
        {{64, 67}, {}, 0, 0, "C"},
        {{}, {60}, -1, -1, "?"},  // E G
        {{72}, {}, 0, 1, "C"},    // E G C
        {{69}, {}, 8, 2, "A"},    // E G A C: the minor 7th in second inversion
        {{}, {64, 67, 69}, -1, -1, "---"},
        {{60}, {}, -1, -1, "?"},    // C twice, an octave apart
        {{66}, {72}, -1, -1, "?"},  // C F#
        {{70, 63}, {}, 4, 0, "C"},  // C D# F# A#: half diminished
        {{}, {60, 63, 66, 70}, -1, -1, "---"},
        {{48, 52, 58, 62}, {}, 20, 0, "C"},  // C E A# D: the 9th without its fifth
        {{60}, {48}, 20, 1, "C"},            // E A# C D, over the third
        {{46}, {}, 20, -1, "C/A#"},          // and over its seventh
        {{}, {46, 52, 58, 60, 62}, -1, -1, "---"},
        {{46, 48, 52, 55}, {}, 7, -1, "C/A#"},  // C7 over B flat
    };
    for (const auto& s : steps) {
        for (uint8_t n : s.on) On(n, 100);
        for (uint8_t n : s.off) Off(n);
        EXPECT_EQ(panel.chord, s.chord) << panel.keyText;
        EXPECT_EQ(panel.inversion, s.inversion) << panel.keyText;
        EXPECT_EQ(panel.keyText, s.key);
    }
}

// The output's channel carries everything; every controller and pitch bend received goes
// on to it, and the bend bends the organ's notes; resetting the controllers lifts the pedal
// and centres the bend.
TEST_F(MidiLinkTest, ControllersAndPitchBendGoOutOnTheOrgansChannel) {
    app->midi.SetOutChannel(4);
    On(60, 100);
    const int32_t step = app->synth.voices[0].GetPhaseStep();
    Controller(SustainController, 127);
    Controller(1, 50);                         // the modulation wheel: nothing but passed on
    Message(MidiKind::PitchBend, 0x00, 0x60);  // a semitone up
    EXPECT_EQ(app->synth.PitchBend(), 0x60 << 7);
    EXPECT_NEAR(app->synth.voices[0].GetPhaseStep(), step * std::pow(2.0, 1.0 / 12), 1.0);
    Off(60);
    EXPECT_TRUE(Held(60)) << "under the pedal";
    Controller(ResetControllersController, 0);
    EXPECT_FALSE(Held(60)) << "the pedal lifted";
    EXPECT_EQ(app->synth.voices[0].GetPhaseStep(), step) << "the bend centred";
    Poll();
    const std::vector<Bytes> want{{0xC4, 0},       {0x94, 60, 100}, {0xB4, 64, 127}, {0xB4, 1, 50},
                                  {0xE4, 0, 0x60}, {0xB4, 121, 0},  {0x84, 60, 0}};
    EXPECT_EQ(sent, want);
}

// Two overlapping chords that share a key: the key goes out with each chord's note on, and
// its note off only when the second chord lets it go.
TEST_F(MidiLinkTest, ASharedKeyEndsOnlyWithItsLastHolder) {
    panel.chord = 0;
    app->OnChordPanelSelection(res::ChordListId);  // Major, chord mode
    On(60, 100);                                   // C E G
    On(64, 90);                                    // E G# B
    Off(60);
    Poll();
    const auto offsOf = [&](uint8_t note) {
        int n = 0;
        for (const Bytes& b : sent) n += b[0] == 0x80 && b[1] == note;
        return n;
    };
    EXPECT_EQ(offsOf(60), 1);
    EXPECT_EQ(offsOf(67), 1);
    EXPECT_EQ(offsOf(64), 0) << "the second chord still holds E";
    Off(64);
    Poll();
    EXPECT_EQ(offsOf(64), 1);
    const std::vector<Bytes> want{{0xC0, 0},      {0x90, 60, 100}, {0x90, 64, 100}, {0x90, 67, 100},
                                  {0x90, 64, 90}, {0x90, 68, 90},  {0x90, 71, 90},  {0x80, 60, 0},
                                  {0x80, 67, 0},  {0x80, 64, 0},   {0x80, 68, 0},   {0x80, 71, 0}};
    EXPECT_EQ(sent, want);
    // At the close a key still sounded by two notes ends once.
    On(60, 100);
    On(64, 90);
    sent.clear();
    app->midi.EndAll(0);
    EXPECT_EQ(offsOf(64), 1);
    EXPECT_EQ(sent.size(), 5u);
}

}  // namespace
