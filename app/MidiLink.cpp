#include "app/MidiLink.h"

#include <algorithm>
#include <cstdio>

#include "app/Diagnostics.h"
#include "keyboard/Instruments.h"
#include "midi/MidiMapping.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/MidiInbox.h"

using namespace tonlark;

namespace {

// Bytes taken from the inbox in one pass of the main loop: all it can hold.
constexpr size_t DrainBytes = plat::MidiInboxCapacity;
// Least time between two log lines about dropped input.
constexpr uint32_t DropReportMs = 1000;

}  // namespace

void MidiLink::SetOutput(MidiSend newSend, void* context) {
    send = newSend;
    sendContext = context;
}

bool MidiLink::StartRecording(const std::string& path, uint32_t nowMs, uint64_t testSpace,
                              std::string& refusal) {
    if (!recording.Open(path, nowMs, testSpace, refusal)) return false;
    // The instrument in force opens the track.
    if (sentProgram >= 0) {
        const uint8_t change[] = {static_cast<uint8_t>(0xC0 | outChannel), static_cast<uint8_t>(sentProgram)};
        recording.Add(nowMs, change, sizeof change);
    }
    return true;
}

std::string MidiLink::FinishRecording(uint32_t nowMs) { return recording.Finish(nowMs); }

void MidiLink::Send(uint32_t nowMs, const uint8_t* bytes, size_t length) {
    if (send) send(sendContext, bytes, length);
    recording.Add(nowMs, bytes, length);
}

void MidiLink::Drain(NotePlayer& player, uint32_t nowMs) {
    uint8_t bytes[DrainBytes];
    const size_t n = plat::MidiInboxTake(bytes, sizeof bytes);
    MidiMessage message;
    for (size_t i = 0; i < n; ++i)
        if (parser.Feed(bytes[i], message)) Apply(player, message);
    ReportDrops(nowMs, false);
    Poll(player, player.Program(), nowMs);
    recording.Update(nowMs);
}

void MidiLink::ReportDrops(uint32_t nowMs, bool last) {
    const uint64_t dropped = plat::MidiInboxDropped();
    if (dropped <= reportedDrops) return;
    if (!last && reportedDrops != 0 && nowMs - lastDropReportMs < DropReportMs) return;
    char line[120];
    std::snprintf(line, sizeof line,
                  "MIDI input: %llu messages dropped so far (they came faster than the organ takes them)",
                  static_cast<unsigned long long>(dropped));
    if (log) log->WriteLine(line);
    reportedDrops = dropped;
    lastDropReportMs = nowMs;
}

void MidiLink::ReleaseMidiNote(NotePlayer& player, int32_t note) {
    if (pressIds[note] != 0) player.ReleaseHeld(pressIds[note]);
    pressIds[note] = 0;
    sustained[note] = false;
}

void MidiLink::ReleaseEverything(NotePlayer& player) {
    player.SoundOff();
    std::fill(std::begin(pressIds), std::end(pressIds), 0);
    std::fill(std::begin(sustained), std::end(sustained), false);
}

void MidiLink::Apply(NotePlayer& player, const MidiMessage& m) {
    if (!player.Playing()) return;
    switch (m.kind) {
    case MidiKind::NoteOn:
        // The same note again while it sounds starts it anew.
        if (pressIds[m.data1] != 0) ReleaseMidiNote(player, m.data1);
        pressIds[m.data1] = player.PressMidiNote(m.data1, VelocityLoudness(m.data2), m.data2);
        break;
    case MidiKind::NoteOff:
        if (pedalDown && pressIds[m.data1] != 0) {
            sustained[m.data1] = true;
        } else {
            ReleaseMidiNote(player, m.data1);
        }
        break;
    case MidiKind::Controller:
        // Every controller goes on to the output, before what the organ does with it.
        SendChannel(plat::GetTickCount(), 0xB0, m.data1, m.data2);
        if (m.data1 == SustainController) {
            pedalDown = m.data2 >= 64;
            if (!pedalDown)
                for (int32_t note = 0; note < 128; ++note)
                    if (sustained[note]) ReleaseMidiNote(player, note);
        } else if (m.data1 == AllNotesOffController || m.data1 == AllSoundOffController) {
            ReleaseEverything(player);
        } else if (m.data1 == ResetControllersController) {
            // The pedal lifts and the bend returns to the centre.
            pedalDown = false;
            for (int32_t note = 0; note < 128; ++note)
                if (sustained[note]) ReleaseMidiNote(player, note);
            player.BendPitch(PitchBendCentre);
        }
        break;
    case MidiKind::PitchBend:
        player.BendPitch(m.data2 << 7 | m.data1);
        SendChannel(plat::GetTickCount(), 0xE0, m.data1, m.data2);
        break;
    case MidiKind::ProgramChange: {
        const auto command = static_cast<uint16_t>(InstrumentCommands[NearestInstrument(m.data1)].command);
        player.ChooseInstrument(command);
        break;
    }
    default:
        break;  // pressure: the organ's notes have no pressure to follow
    }
}

void MidiLink::SendChannel(uint32_t nowMs, uint8_t status, uint8_t data1, uint8_t data2, size_t length) {
    const uint8_t bytes[] = {static_cast<uint8_t>(status | outChannel), data1, data2};
    Send(nowMs, bytes, length);
}

void MidiLink::EndOutNote(uint32_t nowMs, uint8_t note) {
    if (outHolders[note] > 0 && --outHolders[note] == 0) SendChannel(nowMs, 0x80, note, 0);
}

void MidiLink::NoteStarted(const NotePlayer& player, int32_t handle, int32_t note, int32_t velocity,
                           int32_t program, uint32_t nowMs) {
    // What ended before this note goes first, so that a note ending and starting again on
    // the same key keeps its order.
    Poll(player, program, nowMs);
    if (note < 0 || note > 127) return;
    SendChannel(nowMs, 0x90, static_cast<uint8_t>(note), static_cast<uint8_t>(std::clamp(velocity, 1, 127)));
    // Every note kept sounds on a voice of its own, so there is always room; the oldest
    // would make way all the same.
    if (outCount == MaxVoiceCount) {
        EndOutNote(nowMs, out[0].note);
        std::copy(out + 1, out + outCount, out);
        --outCount;
    }
    out[outCount++] = OutNote{handle, static_cast<uint8_t>(note)};
    ++outHolders[note];
}

void MidiLink::Poll(const NotePlayer& player, int32_t program, uint32_t nowMs) {
    int32_t kept = 0;
    for (int32_t i = 0; i < outCount; ++i) {
        if (player.NoteSounding(out[i].handle)) {
            out[kept++] = out[i];
        } else {
            EndOutNote(nowMs, out[i].note);
        }
    }
    outCount = kept;
    if (program != sentProgram && program >= 0 && program <= 127) {
        SendChannel(nowMs, 0xC0, static_cast<uint8_t>(program), 0, 2);
        sentProgram = program;
    }
}

void MidiLink::EndAll(uint32_t nowMs) {
    ReportDrops(nowMs, true);  // the count since the last line, which a flood may not have had
    for (int32_t i = 0; i < outCount; ++i) EndOutNote(nowMs, out[i].note);
    outCount = 0;
}
