// The end-to-end harness: runs the real program headless from a script in a folder of its
// own, reads back what it produced (exit status, standard output and error, the recorded
// WAV, PNG screenshots), and computes in-process what those files must hold: the
// synthesiser's blocks for the notes a script starts, and the drawing control's picture
// for the touches it makes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/Surface.h"
#include "keyboard/Keyboard.h"
#include "sound/Synth.h"

using namespace tonlark;

namespace harness {

constexpr int Block = 2205;        // samples per frame and per device buffer
constexpr int ControlTop = 78;     // the drawing control's screen position
constexpr int ControlWidth = 240;  // and its size, also the keyboard surfaces' size
constexpr int ControlHeight = 209;
constexpr int ScreenWidth = 240;
constexpr int ScreenHeight = 320;
constexpr int UsageExit = 2;  // exit status of a refused command line or script

// In a "box: " line of standard error: the text after label up to the next written line
// break (the two characters \n) or the end; "<none>" when label does not occur.
std::string Field(const std::string& line, const std::string& label);
bool AllDigits(const std::string& s);

struct Outcome {
    int status = -1;  // exit status; -1 when killed or ended by a signal
    bool timedOut = false;
    std::string out;
    std::string err;
    // The lines of standard error that start with prefix ("box: ", "help: ").
    std::vector<std::string> ErrLines(const std::string& prefix) const;
};

// One test's folder under the build tree, with its own state and runtime folders, so that a
// run never touches the user's files. Named after the running test and the suffix; emptied
// when made.
class Sandbox {
public:
    explicit Sandbox(const std::string& suffix = "");
    std::string Path(const std::string& name) const { return dir + "/" + name; }
    std::string Write(const std::string& name, const std::string& text) const;
    bool Exists(const std::string& name) const;

    // Runs the program with args, standard input from stdinText, XDG_STATE_HOME and
    // XDG_RUNTIME_DIR inside this folder plus the extra NAME=VALUE entries (which may name
    // other places for those two). Kills the program
    // and fails the test when it has not ended after 30 s of real time.
    Outcome Program(const std::vector<std::string>& args, const std::string& stdinText = "",
                    const std::vector<std::string>& env = {}) const;
    // Runs a headless script (from a file in this folder) with the log in this folder and the
    // recording in "rec.wav", plus more arguments.
    Outcome Script(const std::string& script, const std::vector<std::string>& more = {},
                   const std::vector<std::string>& env = {}) const;

    const std::string dir;
};

std::string ReadFile(const std::string& path);

// The samples of a 16-bit mono 22050 Hz PCM WAV; fails the test on any other header.
std::vector<int16_t> ReadWav(const std::string& path);

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> rgb;  // 0xRRGGBB, top row first
    uint32_t At(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
    bool Empty() const { return rgb.empty(); }
};
// Reads a PNG as RGB888; fails the test when it cannot be read.
Picture ReadPng(const std::string& path);
// The screenshot value of an RGB565 pixel: each channel widened by bit replication.
// Worked out here rather than taken from the drawing code, so that the screenshots check
// the program's own conversion.
uint32_t Rgb888(uint16_t rgb565);

// One note start as the input handlers make it.
struct Note {
    int program = 0;
    int code = 0;  // loudness code
    int note = 0;
    int durationMs = 3000;  // hold time: a tap's; a held note's is HeldNoteMs
};
inline bool operator==(const Note& a, const Note& b) {
    return a.program == b.program && a.code == b.code && a.note == b.note;
}
std::string Describe(const std::vector<Note>& notes);

// The blocks the frame loop sends for notes started together on an idle synthesiser set up
// as the program does, each lasting its durationMs with 440 Hz for note 69: every 2205-sample block
// up to the last one that stepped a voice. releaseAt >= 0 releases all voices (the down
// key) before the block of that index.
std::vector<int16_t> NoteBlocks(const std::vector<Note>& notes, int releaseAt = -1);

// Notes started in separate frames on the same synthesiser: the notes of a cue start before
// the block of index at, and sound together with those already playing. The blocks end at
// the first one that steps no voice.
struct Cue {
    int at = 0;
    std::vector<Note> notes;
};
std::vector<int16_t> CueBlocks(const std::vector<Cue>& cues);

// A recording is silence, then each expected sound starting on a buffer boundary, each
// followed by its last sample held until the next one starts. Succeeds when wav is exactly
// that; starts, when given, receives the buffer index at which each sound begins.
::testing::AssertionResult HoldsSounds(const std::vector<int16_t>& wav,
                                       const std::vector<std::vector<int16_t>>& sounds,
                                       std::vector<int>* starts = nullptr);

// The program's picture, drawn in-process from the same core code: a 240 x 209 background
// set up as start-up does, the keyboard driven by the touches a script makes, as the input
// handlers drive it. Shown() is the picture as of the last Frame() that found a repaint
// asked for: the frame tick repaints once for every handler that asked since the previous
// frame, and a pen up asks for one in single-note mode only. Call Frame() where the program
// runs a frame: before each screenshot (the script takes one after a frame) and across each
// wait.
class OrganModel {
public:
    OrganModel();
    OrganModel(const OrganModel&) = delete;
    OrganModel& operator=(const OrganModel&) = delete;

    // Each returns the notes that the handler starts.
    std::vector<Note> PenDown(int x, int y);
    std::vector<Note> PenMove(int x, int y);
    void PenUp(int x, int y);
    void SelectChord(int type);
    void SelectInversion(int index);
    void SetProgram(int program) { keyboard.SetProgram(program); }

    void Frame() {
        if (repaintAsked) shown = pixels;
        repaintAsked = false;
    }
    const std::vector<uint16_t>& Shown() const { return shown; }

private:
    void Repaint() { repaintAsked = true; }

    std::vector<uint16_t> pixels;
    std::vector<uint16_t> shown;
    bool repaintAsked = false;
    Surface background{};
    Keyboard keyboard{};
};

// Compares a drawing-control screenshot with the model's shown picture pixel by pixel.
::testing::AssertionResult SamePicture(const Picture& shot, const std::vector<uint16_t>& expected);

// Row 1 of the keyboard (C4 to B5) in drawing-control coordinates: white key `column`
// (0 for C4) has a 12 x 29 pixel interior from (15 + 15 * column, 165).
constexpr uint16_t KeyAtRest = 0xFFFF;
constexpr uint16_t KeyPressed = 0xAD55;  // under the pen
constexpr uint16_t KeyMarked = 0x333F;   // a note of the chord just played
// Succeeds when every interior pixel of that key in a drawing-control screenshot is colour.
::testing::AssertionResult WhiteKeyIs(const Picture& control, int column, uint16_t colour);

// A screen rectangle, right and bottom exclusive.
struct Area {
    int left, top, right, bottom;
};
// True when text is drawn at some position inside area of the screenshot in one of the
// program's bitmap fonts (plain or bold) or in the platform's condensed glyphs: every ink
// pixel of its glyphs in one dark colour and every other pixel of their cells in other
// colours. A text cut at the side is not shown.
bool ShowsText(const Picture& shot, const Area& area, const std::string& text);
// True when area holds no dark pixel at all.
bool NoInk(const Picture& shot, const Area& area);

}  // namespace harness
