// What the organ plays: the recording of a scripted run against the synthesiser's own
// blocks for the notes the taps must start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keyboard/KeyTables.h"
#include "tests/e2e/Harness.h"

using namespace tonlark;

namespace {

using namespace harness;

std::string TapLine(int x, int y) { return "tap " + std::to_string(x) + " " + std::to_string(y) + "\n"; }

// Program time that lets a sound of these blocks end, with a second to spare.
std::string WaitFor(const std::vector<int16_t>& blocks) {
    return "wait " + std::to_string(blocks.size() / Block * 100 + 1000) + "\n";
}

// Single-note mode: the key under the tap gives the note, the distance from the middle of
// its zone the velocity, and the code is velocity - (note - 36) / 2.
TEST(TapSound, NoteAndLoudnessFollowWhereTheTapLands) {
    const struct {
        int x, y;
        int note;  // NoNote: the tap plays nothing
        int velocity;
        const char* where;
    } cases[] = {
        {120, 87, 48, 120, "row 0 white C on the zone's centre line"},
        {28, 50, 37, 115, "row 0 C# band, 3 px above its centre"},
        {50, 72, 40, 90, "row 0 E at the top edge of the white zone"},
        {100, 80, 45, 106, "row 0 A at y 80"},
        {60, 103, 41, 88, "row 0 F on the row's bottom line (beyond the zone's edge)"},
        {18, 179, 60, 120, "row 1 first key"},
        {215, 185, 83, 108, "row 1 last key"},
        {150, 140, 75, 112, "row 1 D# band"},
        {50, 60, NoNote, 0, "band between E and F, no black key"},
        {100, 110, NoNote, 0, "gap between the rows"},
        {15, 50, NoNote, 0, "band left of the first black key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "tap " << c.x << " " << c.y << ": " << c.where);
        Sandbox box;
        const Outcome run = box.Script(TapLine(c.x, c.y) + "wait 4500\n");
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const std::vector<int16_t> wav = ReadWav(box.Path("rec.wav"));
        if (c.note == NoNote) {
            EXPECT_TRUE(HoldsSounds(wav, {}));
            continue;
        }
        const std::vector<Note> notes{{0, c.velocity - (c.note - 36) / 2, c.note}};
        EXPECT_TRUE(HoldsSounds(wav, {NoteBlocks(notes)})) << Describe(notes);
    }
}

// A tap on a running organ is heard after the buffer playing at the tap and the one queued
// behind it, never sooner and not much later.
TEST(TapSound, FirstBlockFollowsTheBuffersAlreadyQueued) {
    Sandbox box;
    const Outcome run = box.Script("wait 250\ntap 20 179\nwait 4500\n");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<int16_t> note = NoteBlocks({{0, 108, 60}});
    EXPECT_EQ(note.size(), 32u * Block) << "a piano C4 sounds for 32 blocks";
    std::vector<int> starts;
    ASSERT_TRUE(HoldsSounds(ReadWav(box.Path("rec.wav")), {note}, &starts));
    EXPECT_GE(starts[0], 2);
    EXPECT_LE(starts[0], 5);
}

// The script's time: each command lands on the first block boundary at or after the sum of
// the waits before it, so the rounding to blocks never adds up, and commands with no time
// between them land in the same block. Five single notes, each tap at its own key.
TEST(ScriptTime, TapsLandOnTheFirstBlockAtOrAfterTheirTime) {
    const int keys[] = {20, 35, 50, 65, 80};  // C4 D4 E4 F4 G4 on row 1
    const struct {
        std::vector<int> waits;   // before taps 2 to 5, in ms
        std::vector<int> blocks;  // the block of each tap, from the first
    } cases[] = {
        {{150, 150, 150, 150}, {0, 2, 3, 5, 6}},  // 0 150 300 450 600
        {{0, 100, 30, 70}, {0, 0, 1, 2, 2}},      // 0 0 100 130 200
        {{99, 1, 1000, 1}, {0, 1, 1, 11, 12}},    // 0 99 100 1100 1101
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "waits " << ::testing::PrintToString(c.waits));
        OrganModel model;
        std::string script;
        std::vector<Cue> cues;
        for (size_t i = 0; i < 5; ++i) {
            if (i > 0) script += "wait " + std::to_string(c.waits[i - 1]) + "\n";
            script += TapLine(keys[i], 179);
            cues.push_back({c.blocks[i], model.PenDown(keys[i], 179)});
            model.PenUp(keys[i], 179);
        }
        Sandbox box;
        const Outcome run = box.Script(script + "wait 4500\n");
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(HoldsSounds(ReadWav(box.Path("rec.wav")), {CueBlocks(cues)}));
    }
}

// A long run keeps to the script's clock: 400 taps 150 ms apart take 60 s of program time
// (the recording ends when the last wait does).
TEST(ScriptTime, FourHundredTapsTakeTheirSumOfWaits) {
    std::string script;
    for (int i = 0; i < 400; ++i) script += "tap 18 179\nwait 150\n";
    Sandbox box;
    const Outcome run = box.Script(script);
    ASSERT_EQ(run.status, 0) << run.err;
    const double seconds = static_cast<double>(ReadWav(box.Path("rec.wav")).size()) / 22050;
    EXPECT_GE(seconds, 60.0);
    EXPECT_LE(seconds, 60.3);
}

// Chord mode: every chord note starts at once, each ten steps softer than a single note.
TEST(ChordSound, ChordNotesInEachInversion) {
    const struct {
        int type, inversion, x, y;
        std::vector<Note> notes;  // in the order the handler starts them
        const char* what;
    } cases[] = {
        {0, 0, 18, 179, {{0, 98, 60}, {0, 96, 64}, {0, 95, 67}}, "Major on C4, root position"},
        {0, 1, 18, 179, {{0, 92, 72}, {0, 96, 64}, {0, 95, 67}}, "Major on C4, 1st: the root an octave up"},
        {0, 2, 18, 179, {{0, 92, 72}, {0, 90, 76}, {0, 95, 67}}, "Major on C4, 2nd: root and third up"},
        {0, 1, 190, 145, {{0, 82, 92}, {0, 86, 84}, {0, 85, 87}}, "Major on G#5, 1st: all above the keys"},
        {6, 2, 18, 87, {{0, 104, 48}, {0, 101, 55}}, "5th on C2, 2nd: two notes, both raised"},
        {20,
         0,
         28,
         53,
         {{0, 110, 37}, {0, 108, 41}, {0, 106, 44}, {0, 105, 47}, {0, 103, 51}},
         "9th on C#2: five notes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox box;
        const std::vector<int16_t> blocks = NoteBlocks(c.notes);
        const Outcome run = box.Script("select chord " + std::to_string(c.type) + "\nselect inversion " +
                                       std::to_string(c.inversion) + "\n" + TapLine(c.x, c.y) +
                                       WaitFor(blocks));
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(HoldsSounds(ReadWav(box.Path("rec.wav")), {blocks})) << Describe(c.notes);
    }
}

// Every chord type in every inversion, on roots spread over both rows and both key kinds,
// one after another in one run per nine types; the notes come from the keyboard model
// driven as the handlers drive it.
class EveryChord : public ::testing::TestWithParam<int> {};

TEST_P(EveryChord, SoundsInEveryInversion) {
    const int roots[][2] = {{18, 179}, {28, 53}, {93, 87}, {190, 145}, {215, 185}, {70, 60}, {160, 179}};
    OrganModel model;
    std::string script;
    std::vector<std::vector<int16_t>> sounds;
    std::vector<std::string> what;
    for (int type = GetParam(); type < GetParam() + 9; ++type) {
        script += "select chord " + std::to_string(type) + "\n";
        model.SelectChord(type);
        for (int inversion = 0; inversion < 3; ++inversion) {
            const auto& root = roots[(type * 3 + inversion) % 7];
            script += "select inversion " + std::to_string(inversion) + "\n" + TapLine(root[0], root[1]);
            model.SelectInversion(inversion);
            const std::vector<Note> notes = model.PenDown(root[0], root[1]);
            model.PenUp(root[0], root[1]);
            ASSERT_FALSE(notes.empty());
            sounds.push_back(NoteBlocks(notes));
            script += WaitFor(sounds.back());
            what.push_back("type " + std::to_string(type) + " inversion " + std::to_string(inversion) + ": " +
                           Describe(notes));
        }
    }
    Sandbox box;
    const Outcome run = box.Script(script);
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<int> starts;
    const auto result = HoldsSounds(ReadWav(box.Path("rec.wav")), sounds, &starts);
    EXPECT_TRUE(result) << "the failing chord: " << (starts.empty() ? what.front() : what[starts.size() - 1]);
}

INSTANTIATE_TEST_SUITE_P(ChordTypes, EveryChord, ::testing::Values(0, 9, 18),
                         [](const auto& info) { return "From" + std::to_string(info.param); });

// Each item of the Instruments menu reaches the next note with its program.
TEST(InstrumentSound, EachInstrumentPlaysTheNextNote) {
    const struct {
        const char* item;
        int program;
    } instruments[] = {
        {"Guitar", 26},    {"Music Box", 10}, {"Accordion", 21}, {"Church Organ", 19}, {"Violin", 40},
        {"Saxophone", 64}, {"Flute", 73},     {"Whistle", 78},   {"Drum", 118},        {"Piano", 0},
    };
    std::string script;
    std::vector<std::vector<int16_t>> sounds;
    for (const auto& i : instruments) {
        sounds.push_back(NoteBlocks({{i.program, 108, 60}}));
        script += std::string("menu Instruments \"") + i.item + "\"\n" + TapLine(18, 179) +
                  WaitFor(sounds.back());
    }
    Sandbox box;
    const Outcome run = box.Script(script);
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<int> starts;
    const auto result = HoldsSounds(ReadWav(box.Path("rec.wav")), sounds, &starts);
    EXPECT_TRUE(result) << "the failing instrument: "
                        << instruments[starts.empty() ? 0 : starts.size() - 1].item;
}

// The release point of a note whose blocks are unknown only in where the release falls:
// the block index at which NoteOff(-1) makes the recording match, or -1.
int ReleaseBlock(const std::vector<int16_t>& wav, const std::vector<Note>& notes, int maxBlock) {
    for (int k = 1; k <= maxBlock; ++k)
        if (HoldsSounds(wav, {NoteBlocks(notes, k)})) return k;
    return -1;
}

// The down key releases every sounding note: the recording ends in the release tail (for
// the music box a fade from its last sample) instead of the full note.
TEST(DownKeySound, ReleasesAllNotesAtTheNextFrame) {
    const struct {
        std::string setup;
        int x, y;
        std::vector<Note> notes;
        const char* what;
    } cases[] = {
        {"menu Instruments \"Music Box\"\n",
         18,
         179,
         {{10, 108, 60}},
         "music box note, stopped with a fade tail"},
        {"select chord 20\n",
         18,
         179,
         {{0, 98, 60}, {0, 96, 64}, {0, 95, 67}, {0, 93, 70}, {0, 91, 74}},
         "five-note piano chord"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox box;
        const Outcome run = box.Script(c.setup + TapLine(c.x, c.y) + "wait 300\nkey down\nwait 3000\n");
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<int16_t> wav = ReadWav(box.Path("rec.wav"));
        const int k = ReleaseBlock(wav, c.notes, 25);
        ASSERT_NE(k, -1) << "the recording is not the notes released at any block; unreleased: "
                         << HoldsSounds(wav, {NoteBlocks(c.notes)});
        // 300 ms of program time at one block per 100 ms: the key lands on the boundary
        // before the fourth block.
        EXPECT_EQ(k, 3);
        EXPECT_LT(NoteBlocks(c.notes, k).size(), NoteBlocks(c.notes).size());
    }
}

// While another window is in front no frame sends sound: the device holds the last sample
// played, and the note goes on where it stopped once the organ is back in front. The paused
// time is not counted as running time.
TEST(PauseSound, NoFramesWhileAnotherWindowIsInFront) {
    Sandbox box;
    const std::vector<Note> notes{{0, 108, 60}};
    const std::vector<int16_t> blocks = NoteBlocks(notes);
    const Outcome run = box.Script(
        "tap 18 179\nwait 300\nactivate off\nwait 2000\nactivate on\nwait 4500\n"
        "command 40014\nok\nok\n");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<int16_t> wav = ReadWav(box.Path("rec.wav"));
    int found = -1;
    std::vector<int> starts;
    for (int k = 1; k < static_cast<int>(blocks.size() / Block) && found < 0; ++k) {
        const std::vector<int16_t> before(blocks.begin(), blocks.begin() + k * Block);
        const std::vector<int16_t> after(blocks.begin() + k * Block, blocks.end());
        if (HoldsSounds(wav, {before, after}, &starts)) found = k;
    }
    ASSERT_NE(found, -1) << "the recording is not the note split by a held pause; whole note: "
                         << HoldsSounds(wav, {blocks});
    EXPECT_EQ(found, 3);  // the blocks sent in the 300 ms before the pause
    const int heldBuffers = starts[1] - starts[0] - found;
    EXPECT_GE(heldBuffers, 18) << "buffers held while paused";
    EXPECT_LE(heldBuffers, 22) << "buffers held while paused";

    const std::vector<std::string> boxes = run.ErrLines("box: ");
    ASSERT_EQ(boxes.size(), 2u) << run.err;
    // About 7 s passed, 2 s of them paused.
    const std::string seconds = Field(boxes[0], "Time From Start = ");
    EXPECT_TRUE(seconds == "4" || seconds == "5") << boxes[0];
    // Every block of the note written once, none waited for in vain.
    EXPECT_EQ(Field(boxes[1], "nSndoutWrite = "), std::to_string(blocks.size() / Block)) << boxes[1];
    EXPECT_EQ(Field(boxes[1], "WaitFail = "), "0") << boxes[1];
}

}  // namespace
