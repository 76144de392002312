// The computer keyboard and the sound block's length, end to end: scripted key presses and
// releases against the taps and the down key they stand for, keys held together, auto-repeat,
// keys while a menu or a box is open, Ctrl+Q after a click on the panel, and --latency.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gfx/Surface.h"
#include "keyboard/Keyboard.h"
#include "sound/Synth.h"
#include "sound/WaveTables.h"
#include "tests/e2e/Harness.h"

using namespace tonlark;

namespace {

using namespace harness;

// The middle of a note's key in the drawing control's pixels, where a tap is loudest.
std::string KeyMiddle(int note) {
    std::vector<uint16_t> pixels(ControlWidth * ControlHeight, 0xFFFF);
    Surface surface;
    surface.Init(ControlWidth, ControlHeight, pixels.data());
    Keyboard keyboard;
    keyboard.SetSurface(&surface);
    keyboard.Init();
    int32_t x = 0, y = 0;
    EXPECT_TRUE(keyboard.KeyCentre(note, x, y)) << note;
    return std::to_string(x) + " " + std::to_string(y);
}

// A key press sounds and looks as a tap in the middle of its key, and its release as the
// down key that lets every note go: the two scripts give the same recording and pictures.
// Cases in both modes and after the octave keys; the range's C is 48 at the start.
TEST(ComputerKeys, PressAndReleaseSoundAsATapAndTheDownKey) {
    const struct {
        const char* what;
        std::string before;  // in both scripts
        std::string keys;    // octave keys, only in the key script
        std::string key;
        int note;
    } cases[] = {
        {"Z, single note", "", "", "z", 48},
        {"black key J", "", "", "j", 58},
        {"slash, on into the upper octave", "", "", "slash", 64},
        {"top row Q", "", "", "q", 60},
        {"number row =", "", "", "equals", 78},
        {"Z an octave down", "", "press left\nrelease left\n", "z", 36},
        {"Z two octaves up: the highest range", "",
         "press right\nrelease right\npress right\nrelease right\npress right\n", "z", 60},
        {"U at the top", "", "press right\npress right\n", "u", 83},
        {"chord mode, C3 major", "select chord 0\n", "", "z", 48},
        {"chord mode, minor on a black key, one octave down", "select chord 1\n", "press left\n", "3", 51},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox keys("keys"), tap("tap");
        const Outcome k = keys.Script(c.before + c.keys + "screenshot start.png control\npress " + c.key +
                                      "\nscreenshot held.png control\nwait 600\nrelease " + c.key +
                                      "\nwait 100\nscreenshot up.png control\nwait 1500\n");
        const Outcome t = tap.Script(c.before + "pen down " + KeyMiddle(c.note) +
                                     "\nscreenshot held.png control\nwait 600\nkey down\n"
                                     "pen up " +
                                     KeyMiddle(c.note) +
                                     "\nwait 100\nscreenshot up.png control\nwait 1500\n");
        ASSERT_EQ(k.status, 0) << k.err;
        ASSERT_EQ(t.status, 0) << t.err;
        const std::vector<int16_t> played = ReadWav(keys.Path("rec.wav"));
        EXPECT_GT(played.size(), 22050u);
        EXPECT_TRUE(played == ReadWav(tap.Path("rec.wav"))) << "the key does not sound as the tap";
        // Held, the key looks as under the pen. Its release restores the key at once (a pen
        // up leaves that to the next repaint); in chord mode the chord stays marked, as
        // after a tap.
        const Picture held = ReadPng(keys.Path("held.png"));
        EXPECT_TRUE(held.rgb == ReadPng(tap.Path("held.png")).rgb) << "held";
        const bool chords = !c.before.empty();
        EXPECT_TRUE(ReadPng(keys.Path("up.png")).rgb == (chords ? held : ReadPng(keys.Path("start.png"))).rgb)
            << "released";
    }
}

TEST(ComputerKeys, KeysHeldTogetherShowHeldAndComeUpOneByOne) {
    Sandbox box;
    const Outcome run = box.Script(
        "press q\npress w\npress e\nscreenshot three.png control\n"
        "release w\nwait 100\nscreenshot two.png control\n"
        "release q\nrelease e\nwait 100\nscreenshot none.png control\n");
    ASSERT_EQ(run.status, 0) << run.err;
    const Picture three = ReadPng(box.Path("three.png")), two = ReadPng(box.Path("two.png")),
                  none = ReadPng(box.Path("none.png"));
    for (int column : {0, 1, 2}) EXPECT_TRUE(WhiteKeyIs(three, column, KeyPressed)) << column;
    EXPECT_TRUE(WhiteKeyIs(two, 0, KeyPressed));
    EXPECT_TRUE(WhiteKeyIs(two, 1, KeyAtRest));
    EXPECT_TRUE(WhiteKeyIs(two, 2, KeyPressed));
    for (int column : {0, 1, 2}) EXPECT_TRUE(WhiteKeyIs(none, column, KeyAtRest)) << column;
}

// Auto-repeat neither restarts the note nor starts another, nor moves the range; a second
// press of a held key (its release lost) is taken as one. The script gives one input a
// frame, so both scripts give the same number of inputs at the same times (a key that
// plays nothing coming up does nothing).
TEST(ComputerKeys, AutoRepeatIsIgnored) {
    Sandbox once("once"), repeated("repeated");
    const std::string end = "press z\nwait 300\nrelease z\nwait 800\n";
    ASSERT_EQ(once.Script("press q\nwait 120\nrelease a\nwait 120\nrelease a\nwait 120\nrelease a\n"
                          "wait 120\nrelease q\nwait 800\nrelease a\nwait 120\nrelease a\nwait 120\n" +
                          end)
                  .status,
              0);
    ASSERT_EQ(repeated
                  .Script("press q\nwait 120\npress q repeat\nwait 120\npress q repeat\nwait 120\npress q\n"
                          "wait 120\nrelease q\nwait 800\npress right repeat\nwait 120\npress right repeat\n"
                          "wait 120\n" +
                          end)
                  .status,
              0);
    const std::vector<int16_t> played = ReadWav(once.Path("rec.wav"));
    EXPECT_GT(played.size(), 2u * 22050);
    EXPECT_TRUE(played == ReadWav(repeated.Path("rec.wav")));
}

// While a pop-up menu or a box is open the keys do not play; after it has closed they do.
TEST(ComputerKeys, KeysDoNotPlayWhileAMenuOrABoxIsOpen) {
    const struct {
        const char* what;
        std::string open, close;
    } cases[] = {
        {"the Instruments menu", "click 20 307\n", "click 120 10\n"},
        {"the About box", "key ctrl+a\n", "ok\n"},
        {"the chord list", "click 60 47\n", "click 120 10\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox box;
        const Outcome run = box.Script(c.open + "press q\nwait 300\nrelease q\npress z\nwait 300\n" +
                                       c.close + "release z\nwait 1000\nscreenshot after.png\n");
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<int16_t> silent = ReadWav(box.Path("rec.wav"));
        for (size_t i = 0; i < silent.size(); ++i) ASSERT_EQ(silent[i], 0) << "sound at sample " << i;
        Sandbox after("after");
        const Outcome played = after.Script(c.open + c.close + "press q\nwait 300\nrelease q\nwait 300\n");
        ASSERT_EQ(played.status, 0) << played.err;
        size_t sound = 0;
        for (int16_t s : ReadWav(after.Path("rec.wav"))) sound += s != 0;
        EXPECT_GT(sound, 1000u) << "no sound once it was closed";
    }
}

// After a click on the chord panel the panel has the focus; Ctrl+Q still ends the program,
// before the rest of the script.
TEST(ComputerKeys, CtrlQEndsTheProgramWithTheFocusOnThePanel) {
    for (const char* click : {"click 236 60\n", "tap 120 100\n", ""}) {
        SCOPED_TRACE(click);
        Sandbox box;
        const Outcome run = box.Script(std::string(click) + "key ctrl+q\nwait 500\nscreenshot late.png\n");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_FALSE(box.Exists("late.png")) << "the program went on after Ctrl+Q";
    }
}

// --latency sets the block: the statistics count that many blocks of that length for the
// same program time, the frame rate follows, and without the option the run is the
// handheld's to the byte.
TEST(Latency, BlocksAndTheirSamplesFollowTheBlockLength) {
    BuildWaveTables();
    const struct {
        const char* ms;  // "" for no option
        int samples;
    } cases[] = {{"", 2205}, {"100", 2205}, {"50", 1103}, {"37", 816}, {"10", 221}, {"5", 110}};
    std::vector<int16_t> handheld;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("--latency ") + c.ms);
        Sandbox box;
        std::vector<std::string> more;
        if (*c.ms) more = {"--latency", c.ms};
        const Outcome run = box.Script("tap 18 179\nwait 4000\ncommand 40014\nok\nok\n", more);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<std::string> boxes = run.ErrLines("box: ");
        ASSERT_EQ(boxes.size(), 2u) << run.err;
        // The piano C4's blocks until the one that steps no voice, rendered in-process.
        Synth synth;
        synth.Setup(22050);
        synth.NoteOn(0, 108, 60, 3000, 440.0f);
        std::vector<int16_t> block(static_cast<size_t>(c.samples));
        int blocks = 0;
        for (synth.Render(block.data(), c.samples); !synth.silent; synth.Render(block.data(), c.samples))
            ++blocks;
        if (c.samples == 2205) {
            EXPECT_EQ(blocks, 32);
        }
        EXPECT_EQ(Field(boxes[1], "nSndoutWrite = "), std::to_string(blocks));
        EXPECT_EQ(Field(boxes[1], "Len = "), std::to_string(c.samples));
        EXPECT_EQ(Field(boxes[1], "WaitFail = "), "0");
        EXPECT_EQ(Field(boxes[0], "Time From Start = "), "4");
        const double fps = std::atof(Field(boxes[0], "Frame Per Sec = ").c_str());
        EXPECT_NEAR(fps, 22050.0 / c.samples, 22050.0 / c.samples * 0.05);
        const std::vector<int16_t> wav = ReadWav(box.Path("rec.wav"));
        if (!*c.ms) {
            handheld = wav;
        } else if (c.samples == 2205) {
            EXPECT_TRUE(wav == handheld) << "--latency 100 is not the handheld's";
        }
        // The device played for the program's time, whatever the block.
        EXPECT_NEAR(static_cast<double>(wav.size()) / 22050.0, static_cast<double>(handheld.size()) / 22050.0,
                    0.25);
    }
}

}  // namespace

// With --key-range on, the green bar under the keys shows which the computer keyboard
// reaches, after each octave key: Z's C to ]'s G, cut off at the keyboard's end. A headless
// run without the option shows none.
TEST(KeyRange, BarFollowsEachOctaveKey) {
    Sandbox box;
    const Outcome run = box.Script(
        "screenshot start.png control\npress left\nrelease left\nscreenshot left.png control\n"
        "press left\nrelease left\nscreenshot lowest.png control\n"
        "press right\nscreenshot right.png control\n"
        "press right\nscreenshot highest.png control\npress right\nscreenshot top.png control\n",
        {"--key-range", "on"});
    ASSERT_EQ(run.status, 0) << run.err;
    const uint32_t green = Rgb888(0x2DC5);
    const struct {
        const char* shot;
        int from0, to0, to1;  // columns of the upper row from..to (-1: none), of the lower 0..to
    } cases[] = {
        {"start.png", 7, 13, 11},                               // notes 48 to 79
        {"left.png", 0, 13, 4},                                 // 36 to 67
        {"lowest.png", 0, 13, 4},                               // the lowest range stays
        {"right.png", 7, 13, 11}, {"highest.png", -1, -1, 13},  // 60 to 91: the lower row to its end
        {"top.png", -1, -1, 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shot);
        const Picture shot = ReadPng(box.Path(c.shot));
        for (int column = 0; column < 14; ++column) {
            const int x = 13 + column * 15 + 7;
            EXPECT_EQ(shot.At(x, 105) == green && shot.At(x, 106) == green,
                      c.from0 >= 0 && column >= c.from0 && column <= c.to0)
                << "upper row, column " << column;
            EXPECT_EQ(shot.At(x, 197) == green && shot.At(x, 198) == green, column <= c.to1)
                << "lower row, column " << column;
        }
    }
    Sandbox plain("plain");
    ASSERT_EQ(plain.Script("press right\nscreenshot shot.png\n").status, 0);
    const Picture shot = ReadPng(plain.Path("shot.png"));
    for (uint32_t pixel : shot.rgb) ASSERT_NE(pixel, green) << "the handheld's picture has no bar";
}

// Samples' largest magnitude from..to seconds into a recording.
int Peak(const std::vector<int16_t>& samples, double from, double to) {
    int peak = 0;
    for (size_t i = static_cast<size_t>(from * 22050);
         i < std::min(samples.size(), static_cast<size_t>(to * 22050)); ++i)
        peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
    return peak;
}

// A and ' step the keys' velocity: a softer note after A, shown for a moment in the caption
// box, which then shows the instrument again.
TEST(ComputerKeys, VelocityKeysMakeTheNotesSofterAndShowTheVelocity) {
    Sandbox loud("loud"), soft("soft");
    ASSERT_EQ(loud.Script("screenshot before.png control\npress z\nwait 500\nrelease z\nwait 500\n").status,
              0);
    const Outcome run = soft.Script(
        "press a\nrelease a\npress a\nrelease a\nscreenshot shown.png control\n"
        "press z\nwait 500\nrelease z\nwait 1500\nscreenshot after.png control\n");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<int16_t> l = ReadWav(loud.Path("rec.wav")), s = ReadWav(soft.Path("rec.wav"));
    // 120 to 100 on the loudness scale, where 16 steps halve the amplitude.
    const double ratio = static_cast<double>(Peak(s, 0, 0.5)) / Peak(l, 0, 0.5);
    EXPECT_GT(ratio, 0.35);
    EXPECT_LT(ratio, 0.55);
    const Area caption{10, 7, 150, 23};
    EXPECT_TRUE(ShowsText(ReadPng(soft.Path("shown.png")), caption, "Velocity 100"));
    EXPECT_TRUE(ReadPng(soft.Path("after.png")).rgb == ReadPng(loud.Path("before.png")).rgb) << "Piano again";
}

// The space bar holds the notes let go of while it is down, until it comes up.
TEST(ComputerKeys, SpaceBarSustainsUntilItComesUp) {
    Sandbox held("held"), free("free");
    ASSERT_EQ(held.Script("menu Instruments \"Church Organ\"\npress space\npress z\nwait 300\nrelease z\n"
                          "wait 1200\nrelease space\nwait 1500\n")
                  .status,
              0);
    ASSERT_EQ(
        free.Script("menu Instruments \"Church Organ\"\npress z\nwait 300\nrelease z\nwait 2700\n").status,
        0);
    const std::vector<int16_t> h = ReadWav(held.Path("rec.wav")), f = ReadWav(free.Path("rec.wav"));
    const int start = Peak(h, 0.1, 0.3);
    ASSERT_GT(start, 1000);
    EXPECT_GT(Peak(h, 1.3, 1.5), Peak(f, 1.3, 1.5) * 4) << "sustained past the key's release";
    EXPECT_LT(Peak(h, 2.9, 3.0), Peak(h, 1.3, 1.5) / 4) << "let go with the pedal";
}

// At the highest range the keys above the keyboard sound, as MIDI notes there do, and the
// arrow at the keyboard's end shows while they are held.
TEST(ComputerKeys, KeysAboveTheKeyboardSound) {
    Sandbox box;
    ASSERT_EQ(box.Script("press right\npress rightbracket\nwait 300\nscreenshot held.png control\n"
                         "release rightbracket\nwait 100\nscreenshot up.png control\n")
                  .status,
              0);
    EXPECT_GT(Peak(ReadWav(box.Path("rec.wav")), 0, 0.3), 1000) << "note 91 sounds";
    const uint32_t red = Rgb888(RangeMarkerColor);
    EXPECT_EQ(ReadPng(box.Path("held.png")).At(211, 204), red);
    EXPECT_NE(ReadPng(box.Path("up.png")).At(211, 204), red);
}

std::string Repeat(const std::string& line, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += line;
    return text;
}

// The menus, the lists and the panel's choices by keys give the same screens as the
// stylus: each pair of scripts ends on the same picture (and the same sound, where a note
// is played after).
TEST(MenuKeys, MenusListsAndChoicesByKeysAsByTheStylus) {
    const struct {
        const char* what;
        std::string keys, stylus;
    } cases[] = {
        {"F10 opens the Instruments menu on Piano", "key f10\nkey enter\n", "menu Instruments Piano\n"},
        {"Down to Church Organ, Return", "key f10\nkey down\nkey down\nkey down\nkey enter\n",
         "menu Instruments \"Church Organ\"\n"},
        {"Up goes round to Drum", "key alt+i\nkey up\nkey enter\n", "menu Instruments Drum\n"},
        {"Escape closes the menu", "key alt+i\nkey down\nkey escape\n", ""},
        {"F10 closes it too", "key f10\nkey f10\n", ""},
        {"Right to the Help menu, Return on About", "key alt+i\nkey right\nkey enter\n", "key ctrl+a\n"},
        {"Alt+H, Down past the line to Manual and back", "key alt+h\nkey down\nkey up\nkey enter\n",
         "key ctrl+a\n"},
        {"Ctrl+4 picks the fourth instrument", "key ctrl+4\n", "menu Instruments \"Church Organ\"\n"},
        {"Ctrl+0 the tenth", "key ctrl+0\n", "menu Instruments Drum\n"},
        {"Ctrl+1 after the menu: the caption follows at once",
         "menu Instruments Drum\nwait 100\nkey ctrl+1\n", ""},
        // In single-note mode the lists show no choice: the first Down marks the first entry.
        {"the chord list: Down twice and Return", "click 60 47\nkey down\nkey down\nkey enter\n",
         "select chord 1\n"},
        {"the chord list scrolls to the row Down reaches",
         "click 60 47\n" + Repeat("key down\n", 20) + "key enter\n", "select chord 19\n"},
        {"the chord list from a choice: Down, Up, Up",
         "select chord 5\nclick 60 47\nkey down\nkey up\nkey up\nkey enter\n",
         "select chord 5\nselect chord 4\n"},
        {"the chord list: Escape keeps the choice", "click 60 47\nkey down\nkey escape\n",
         "click 60 47\nclick 120 10\n"},
        {"the inversion list: Down, Down, Return", "click 160 47\nkey down\nkey down\nkey enter\n",
         "select inversion 1\n"},
        {"Ctrl+Down: the next chord type", "key ctrl+down\n", "select chord 1\n"},
        {"Ctrl+Up from the first goes round to the last", "key ctrl+up\n", "select chord 26\n"},
        {"Ctrl+Right, Ctrl+Right: the second inversion", "key ctrl+right\nkey ctrl+right\n",
         "select inversion 2\n"},
        {"Ctrl+Left from root position: the second", "select chord 3\nkey ctrl+left\n",
         "select chord 3\nselect inversion 2\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox keys("keys"), stylus("stylus");
        const std::string end = "wait 200\nscreenshot end.png\n";
        const Outcome k = keys.Script(c.keys + end);
        const Outcome s = stylus.Script(c.stylus + end);
        ASSERT_EQ(k.status, 0) << k.err;
        ASSERT_EQ(s.status, 0) << s.err;
        EXPECT_TRUE(ReadPng(keys.Path("end.png")).rgb == ReadPng(stylus.Path("end.png")).rgb);
        EXPECT_EQ(k.ErrLines("box: "), s.ErrLines("box: "));
    }
}
