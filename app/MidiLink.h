// MidiLink: the organ as a MIDI instrument. Input: the bytes of the MIDI inbox, parsed and
// played through the note player (a note-on presses a note as a key of the computer
// keyboard does, a note-off releases it), with the sustain pedal, all-notes-off,
// all-sound-off, reset-all-controllers, pitch bend and program changes. Output, on one
// channel: every note the organ starts, from any input, and its end, every change of
// instrument, and the controllers and pitch bends received, sent to the MIDI output port
// when one is open and written into the MIDI recording when one is made.
//
// A note out ends when the player says its note no longer sounds (released, its duration
// passed, or another note took its voice); notes that end together go out in the order
// they started. A key that several notes sound (overlapping chords that share a note) goes
// out with a note-on for each and one note-off, when the last of them ends, so that a
// receiver never cuts it while the organ still holds it. Everything here runs on the
// user-interface thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/Diagnostics.h"
#include "app/NotePlayer.h"
#include "midi/MidiParser.h"
#include "app/MidiRecorder.h"
#include "sound/Synth.h"

// Where the organ's MIDI goes besides the recording: the output port.
using MidiSend = void (*)(void* context, const uint8_t* bytes, size_t length);

class MidiLink {
public:
    // Channel of everything the organ sends, 0 to 15 (0 is MIDI channel 1); 0 until set.
    void SetOutChannel(uint8_t channel) { outChannel = static_cast<uint8_t>(channel & 0x0F); }

    void SetOutput(MidiSend send, void* context);
    // Where the link says how much MIDI input was dropped; nowhere when null.
    void SetLog(DebugLog* newLog) { log = newLog; }

    // The recording: from nowMs on, what the organ sends also goes into the MIDI file at
    // path, written as it is played (see MidiRecorder). False with refusal when the file
    // cannot be written there.
    bool StartRecording(const std::string& path, uint32_t nowMs, uint64_t testSpace, std::string& refusal);
    bool Recording() const { return recording.Recording(); }
    // Ends the notes still sounding and the file; "" when the whole recording is in it,
    // otherwise the problem (said when it happened).
    std::string FinishRecording(uint32_t nowMs);

    // Takes what waits in the MIDI inbox and plays it; then sends what changed (Poll).
    void Drain(NotePlayer& player, uint32_t nowMs);
    // One message from outside.
    void Apply(NotePlayer& player, const tonlark::MidiMessage& message);

    // A note the player has just started (handle as it gave it out) with its MIDI velocity.
    void NoteStarted(const NotePlayer& player, int32_t handle, int32_t note, int32_t velocity,
                     int32_t program, uint32_t nowMs);
    // Sends the ends of notes that no longer sound, and a changed instrument.
    void Poll(const NotePlayer& player, int32_t program, uint32_t nowMs);
    // Ends every note out (the organ closes): their note-offs go out now.
    void EndAll(uint32_t nowMs);

    // Messages the inbox dropped that the log has been told about.
    uint64_t reportedDrops = 0;

private:
    void Send(uint32_t nowMs, const uint8_t* bytes, size_t length);
    // Says in the log how many messages the inbox dropped: at most once a second, and at
    // the end (last) whatever the last line did not count.
    void ReportDrops(uint32_t nowMs, bool last);
    void ReleaseMidiNote(NotePlayer& player, int32_t note);
    void ReleaseEverything(NotePlayer& player);
    // Sends a channel message of the organ on its channel.
    void SendChannel(uint32_t nowMs, uint8_t status, uint8_t data1, uint8_t data2, size_t length = 3);
    // One of a key's notes has ended: the key's note-off goes out when no other note sounds it.
    void EndOutNote(uint32_t nowMs, uint8_t note);

    struct OutNote {
        int32_t handle = 0;
        uint8_t note = 0;
    };

    tonlark::MidiParser parser;
    MidiRecorder recording;
    DebugLog* log = nullptr;  // not owned
    MidiSend send = nullptr;
    void* sendContext = nullptr;          // not owned
    OutNote out[tonlark::MaxVoiceCount];  // the notes sent that sound, in the order they started
    int32_t outCount = 0;
    uint8_t outHolders[128] = {};  // the notes of out sounding each key
    uint8_t outChannel = 0;
    int32_t sentProgram = -1;    // the instrument last sent; -1 none yet
    int32_t pressIds[128] = {};  // the held press of each MIDI note, 0 none
    bool sustained[128] = {};    // released while the pedal is down
    bool pedalDown = false;
    uint32_t lastDropReportMs = 0;
};
