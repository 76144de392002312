// Settings: what the desktop organ keeps between runs, in the settings file
// ($XDG_CONFIG_HOME/tonlark-eo/settings, else ~/.config/tonlark-eo/settings). The file is
// small text, one "key = value" line a setting, in the order of the table in Settings.cpp
// (one row a key: its name, how its value reads and how it is written); a line starting
// with # is a comment. Reading is tolerant: a line that is unknown or broken is skipped
// with one warning, and the rest is taken; nothing in the file stops the organ starting.
// Writing replaces the file whole and at once (a new file beside it, flushed to the disk,
// renamed over it), so a crash leaves the old file or the new one, never a part.
//
// Only the desktop run keeps settings; a headless run never reads or writes them. The
// command line wins over the file. Everything here runs on the user-interface thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "keyboard/Keyboard.h"

// The state kept; each member starts at the organ's own start value. The run's own values
// (voices, latency, scale, MIDI ports) are what the command line takes.
struct OrganSettings {
    int32_t instrument = 0;  // row of InstrumentCommands (the menu's order)
    tonlark::KeyboardMode mode = tonlark::KeyboardMode::SingleNote;
    int32_t chordType = 0;   // row of ChordTable
    int32_t inversion = 0;   // 0 root position, 1 first, 2 second
    int32_t octave = 48;     // the C that Z plays on the computer keyboard
    int32_t velocity = 120;  // the computer keyboard's velocity
    int32_t polyphony = 0;   // the synthesiser's voices; 0: the program's default
    int32_t latencyMs = 0;   // the sound block's length; 0: the program's default
    int32_t scale = 0;       // the window's scale; 0: the largest that fits
    std::string midiIn;      // the port the MIDI input connects to; "": none
    std::string midiOut;     // likewise the output

    bool operator==(const OrganSettings&) const = default;
};

// The settings file's text for settings: a comment line, then every key in table order.
std::string FormatSettings(const OrganSettings& settings);

// Reads a settings file's text onto settings (which holds the values a missing key keeps).
// Each line skipped adds one warning, "line N: ...", to warnings.
void ParseSettings(const std::string& text, OrganSettings& settings, std::vector<std::string>& warnings);

// The keys of the table, in order.
std::vector<std::string> SettingKeys();

// The file in folder (ConfigDirectoryPath's by default). Load: false when there is no file
// (settings untouched, no warning); true when it was read, with the warnings of its lines,
// or when it could not be used at all (a link, a folder, not the user's, too large,
// unreadable), with one warning saying so and settings untouched. Save: true when the file
// was replaced; false with why.
bool LoadSettings(const std::string& folder, OrganSettings& settings, std::vector<std::string>& warnings);
bool SaveSettings(const std::string& folder, const OrganSettings& settings, std::string& why);

// The largest settings file read, in bytes.
inline constexpr int64_t MaxSettingsBytes = 64 * 1024;
// The file's name in the folder.
inline constexpr const char* SettingsFileName = "settings";
