// The instruments: the captions shown above the keyboard, and the Instruments menu's
// commands with the General MIDI program (counted from 0) each one selects.
#pragma once

#include <cstdint>

namespace tonlark {

struct InstrumentCaptionDef {
    int32_t program;
    char name[20];  // NUL-terminated, the rest NUL-filled
};

constexpr int32_t InstrumentCaptionCount = 11;

// Row 0 is the caption of a program without a row of its own.
inline constexpr InstrumentCaptionDef InstrumentCaptions[InstrumentCaptionCount] = {
    {-1, "unknown"},      {0, "Piano"},    {10, "Music Box"}, {21, "Accordion"},
    {19, "Church Organ"}, {26, "Guitar"},  {40, "Violin"},    {64, "Saxophone"},
    {73, "Flute"},        {78, "Whistle"}, {118, "Drum"},
};

// The name of the last row whose program matches; "unknown" (row 0) when none does.
constexpr const char* InstrumentCaption(int32_t program) {
    const char* name = InstrumentCaptions[0].name;
    for (const InstrumentCaptionDef& row : InstrumentCaptions)
        if (row.program == program) name = row.name;
    return name;
}

struct InstrumentCommandDef {
    int32_t command;   // menu command identifier
    const char* text;  // menu text
    int32_t program;   // General MIDI program it selects
};

constexpr int32_t InstrumentCommandCount = 10;
constexpr int32_t FirstInstrumentCommand = 40033;

// The Instruments menu in menu order; "Piano" is checked at start, matching the keyboard's
// start program 0.
inline constexpr InstrumentCommandDef InstrumentCommands[InstrumentCommandCount] = {
    {40033, "Piano", 0},          // Acoustic Grand Piano
    {40034, "Music Box", 10},     // Music Box
    {40035, "Accordion", 21},     // Accordion
    {40036, "Church Organ", 19},  // Church Organ
    {40037, "Guitar", 26},        // Electric Guitar (jazz)
    {40038, "Violin", 40},        // Violin
    {40039, "Saxophone", 64},     // Soprano Sax
    {40040, "Flute", 73},         // Flute
    {40041, "Whistle", 78},       // Whistle
    {40042, "Drum", 118},         // Synth Drum
};

// The program an Instruments command selects, or -1 for any other command identifier.
constexpr int32_t ProgramForCommand(int32_t command) {
    for (const InstrumentCommandDef& row : InstrumentCommands)
        if (row.command == command) return row.program;
    return -1;
}

}  // namespace tonlark
