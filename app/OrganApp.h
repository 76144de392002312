// OrganApp: the one application object. It owns the two pixel surfaces of the picture, the
// synthesiser, the keyboard model, the sound stream, the log and the message boxes, two
// timers, the flags that tie input, drawing and sound together, and three heap buffers
// (one sound block and two pixel arrays) that start-up allocates and shutdown frees. The
// organ object (app/Organ.h) holds the run's one instance beside the display and the panel
// it is given; everything here runs on the user-interface thread.
#pragma once

#include <cstdint>

#include "app/Diagnostics.h"
#include "app/HeldNotes.h"
#include "app/InCycleMidi.h"
#include "app/MidiLink.h"
#include "app/NotePlayer.h"
#include "app/TickTimer.h"
#include "gfx/Surface.h"
#include "app/display/DrawingControl.h"
#include "keyboard/Keyboard.h"
#include "app/panel/ChordPanel.h"
#include "app/stream/Sndout.h"
#include "platform/kernel/FaultPlan.h"
#include "platform/kernel/PulledSound.h"
#include "sound/PulledSynth.h"
#include "sound/Synth.h"

class BlitBuf;
struct ControlAccess;

// How start-up ended: ready, or why not. The value is the code its error box shows (for a
// display that cannot be made, the display's own code; 2 for the handheld's).
enum class StartupResult : int32_t {
    Ready = 0,
    NoDisplay = 2,    // the display's bitmap cannot be made, or the drawing area is too small
    OutOfMemory = 5,  // start-up's buffers cannot be allocated
};

// Samples in a sound block of ms milliseconds at 22050 Hz, rounded: 100 ms give the
// handheld's 2205, 10 ms give 221, 5 ms give 110.
constexpr int32_t BlockSamplesForMs(int32_t ms) { return (ms * 2205 + 50) / 100; }
inline constexpr int32_t HandheldBlockSamples = BlockSamplesForMs(100);

// The drawing control and the chord panel report to it (app/InputHandlers.cpp).
class OrganApp final : public DrawingControlClient, public ChordPanelClient, public NotePlayer {
public:
    OrganApp(BlitBuf* display, ControlAccess* panel);

    // One pass of the frame loop: render, repaint and hand over a block (see the .cpp).
    void FrameTick();
    // With a pulled device: this thread's synthesiser (the books) catches up with the
    // frames the device has played, so that the notes that ended there have ended here.
    // Nothing otherwise.
    void FollowBooks();
    // The longest wait of a frame for input while a pulled device makes the sound: the
    // frame loop then has nothing to do at a pace of its own, and what it must answer
    // ends the wait itself (input, the MIDI inbox, a note's end, UiWake.h). It still looks
    // four times a second for what only it watches (a raise request, a lost server).
    static constexpr uint32_t PulledIdleWaitMs = 250;
    uint32_t frameWaitMs = 10;  // the wait for input the last frame with a pulled device set
    void PaintIfReady();
    void PaintRectIfReady(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void Pause();
    void Resume();

    // Start-up and shutdown. The fault plan's allocation and display failures are made here.
    StartupResult Startup(int32_t width, int32_t height, const plat::FaultPlan& faults = {});
    // True when the three buffers are there; none is kept otherwise.
    bool AllocateBuffers(int32_t width, int32_t height, const plat::FaultPlan& faults = {});
    void InitComponents(int32_t width, int32_t height);
    void Shutdown();

    // Menu and button commands that the main window does not handle itself; true when
    // the command was handled.
    bool HandleCommand(uint16_t command);

    // The Test menu's commands.
    void TimeTest();
    void ShowStatistics();
    void ApiTest();
    void DisplayTest();  // "Test": the display's text and character test
    void TestAll();      // "Test All": display, synthesiser and API tests in turn

    // Input handlers, called by the chord panel and the drawing control between frames.
    bool OnStylusDown(int16_t x, int16_t y) override;
    bool OnStylusUp(int16_t x, int16_t y) override;
    bool OnStylusMove(int16_t x, int16_t y) override;
    bool OnDownKey() override;
    void OnChordPanelSelection(int controlId) override;
    // The keys' next or previous chord type or inversion (by +1 or -1, round the ends): the
    // list's next entry chosen, as a tap on it chooses it.
    void StepListChoice(int controlId, int by);

    // Fills the chord panel's lists at start-up and puts it in step with the keyboard.
    void FillChordPanel();

    // Notes held down by inputs with a release of their own: the computer keyboard, a MIDI
    // keyboard (app/HeldNotes.cpp). Whatever the input, a press acts as a tap in the middle
    // of the note's key: in single-note mode the note sounds and its key is drawn held, in
    // chord mode the chosen chord on that root sounds and is marked and named, and the
    // panel follows as after a tap. Its notes sound until the press is released, which
    // lets them go with their instrument's release. loudness is on the keyboard's scale
    // (a tap in a key's middle gives velocityMax, 120; 0 to 127 are taken).
    // A note without a key (below 36, above 83) sounds too, and the range marker shows
    // while it is held; in chord mode its chord sounds, the marks on the keys stay.
    // velocity is what the MIDI output sends for the press's notes (the loudness when left
    // out). PressNote returns the press's id, or 0 for a note outside MIDI's 0 to 127; with
    // HeldNotes::Capacity presses held, the oldest is released first.
    int32_t PressNote(int32_t note, int32_t loudness, int32_t velocity = -1) override;
    // A MIDI press: the voices the device's own MIDI player started for it are taken over.
    int32_t PressMidiNote(int32_t note, int32_t loudness, int32_t velocity) override;
    bool ReleaseHeld(int32_t id) override;
    bool ReleaseNote(int32_t note) override;
    void ReleaseAllNotes() override;
    void SoundOff() override;
    void BendPitch(int32_t value) override { SynthPitchBend(value); }
    int32_t HeldNoteCount() const { return held.Count(); }

    // The note player's other calls (app/NotePlayer.h).
    bool Playing() const override { return ready; }
    int32_t StartNote(int32_t program, int32_t loudness, int32_t note, int32_t durationMs,
                      int32_t velocity) override;
    // The same with the hold given: a press's notes (PressNote) sustain by pressHold.
    int32_t StartNote(int32_t program, int32_t loudness, int32_t note, int32_t durationMs, int32_t velocity,
                      tonlark::NoteHold hold);
    bool NoteSounding(int32_t handle) const override { return synth.NoteSounding(handle); }
    int32_t TapLoudness() const override { return keyboard.GetVelocityMax(); }
    int32_t Program() const override { return keyboard.GetProgram(); }
    void ChooseInstrument(uint16_t command) override;
    // What ChooseInstrument goes through when set: the main window's Instruments command, so
    // that the caption and the menu's check follow; HandleCommand alone when not.
    using InstrumentSelect = void (*)(void* context, uint16_t command);
    void SetInstrumentSelect(InstrumentSelect select, void* context);

    // The synthesiser's NoteOn and NoteOff, and with a pulled sound device the same told
    // to the device's synthesiser, stamped with the time: the user-interface thread's
    // synthesiser then only keeps the books (which voice plays which note, when it ends).
    int32_t SynthNoteOn(int8_t program, int8_t loudness, int8_t note, int32_t durationMs, float referenceHz,
                        tonlark::NoteHold hold = tonlark::NoteHold::Decays);
    void SynthNoteOff(int32_t voiceIndex);
    // The device's own MIDI player (a JACK client's MIDI input sounds in its period), and
    // the adoption of the voices it started by the press of note that MidiLink plays
    // between BeginAdoption and EndAdoption.
    InCycleMidi& DeviceMidi() { return deviceMidi; }
    void BeginAdoption(uint8_t note);
    void EndAdoption() { adoptionActive = false; }

    // The synthesiser's pitch bend (Synth::SetPitchBend), the device's synthesiser told as well.
    void SynthPitchBend(int32_t value);
    // The pulled device's counts for the statistics: its name, periods, dropouts, period
    // length; false when the sound goes through the wave-out stream.
    bool PulledCounts(const char*& name, plat::PulledSoundCounts& counts) const;

    tonlark::Surface overlay;        // top layer, 0 transparent; drawn on by the tests only
    tonlark::Surface background;     // bottom layer: white with the keyboard
    BlitBuf* display = nullptr;      // the static display object; not owned
    ControlAccess* panel = nullptr;  // accessor of the chord panel's controls; not owned
    tonlark::Synth synth;
    tonlark::Keyboard keyboard;
    TickTimer frameTimer;             // time between frames, summed into elapsedMs
    TickTimer soundTimer;             // ticked in unpaused frames while the synth sounds
    bool ready = false;               // started and not shutting down: windows may paint
    bool paused = false;              // the main window is inactive
    bool audioAvailable = false;      // the sound output opened at start-up
    bool repaintPending = false;      // the picture changed since the last repaint
    int32_t blockLength = 0;          // samples per sound block
    uint32_t playingIdleWaitMs = 10;  // the frame's longest wait for input while sound plays
    // The block length start-up takes (the program's --latency); the handheld's by default.
    int32_t startupBlockLength = HandheldBlockSamples;
    uint32_t elapsedMs = 0;                // running time since start-up, paused frames excluded
    int32_t countedMs = 0;                 // time base of the frames-per-second figure
    int32_t frameCount = 0;                // frames counted for that figure
    int16_t* sampleBlock = nullptr;        // owned: blockLength samples
    uint16_t* backgroundPixels = nullptr;  // owned: width x height pixels of background
    uint16_t* overlayPixels = nullptr;     // owned: width x height pixels of overlay
    bool keyRangeShown = false;            // the keys the computer keyboard reaches are marked
    bool silenceAsked = false;             // --no-audio: a sound device that does not open is no error
    // The pulled device's synthesiser, while a pulled device plays (see SynthNoteOn); the
    // frames of it that this thread's synthesiser has followed.
    tonlark::PulledSynth* pulled = nullptr;
    // The synthesiser that a pulled device renders on its own thread.
    tonlark::PulledSynth deviceSynth;
    // Its MIDI player, for a device that plays MIDI in its period.
    InCycleMidi deviceMidi{deviceSynth};
    plat::PulledSound* pulledDevice = nullptr;
    uint64_t followedFrames = 0;
    int64_t pulledOpenedNs = 0;      // when it opened, for the times in the log
    InCycleMidi* inCycle = nullptr;  // set when the device plays MIDI in its period
    HeldNotes held;                  // the presses held down (see PressNote)
    // How the notes of a press run while it is held (the program's --sustain): as the
    // handheld's unless told otherwise.
    tonlark::NoteHold pressHold = tonlark::NoteHold::Decays;
    MidiLink midi;            // MIDI in and out, and the MIDI recording
    Diagnostics diagnostics;  // the log and the message boxes
    Sndout stream;            // the sound output stream of a pushed device

private:
    // Puts the panel in step with the keyboard's mode after a press: "---" and no
    // selection in single-note mode, the chord's root and the lists' choices in chord mode.
    // In single-note mode with two or more notes held, the panel names their chord
    // instead: its type, its inversion and its root, or "?" when they are none.
    void ShowKeyboardInPanel();
    // The chord of the held notes in the panel (single-note mode).
    void ShowHeldChordInPanel();
    // Releases the three heap buffers, those that are there, and forgets them.
    void FreeBuffers();
    // Opens the registered pulled device; false when there is none. code is the device's.
    bool OpenPulledSound(uint32_t& code);
    // A frame with a pulled device: the books follow what the device played (FollowBooks),
    // and the device's dropouts go to the log.
    void FollowPulledSound();

    bool lastFrameSent = false;  // the previous frame handed a block over
    Adoption adopting;           // the device's voices the press being played takes
    int32_t adoptingUsed = 0;
    bool adoptionActive = false;
    // Tells the device's MIDI player what a press sounds now.
    void PublishPressPlan();
    InstrumentSelect instrumentSelect = nullptr;
    void* instrumentSelectContext = nullptr;  // not owned
};
