// ComputerKeyboard: the computer keyboard played as the organ's keys, by where the keys sit
// rather than what they print, so that every layout gives the same piano:
//
//     number row   2 3   5 6 7   9 0   =        black keys of the upper octave
//     top row     Q W E R T Y U I O P [ ]       white keys of the upper octave, C to G
//     home row     S D   G H J   L ;            black keys of the lower octave
//     bottom row   Z X C V B N M , . /          white keys of the lower octave, C to E
//
// Z plays the range's C (base), Q the C an octave above; the bottom row runs on into the
// upper octave (comma is Q's C again). The left and right arrow keys move the range an
// octave down and up: its C is 36, 48 (the start) or 60, so the two octaves from Z to U
// always lie on the organ's 48 keys; a key whose note lies above the keyboard plays nothing.
//
// A press acts as a tap in the middle of its key (NotePlayer::PressNote) and its note holds
// until the key comes up; auto-repeat is ignored. Keys play only while nothing is open
// over the organ (no menu, list, box or dialog); otherwise, and with Ctrl held, keys keep
// their usual meaning. Runs on the user-interface thread, from the window system's key hook.
#pragma once

#include <cstdint>

#include "app/NotePlayer.h"
#include "platform/kernel/Backend.h"

class ComputerKeyboard {
public:
    static constexpr int32_t LowestBase = 36;
    static constexpr int32_t StartBase = 48;
    static constexpr int32_t HighestBase = 60;
    static constexpr int32_t MaxHeld = 32;

    // The semitone above the range's C that the key at a physical position plays, or -1 for
    // a key that plays nothing.
    static int32_t Semitone(uint16_t position);

    // One raw key press or release. playable: nothing is open over the organ, so its keys
    // may play. True when the key was taken (it played, released, moved the range or was an
    // auto-repeat of a playing key); false when it goes on to the window system as usual.
    bool OnKey(NotePlayer& player, const plat::RawInput& key, bool playable);

    // The C that Z plays.
    int32_t Base() const { return base; }
    // Keys held down that play.
    int32_t HeldKeys() const;

private:
    struct Held {
        uint16_t position = 0;  // 0: free
        int32_t id = 0;         // the press (NotePlayer::PressNote); 0 for a key above the keyboard
    };
    Held* Find(uint16_t position);

    int32_t base = StartBase;
    Held held[MaxHeld];
};

// Installs the window system's key hook that plays the application's keyboard from the
// computer keyboard (theApp, while nothing is open over the main window); Remove takes it
// away and lets go of every key still held.
void InstallComputerKeyboard();
void RemoveComputerKeyboard();
