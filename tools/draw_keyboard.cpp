// draw-keyboard: draws the keyboard as the organ sets it up (a white 240 x 209 background,
// Init), applies a list of options and stylus events the way the input handlers apply
// them, prints what each event chose, and writes the picture as a PNG.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "gfx/PngWriter.h"
#include "gfx/Surface.h"
#include "keyboard/ChordTable.h"
#include "keyboard/Keyboard.h"

using namespace tonlark;

namespace {

constexpr int32_t SurfaceWidth = 240;
constexpr int32_t SurfaceHeight = 209;

// The ranges and picture size are written out as text, so a change to the constants or to the
// checks in main has to be repeated here.
void PrintUsage(std::FILE* out) {
    std::fputs(
        "usage: draw-keyboard OUT.png [OPTION | EVENT X Y]...\n"
        "Draws the keyboard after the options and stylus events, in the order given, and\n"
        "writes it to OUT.png (240 x 209 pixels).\n"
        "\n"
        "options:\n"
        "  --chord          switch to chord mode, as a tap on the mode button does\n"
        "  --single         switch to single-note mode\n"
        "  --type N         chord type N, 0 to 26 (0 Major, 1 Minor, ... 26 7th flat 5th)\n"
        "  --inversion N    inversion N: 0 root position, 1 first, 2 second\n"
        "  --program N      General MIDI program N for the caption (0 Piano)\n"
        "  --help           show this text\n"
        "events (surface pixels; the keys span x 13 to 222, rows y 35 to 103 and 127 to 194):\n"
        "  down X Y         stylus down\n"
        "  move X Y         stylus moved while down (single-note mode only)\n"
        "  up X Y           stylus up (single-note mode only)\n"
        "\n"
        "exit status: 0 written, 1 the PNG could not be written, 2 bad arguments\n",
        out);
}

// Accepts a decimal number only if it fills the whole argument: "12x" stops at the x and fails the
// end check, and an empty, overflowing or "+5" argument fails too. A minus sign is accepted, so
// callers check the range themselves.
bool ParseInt(const char* text, int32_t& value) {
    const char* end = text + std::strlen(text);
    const auto [ptr, ec] = std::from_chars(text, end, value);
    return ec == std::errc() && ptr == end && ptr != text;
}

int BadArguments(const char* message, const char* detail) {
    std::fprintf(stderr, "draw-keyboard: %s%s%s\n", message, detail ? ": " : "", detail ? detail : "");
    std::fputs("Try 'draw-keyboard --help'.\n", stderr);
    return 2;
}

// Reads the keyboard's state after an event has been applied, so it must be called after Touch or
// Drag.
void Report(const Keyboard& keyboard, const char* event, int32_t x, int32_t y) {
    std::printf("%s %d %d:", event, x, y);
    const int32_t note = keyboard.GetCurrentNote();
    if (note == NoNote) {
        std::printf(" no note\n");
        return;
    }
    if (keyboard.GetMode() == KeyboardMode::SingleNote) {
        std::printf(" note %d, loudness %d\n", note, keyboard.GetVelocity());
        return;
    }
    std::printf(" %s chord on %s (root %d), loudness %d, notes", ChordName(keyboard.GetChordType()),
                keyboard.GetChordLabel(), note, keyboard.GetVelocity());
    // Chord slots may be empty; those hold NoNote and are left out of the list.
    for (int32_t i = 0; i < ChordNoteCount; ++i)
        if (keyboard.ChordNote(i) != NoNote) std::printf(" %d", keyboard.ChordNote(i));
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            PrintUsage(stdout);
            return 0;
        }
    if (argc < 2) return BadArguments("missing output file", nullptr);
    const char* outPath = argv[1];
    if (outPath[0] == '-') return BadArguments("the first argument must be the output file", outPath);

    std::vector<uint16_t> pixels(SurfaceWidth * SurfaceHeight);
    Surface surface;
    surface.Init(SurfaceWidth, SurfaceHeight, pixels.data());
    surface.color = 0xFFFF;
    surface.FillBox(0, 0, SurfaceWidth, SurfaceHeight);
    surface.fadeStep = 40;
    Keyboard keyboard;
    keyboard.SetSurface(&surface);
    keyboard.Init();

    for (int i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--chord" || arg == "--single") {
            const KeyboardMode m = arg == "--chord" ? KeyboardMode::ChordMode : KeyboardMode::SingleNote;
            if (keyboard.GetMode() != m) keyboard.SetMode(m);
        } else if (arg == "--type" || arg == "--inversion" || arg == "--program") {
            int32_t value = 0;
            if (i + 1 >= argc) return BadArguments("missing number after", argv[i]);
            if (!ParseInt(argv[i + 1], value)) return BadArguments("not a number", argv[i + 1]);
            ++i;
            if (arg == "--type") {
                if (value < 0 || value >= ChordTypeCount)
                    return BadArguments("chord type must be 0 to 26", argv[i]);
                keyboard.SetChordType(value);
            } else if (arg == "--inversion") {
                if (value < 0 || value >= InversionCount)
                    return BadArguments("inversion must be 0 to 2", argv[i]);
                keyboard.SetInversion(value);
            } else {
                if (value < 0 || value > 127) return BadArguments("program must be 0 to 127", argv[i]);
                keyboard.SetProgram(value);
            }
        } else if (arg == "down" || arg == "move" || arg == "up") {
            int32_t x = 0, y = 0;
            if (i + 2 >= argc) return BadArguments("an event needs X and Y", argv[i]);
            if (!ParseInt(argv[i + 1], x)) return BadArguments("not a number", argv[i + 1]);
            if (!ParseInt(argv[i + 2], y)) return BadArguments("not a number", argv[i + 2]);
            i += 2;
            const bool single = keyboard.GetMode() == KeyboardMode::SingleNote;
            if (arg == "down") {
                keyboard.Touch(x, y, TouchPhase::Press);
                Report(keyboard, "down", x, y);
            } else if (arg == "move") {
                if (!single) continue;  // chord mode has no slides
                keyboard.Drag(x, y);
                Report(keyboard, "move", x, y);
            } else if (single) {
                keyboard.Touch(x, y, TouchPhase::Release);
            }
        } else {
            return BadArguments("unknown argument", argv[i]);
        }
    }

    if (!WritePng(outPath, surface)) {
        std::fprintf(stderr, "draw-keyboard: cannot write %s\n", outPath);
        return 1;
    }
    return 0;
}
