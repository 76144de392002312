// MIDI input end to end: the script's MIDI commands played by the real program, headless;
// what it sounds, what it shows, what the MIDI recording holds, and what bad input does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/HeldNotes.h"
#include "tests/e2e/Harness.h"
#include "tests/midi/SmfReader.h"

namespace {

using namespace harness;

constexpr Area ChordList{0, 40, 132, ControlTop};
constexpr Area InversionList{132, 40, 182, ControlTop};
constexpr Area KeyText{182, 40, ScreenWidth, ControlTop};
constexpr Area Caption{0, ControlTop + 5, 120, ControlTop + 22};
// The range markers' arrow heads, in drawing-control pixels: notes above the keys, below.
constexpr Area Marker{211, 200, 220, 209};
constexpr Area MarkerBelow{21, 200, 30, 209};

bool SameArea(const Picture& a, const Picture& b, const Area& area) {
    if (a.Empty() || b.Empty() || a.width != b.width || a.height != b.height) return false;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            if (a.At(x, y) != b.At(x, y)) return false;
    return true;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    const std::string s = ReadFile(path);
    return {s.begin(), s.end()};
}

// The blocks of one held note started before block 0 and let go before block release.
std::vector<int16_t> HeldBlocks(int code, int note, int release) {
    std::vector<Note> notes{{0, code, note}};
    notes[0].durationMs = HeldNoteMs;
    return NoteBlocks(notes, release);
}

// A note-on sounds the note with the loudness its velocity maps to, until its note-off;
// the note's key is drawn held meanwhile.
TEST(MidiSound, NoteOnSoundsAtItsVelocityUntilTheNoteOff) {
    const struct {
        int velocity;
        int loudness;  // the curve's value: 120 + 32 log2(velocity / 127)
    } cases[] = {{127, 120}, {100, 109}, {64, 88}, {20, 35}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "velocity " << c.velocity);
        Sandbox box;
        const Outcome run = box.Script("noteon 60 " + std::to_string(c.velocity) +
                                       "\nwait 1000\nnoteoff 60\nwait 3000\n");
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        // Note 60 is twelve semitones above the lowest key: six steps softer.
        EXPECT_TRUE(HoldsSounds(ReadWav(box.Path("rec.wav")), {HeldBlocks(c.loudness - 12, 60, 10)}));
    }
}

// Single-note mode names the chord of the held notes; chord mode plays and names the
// chosen chord on the note's root, as a tap does.
TEST(MidiPicture, HeldNotesShowAndNameTheirChord) {
    const struct {
        std::string commands;
        const char* chord;  // nullptr: the lists show nothing
        const char* inversion;
        const char* key;
        std::vector<int> held;  // white keys of row 1 drawn held (0: C4)
    } states[] = {
        {"noteon 60 100\n", nullptr, nullptr, "---", {0}},
        {"noteon 64 100\nnoteon 67 100\n", "Major", "Root", "C", {0, 2, 4}},
        {"noteoff 60\n", nullptr, nullptr, "?", {2, 4}},     // E and G: none of the chords
        {"noteon 72 90\n", "Major", "1st", "C", {2, 4, 7}},  // C major over E
        {"noteon 61 90\n", nullptr, nullptr, "?", {2, 4, 7}},
        // E G A C: a 6th in first inversion is a minor 7th in second, and named so.
        {"noteoff 61\nnoteon 69 80\n", "Minor 7th", "2nd", "A", {2, 4, 5, 7}},
        {"noteoff 64\nnoteoff 67\nnoteoff 69\nnoteoff 72\n", nullptr, nullptr, "---", {}},
        {"noteon 48 100\nnoteon 60 100\n", nullptr, nullptr, "?", {0}},  // octaves
    };
    Sandbox box;
    std::string script;
    for (size_t i = 0; i < std::size(states); ++i)
        script += states[i].commands + "screenshot " + box.Path("s" + std::to_string(i) + ".png") +
                  "\nscreenshot " + box.Path("c" + std::to_string(i) + ".png") + " control\n";
    const Outcome run = box.Script("screenshot " + box.Path("start.png") + "\n" + script);
    ASSERT_EQ(run.status, 0) << run.err;
    const Picture start = ReadPng(box.Path("start.png"));
    for (size_t i = 0; i < std::size(states); ++i) {
        const auto& s = states[i];
        SCOPED_TRACE(::testing::Message() << "state " << i << " after: " << s.commands);
        const Picture shot = ReadPng(box.Path("s" + std::to_string(i) + ".png"));
        const Picture control = ReadPng(box.Path("c" + std::to_string(i) + ".png"));
        if (s.chord) {
            EXPECT_TRUE(ShowsText(shot, ChordList, s.chord)) << "chord list should show " << s.chord;
            EXPECT_TRUE(ShowsText(shot, InversionList, s.inversion))
                << "inversion list should show " << s.inversion;
        } else {
            EXPECT_TRUE(SameArea(shot, start, ChordList)) << "chord list should be empty";
            EXPECT_TRUE(SameArea(shot, start, InversionList)) << "inversion list should be empty";
        }
        EXPECT_TRUE(ShowsText(shot, KeyText, s.key)) << "key text should read " << s.key;
        for (int column = 0; column < 14; ++column) {
            const bool held = std::find(s.held.begin(), s.held.end(), column) != s.held.end();
            EXPECT_TRUE(WhiteKeyIs(control, column, held ? KeyPressed : KeyAtRest)) << "column " << column;
        }
    }
}

// Chord mode: a note-on plays the chosen chord on its root, marks and names it as a tap
// in the key's middle does; its note-off lets the chord go and the marks stay.
TEST(MidiPicture, ChordModePlaysAndNamesTheChosenChord) {
    Sandbox box;
    const Outcome run = box.Script("tap 190 10\nselect chord 1\nnoteon 62 127\nscreenshot " +
                                   box.Path("on.png") + "\nscreenshot " + box.Path("on-control.png") +
                                   " control\nnoteoff 62\nwait 3000\n");
    ASSERT_EQ(run.status, 0) << run.err;
    const Picture shot = ReadPng(box.Path("on.png"));
    EXPECT_TRUE(ShowsText(shot, ChordList, "Minor"));
    EXPECT_TRUE(ShowsText(shot, InversionList, "Root"));
    EXPECT_TRUE(ShowsText(shot, KeyText, "D"));
    const Picture control = ReadPng(box.Path("on-control.png"));
    for (int column : {1, 3, 5})
        EXPECT_TRUE(WhiteKeyIs(control, column, KeyMarked)) << "D F A marked: " << column;
    // D minor: D4 F4 A4, each ten codes below the single note's loudness.
    std::vector<Note> notes{{0, 120 - 13 - 10, 62}, {0, 120 - 14 - 10, 65}, {0, 120 - 16 - 10, 69}};
    for (Note& n : notes) n.durationMs = HeldNoteMs;
    // The tap that changed the mode plays nothing; the chord starts on the note-on's block
    // and is let go two blocks later, after the frames of the two screenshots.
    std::vector<int> starts;
    EXPECT_TRUE(HoldsSounds(ReadWav(box.Path("rec.wav")), {NoteBlocks(notes, 2)}, &starts))
        << Describe(notes);
}

// The sustain pedal holds released notes until it lifts; all-notes-off and all-sound-off
// release everything; a program change picks the nearest instrument, caption and all.
TEST(MidiPicture, PedalAllNotesOffAndProgramChange) {
    const struct {
        std::string commands;
        std::vector<int> held;
        const char* caption;
    } states[] = {
        {"noteon 60 100\ncontroller 64 127\nnoteoff 60\nnoteon 62 100\n", {0, 1}, "Piano"},
        {"noteoff 62\n", {0, 1}, "Piano"},
        {"controller 64 0\n", {}, "Piano"},
        {"noteon 64 100\nnoteon 65 100\ncontroller 123 0\n", {}, "Piano"},
        {"noteon 64 100\ncontroller 64 100\nnoteoff 64\ncontroller 120 0\ncontroller 64 0\n", {}, "Piano"},
        {"program 41\n", {}, "Violin"},  // 40 is the nearest
        {"program 80\nnoteon 67 90\n", {4}, "Whistle"},
        {"program 100\n", {4}, "Drum"},         // 118 is nearer than 78
        {"program 16\n", {4}, "Church Organ"},  // 19 beats 10
    };
    Sandbox box;
    std::string script;
    for (size_t i = 0; i < std::size(states); ++i)
        script += states[i].commands + "screenshot " + box.Path("s" + std::to_string(i) + ".png") +
                  "\nscreenshot " + box.Path("c" + std::to_string(i) + ".png") + " control\n";
    const Outcome run = box.Script(script);
    ASSERT_EQ(run.status, 0) << run.err;
    for (size_t i = 0; i < std::size(states); ++i) {
        const auto& s = states[i];
        SCOPED_TRACE(::testing::Message() << "state " << i << " after: " << s.commands);
        const Picture shot = ReadPng(box.Path("s" + std::to_string(i) + ".png"));
        const Picture control = ReadPng(box.Path("c" + std::to_string(i) + ".png"));
        EXPECT_TRUE(ShowsText(shot, Caption, s.caption)) << "caption should read " << s.caption;
        for (int column = 0; column < 14; ++column) {
            const bool held = std::find(s.held.begin(), s.held.end(), column) != s.held.end();
            EXPECT_TRUE(WhiteKeyIs(control, column, held ? KeyPressed : KeyAtRest)) << "column " << column;
        }
    }
}

// A note without a key sounds, and the range marker at its end of the keys shows while it
// is held: pointing right at the right end for a note above, left at the left end below.
TEST(MidiPicture, NotesOutsideTheKeysSoundAndShowTheMarker) {
    Sandbox box;
    const Outcome run = box.Script(
        "screenshot " + box.Path("start.png") + " control\nnoteon 90 127\nscreenshot " + box.Path("on.png") +
        " control\nnoteon 20 127\nscreenshot " + box.Path("both.png") + " control\nnoteoff 90\nscreenshot " +
        box.Path("one.png") + " control\nnoteoff 20\nscreenshot " + box.Path("off.png") +
        " control\nwait 2000\n");
    ASSERT_EQ(run.status, 0) << run.err;
    const Picture start = ReadPng(box.Path("start.png"));
    const Picture on = ReadPng(box.Path("on.png"));
    EXPECT_FALSE(SameArea(on, start, Marker)) << "the marker above shows";
    EXPECT_TRUE(SameArea(on, start, MarkerBelow)) << "and not the one below";
    const Picture both = ReadPng(box.Path("both.png"));
    EXPECT_FALSE(SameArea(both, start, Marker)) << "a note above and one below: both show";
    EXPECT_FALSE(SameArea(both, start, MarkerBelow)) << "a note above and one below: both show";
    // The left marker is the right one's mirror image.
    for (int y = Marker.top; y < Marker.bottom; ++y)
        for (int x = Marker.left; x < Marker.right; ++x)
            EXPECT_EQ(both.At(x, y), both.At(ControlWidth - x, y)) << x << ", " << y;
    const Picture one = ReadPng(box.Path("one.png"));
    EXPECT_TRUE(SameArea(one, start, Marker)) << "the note above let go";
    EXPECT_FALSE(SameArea(one, start, MarkerBelow)) << "the note below still held";
    EXPECT_TRUE(SameArea(ReadPng(box.Path("off.png")), start, {0, 0, ControlWidth, ControlHeight}))
        << "all let go: the picture as at the start";
    // Note 90 is 27 semitones above the top key: its loudness code is 120 - 27 = 93. Its
    // first block is the first sound of the recording.
    std::vector<Note> high{{0, 120 - 27, 90}};
    high[0].durationMs = HeldNoteMs;
    const std::vector<int16_t> wav = ReadWav(box.Path("rec.wav"));
    const std::vector<int16_t> first = NoteBlocks(high);
    size_t at = 0;
    while (at < wav.size() && wav[at] == 0) ++at;
    at = at / Block * Block;
    ASSERT_GE(wav.size(), at + Block) << "note 90 sounds";
    ASSERT_GE(first.size(), static_cast<size_t>(Block));
    EXPECT_TRUE(
        std::equal(first.begin(), first.begin() + Block, wav.begin() + static_cast<std::ptrdiff_t>(at)))
        << "note 90 sounds at its loudness";
}

// The MIDI recording: format 0, one track, a millisecond a tick, the instrument first, every
// note with its velocity and its end, and notes still sounding at the close ended then.
TEST(MidiRecording, HoldsWhatWasPlayedAndEndsNotesAtTheClose) {
    Sandbox box;
    const Outcome run = box.Script(
        "noteon 60 100\nwait 500\nnoteoff 60\nwait 200\nprogram 19\ntap 18 179\nwait 300\n"
        "noteon 64 30\nwait 400\n",
        {"--record-midi", box.Path("out.mid")});
    ASSERT_EQ(run.status, 0) << run.err;
    SmfFile f;
    ASSERT_EQ(ReadSmf(ReadBytes(box.Path("out.mid")), f), "");
    EXPECT_EQ(f.format, 0);
    EXPECT_EQ(f.tracks, 1);
    EXPECT_EQ(f.division, 1000);
    std::vector<std::vector<uint8_t>> channel;
    std::vector<uint32_t> ticks;
    for (const SmfEvent& e : f.events)
        if (e.bytes[0] < 0xF0) {
            channel.push_back(e.bytes);
            ticks.push_back(e.tick);
        }
    const std::vector<std::vector<uint8_t>> want{
        {0xC0, 0},       {0x90, 60, 100}, {0x80, 60, 0}, {0xC0, 19},
        {0x90, 60, 120}, {0x90, 64, 30},  {0x80, 60, 0}, {0x80, 64, 0},
    };
    ASSERT_EQ(channel, want);
    EXPECT_EQ(ticks[2] - ticks[1], 500u) << "real timing: a tick a millisecond";
    // The tap's two steps land on block boundaries of their own, 100 ms apart.
    EXPECT_GE(ticks[5] - ticks[4], 200u);
    EXPECT_LE(ticks[5] - ticks[4], 300u);
    EXPECT_EQ(ticks[7], ticks[6]) << "the notes sounding at the close end at the close";
    EXPECT_EQ(f.events.back().bytes, (std::vector<uint8_t>{0xFF, 0x2F, 0}));
    // A tool of its own reads it too, when it is there.
    if (std::system("command -v midicsv >/dev/null 2>&1") == 0) {
        const std::string csv = box.Path("out.csv");
        EXPECT_EQ(
            std::system(("midicsv " + box.Path("out.mid") + " " + csv + " 2>" + box.Path("csv.err")).c_str()),
            0)
            << ReadFile(box.Path("csv.err"));
        EXPECT_NE(ReadFile(csv).find("Note_on_c, 0, 64, 30"), std::string::npos) << ReadFile(csv);
    }
}

// Each MIDI line is delivered at a look of its own, as every command is: two lines in a row
// sound a block (100 ms) apart, while the messages of one midi line sound together.
TEST(MidiRecording, EachMidiLineTakesABlockAndOneLineSoundsTogether) {
    Sandbox box;
    const Outcome run = box.Script("noteon 60 100\nnoteon 64 100\nmidi 90 43 64 90 48 64\nwait 500\n",
                                   {"--record-midi", box.Path("lines.mid")});
    ASSERT_EQ(run.status, 0) << run.err;
    SmfFile f;
    ASSERT_EQ(ReadSmf(ReadBytes(box.Path("lines.mid")), f), "");
    std::vector<uint32_t> ons;
    for (const SmfEvent& e : f.events)
        if (e.bytes[0] == 0x90) ons.push_back(e.tick);
    ASSERT_EQ(ons.size(), 4u);
    EXPECT_EQ(ons[1] - ons[0], 100u);
    EXPECT_EQ(ons[2] - ons[1], 100u);
    EXPECT_EQ(ons[3], ons[2]);
}

// No MIDI command, no MIDI recording: the file is made (empty of notes) and nothing else
// changes; a recording that cannot be written fails the run, said once.
TEST(MidiRecording, AnEmptyRunAndAFullDisk) {
    Sandbox box;
    Outcome run = box.Script("wait 100\n", {"--record-midi", box.Path("none.mid")});
    ASSERT_EQ(run.status, 0) << run.err;
    SmfFile f;
    ASSERT_EQ(ReadSmf(ReadBytes(box.Path("none.mid")), f), "");
    for (const SmfEvent& e : f.events) EXPECT_NE(e.bytes[0] & 0xF0, 0x90) << "no notes";

    run = box.Script("noteon 60 100\nwait 100\n", {"--record-midi", box.Path("full.mid")},
                     {"TONLARK_TEST_RECORD_SPACE=20"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("cannot write the MIDI recording '" + box.Path("full.mid") +
                           "': No space left on device"),
              std::string::npos)
        << run.err;

    run = box.Script("wait 100\n", {"--record-midi", box.dir});
    EXPECT_EQ(run.status, UsageExit);
    EXPECT_NE(run.err.find("MIDI recording"), std::string::npos) << run.err;
}

// Running status, system exclusive (ended, and cut short by the next status), real-time
// bytes inside a message and stray data bytes are all taken as a port gives them; a flood is dropped with a count in the log and the
// organ plays on.
TEST(MidiHostileInput, OddStreamsAndAFloodNeitherCrashNorHang) {
    Sandbox box;
    const Outcome run = box.Script(
        "midi 40 7F\n"                    // data without a status: nothing
        "midi 90 3C 64 40 64\n"           // running status: two notes
        "midi F0 01 02 03\nmidi 7F F7\n"  // system exclusive over two pieces
        "midi F0 05 06\n"                 // one that never ends: the next status ends it
        "midi 90 F8 43 FE 64\n"           // real time inside a message
        "screenshot " +
            box.Path("chord.png") +
            "\n"
            "controller 123 0\n"
            "midi-flood 200000\nwait 300\nmidi-flood 1000\n"
            "noteon 62 100\nscreenshot " +
            box.Path("after.png") + " control\n",
        {"--record-midi", box.Path("out.mid")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const Picture chord = ReadPng(box.Path("chord.png"));
    EXPECT_TRUE(ShowsText(chord, ChordList, "Major"));
    EXPECT_TRUE(ShowsText(chord, KeyText, "C"));
    EXPECT_TRUE(WhiteKeyIs(ReadPng(box.Path("after.png")), 1, KeyPressed)) << "the organ plays on";
    const std::string log = ReadFile(box.Path("log.txt"));
    EXPECT_NE(log.find("MIDI input: "), std::string::npos) << log;
    EXPECT_NE(log.find("messages dropped so far"), std::string::npos) << log;
    SmfFile f;
    EXPECT_EQ(ReadSmf(ReadBytes(box.Path("out.mid")), f), "");
}

// A box's own loop leaves MIDI waiting: the script's time still moves on, and the notes
// play once the box is closed.
TEST(MidiHostileInput, MidiWhileABoxIsOpenWaitsForIt) {
    Sandbox box;
    const Outcome run = box.Script("noteon 60 100\nkey ctrl+a\nnoteon 62 100\nwait 1000\nok\nscreenshot " +
                                   box.Path("after.png") + " control\n");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(run.timedOut);
    const Picture after = ReadPng(box.Path("after.png"));
    EXPECT_TRUE(WhiteKeyIs(after, 0, KeyPressed));
    EXPECT_TRUE(WhiteKeyIs(after, 1, KeyPressed)) << "the note that came during the box";
}

TEST(MidiScript, BadCommandsAreRefusedWithTheirLine) {
    const struct {
        const char* line;
        const char* problem;
    } cases[] = {
        {"noteon 128 1", "'128' is out of range (0 to 127)"},
        {"noteon 60", "'noteon' needs NOTE VELOCITY"},
        {"noteoff 60 1 2", "extra word '1' after 'noteoff'"},
        {"controller 64 x", "'x' is not a number"},
        {"program -1", "'-1' is out of range (0 to 127)"},
        {"midi", "'midi' needs BYTE..."},
        {"midi 1FF", "'1FF' is not a byte in hexadecimal (00 to FF)"},
        {"midi-flood 0", "'0' is out of range (1 to 1000000)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Sandbox box;
        const Outcome run = box.Script(std::string("wait 1\n") + c.line + "\n");
        EXPECT_EQ(run.status, UsageExit);
        EXPECT_NE(run.err.find(std::string("line 2: ") + c.problem), std::string::npos) << run.err;
    }
}

}  // namespace

// The softest level takes in the velocities the manual names: up to 9 on C2, 12 on middle C
// and 15 on the top key sound as velocity 1 does; one more is louder.
TEST(MidiVelocity, TheSoftestLevelTakesInMoreVelocitiesOnHigherNotes) {
    const struct {
        int note, last;  // the last velocity that sounds as velocity 1
    } cases[] = {{36, 9}, {60, 12}, {83, 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE("note " + std::to_string(c.note));
        auto played = [&](int velocity) {
            Sandbox box(std::to_string(velocity));
            const std::string n = std::to_string(c.note);
            EXPECT_EQ(box.Script("noteon " + n + " " + std::to_string(velocity) + "\nwait 400\nnoteoff " + n +
                                 "\nwait 100\n")
                          .status,
                      0);
            return ReadWav(box.Path("rec.wav"));
        };
        const std::vector<int16_t> softest = played(1);
        EXPECT_TRUE(played(c.last) == softest);
        EXPECT_FALSE(played(c.last + 1) == softest);
    }
}
