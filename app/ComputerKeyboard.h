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
// always lie on the organ's 48 keys; a key whose note lies above them (] is 91 at the top)
// sounds as a MIDI note beyond the keyboard does, with the range marker's arrow.
//
// The home row's two free ends step the loudness of the keys: A softer, ' (apostrophe)
// louder, through VelocitySteps; the caption box shows the new velocity for CaptionMs. The
// space bar is the sustain pedal: while it is down, keys let go of keep sounding until it
// comes up (a key pressed again starts its note anew). With the key range shown (an option
// of the program), a green bar under the keys marks the notes the keys reach.
//
// A press acts as a tap in the middle of its key (OrganApp::PressNote) and its note holds
// until the key comes up; auto-repeat is ignored. Keys play only while nothing is open
// over the organ (no menu, list, box or dialog); otherwise, and with Ctrl held, keys keep
// their usual meaning. Runs on the user-interface thread, from the window system's key hook.
#pragma once

#include <cstdint>

#include "platform/kernel/Backend.h"

class OrganApp;

class ComputerKeyboard {
public:
    static constexpr int32_t LowestBase = 36;
    static constexpr int32_t StartBase = 48;
    static constexpr int32_t HighestBase = 60;
    static constexpr int32_t MaxHeld = 32;
    // The keys' loudness on the keyboard's scale (120 is a tap in a key's middle), which is
    // also the velocity their notes go out with; the start is 120.
    static constexpr int32_t VelocitySteps[] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 127};
    static constexpr int32_t StartVelocity = 120;
    static constexpr int32_t CaptionMs = 1500;
    // The notes the keys reach from a base: Z's C up to ]'s G.
    static constexpr int32_t RangeSemitones = 31;

    // The semitone above the range's C that the key at a physical position plays, or -1 for
    // a key that plays nothing.
    static int32_t Semitone(uint16_t position);

    // One raw key press or release. playable: nothing is open over the organ, so its keys
    // may play. True when the key was taken (it played, released, moved the range, stepped
    // the velocity, worked the pedal or was an auto-repeat of such a key); false when it goes
    // on to the window system as usual.
    bool OnKey(OrganApp& app, const plat::RawInput& key, bool playable);
    // Puts the instrument's caption back once the velocity has been shown long enough.
    void Tick(OrganApp& app, uint32_t nowMs);
    // Milliseconds from nowMs until Tick has something to do; UINT32_MAX when nothing waits.
    uint32_t MsUntilDue(uint32_t nowMs) const;

    // The C that Z plays.
    int32_t Base() const { return base; }
    int32_t Velocity() const { return velocity; }
    bool SustainDown() const { return sustainDown; }
    // Keys held down that play.
    int32_t HeldKeys() const;
    // Presses let go of while the pedal is down, still sounding.
    int32_t SustainedNotes() const;

    // Setting the range and velocity (a value between the steps is kept as it is; values
    // outside are brought to the nearest end). SetBase takes 36, 48 or 60, else nothing.
    // Both redraw nothing; ShowRange draws the range bar when the app shows it.
    bool SetBase(int32_t newBase);
    void SetVelocity(int32_t newVelocity);
    void ShowRange(OrganApp& app) const;

private:
    struct Held {
        uint16_t position = 0;  // 0: free
        int32_t id = 0;         // the press (OrganApp::PressNote)
    };
    struct Sustained {
        int32_t id = 0;  // 0: free
        int32_t note = 0;
    };
    Held* Find(uint16_t position);
    void StepVelocity(OrganApp& app, int32_t direction, uint32_t nowMs);
    void Sustain(OrganApp& app, int32_t id);
    void LiftPedal(OrganApp& app);

    int32_t base = StartBase;
    int32_t velocity = StartVelocity;
    bool sustainDown = false;
    bool captionShown = false;  // the velocity stands in the caption box
    uint32_t captionSinceMs = 0;
    Held held[MaxHeld];
    Sustained sustained[MaxHeld];
    OrganApp* hookApp = nullptr;  // what the installed key hook plays; not owned
    friend void InstallComputerKeyboard(ComputerKeyboard&, OrganApp&);
    friend void RemoveComputerKeyboard(ComputerKeyboard&);
    friend bool ComputerKeyHook(void*, const plat::RawInput&);
};

// Installs the window system's key hook that plays app's keyboard from the computer
// keyboard keys (while nothing is open over the main window); Remove takes it away and lets
// go of every key still held. Install also draws the key range bar when the app shows it.
void InstallComputerKeyboard(ComputerKeyboard& keys, OrganApp& app);
void RemoveComputerKeyboard(ComputerKeyboard& keys);
