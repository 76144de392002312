// The playing settings end to end, through the program's options: held notes that keep
// their level, the voices and the choice of the voice a note takes, pitch bend, and the
// MIDI output of overlapping chords; each measured from what the program recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/e2e/Harness.h"
#include "tests/midi/SmfReader.h"

namespace {

using namespace harness;

constexpr double Rate = 22050.0;
constexpr double Pi = 3.14159265358979323846;

// The first sample of the recording that is not silence.
size_t FirstSound(const std::vector<int16_t>& wav) {
    size_t at = 0;
    while (at < wav.size() && wav[at] == 0) ++at;
    return at;
}

// The RMS of one block (100 ms) from seconds after the sample start.
double Rms(const std::vector<int16_t>& wav, size_t start, double seconds) {
    const size_t from = start + static_cast<size_t>(seconds * Rate);
    double sum = 0;
    size_t n = 0;
    for (size_t i = from; i < from + Block && i < wav.size(); ++i, ++n)
        sum += static_cast<double>(wav[i]) * wav[i];
    return n ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
}

// The amplitude of a sine of hz in length samples from from, under a Hann window.
double ToneLevel(const std::vector<int16_t>& wav, size_t from, size_t length, double hz) {
    double re = 0, im = 0, weight = 0;
    for (size_t i = 0; i < length && from + i < wav.size(); ++i) {
        const double w = 0.5 - 0.5 * std::cos(2 * Pi * static_cast<double>(i) / static_cast<double>(length));
        const double phase = 2 * Pi * hz * static_cast<double>(i) / Rate;
        re += w * wav[from + i] * std::cos(phase);
        im += w * wav[from + i] * std::sin(phase);
        weight += w;
    }
    return 2 * std::hypot(re, im) / weight;
}

// The strongest frequency between low and high Hz, to a tenth of a hertz.
double PeakFrequency(const std::vector<int16_t>& wav, size_t from, size_t length, double low, double high) {
    double best = low, level = -1;
    for (double hz = low; hz <= high; hz += 1.0)
        if (const double l = ToneLevel(wav, from, length, hz); l > level) level = l, best = hz;
    for (double hz = best - 1; hz <= best + 1; hz += 0.1)
        if (const double l = ToneLevel(wav, from, length, hz); l > level) level = l, best = hz;
    return best;
}

double NoteHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// A note held 3 s: with the desktop's sustain the instruments that sustain keep their level
// within a few percent and die away once it is let go; the piano dies away while held, and
// with the handheld's setting (the headless default) every one of them fades.
TEST(HeldNoteLevel, SustainsUntilReleasedOnTheSustainedInstruments) {
    const struct {
        int program;
        bool sustains;
    } instruments[] = {{19, true}, {21, true}, {40, true}, {73, true}, {0, false}, {26, false}};
    for (const auto& instrument : instruments) {
        for (const bool desktop : {true, false}) {
            SCOPED_TRACE(::testing::Message()
                         << "program " << instrument.program << (desktop ? ", held" : ", handheld"));
            Sandbox box;
            const std::string script = "program " + std::to_string(instrument.program) +
                                       "\nwait 200\nnoteon 60 127\nwait 3000\nnoteoff 60\nwait 5000\n";
            const Outcome run = desktop ? box.Script(script, {"--sustain", "held"}) : box.Script(script);
            ASSERT_EQ(run.status, 0) << run.err;
            const std::vector<int16_t> wav = ReadWav(box.Path("rec.wav"));
            const size_t start = FirstSound(wav);
            ASSERT_LT(start, wav.size());
            const double at05 = Rms(wav, start, 0.5), at15 = Rms(wav, start, 1.5),
                         at29 = Rms(wav, start, 2.9);
            ASSERT_GT(at05, 1000);
            if (desktop && instrument.sustains) {
                EXPECT_NEAR(at15 / at05, 1.0, 0.03) << at05 << " / " << at15 << " / " << at29;
                EXPECT_NEAR(at29 / at05, 1.0, 0.03) << at05 << " / " << at15 << " / " << at29;
                // Let go at 3.0 s: it dies away with its release, to nothing.
                EXPECT_LT(Rms(wav, start, 3.4), at29 * 0.9);
                EXPECT_LT(Rms(wav, start, 7.5), 1.0);
            } else {
                EXPECT_LT(at29, at05 * 0.6) << at05 << " / " << at15 << " / " << at29;
            }
        }
    }
}

// Ten organ notes held from the bass up, one a frame. Notes chosen so that no harmonic of one
// lies on another's fundamental: each note's fundamental in the last second shows whether
// it still sounds.
TEST(Voices, TenHeldNotesOnThirtyTwoAndOnEightVoices) {
    const int notes[10] = {36, 38, 40, 42, 44, 46, 49, 51, 53, 67};
    std::string script = "program 19\n";  // the church organ
    for (int n : notes) script += "noteon " + std::to_string(n) + " 40\nwait 100\n";
    script += "wait 1500\n";
    const auto levels = [&](const std::vector<std::string>& options) {
        Sandbox box(options.empty() ? "defaults" : options[1]);
        const Outcome run = box.Script(script, options);
        EXPECT_EQ(run.status, 0) << run.err;
        const std::vector<int16_t> wav = ReadWav(box.Path("rec.wav"));
        const size_t second = static_cast<size_t>(Rate);
        std::vector<double> out;
        for (int n : notes)
            out.push_back(wav.size() > second ? ToneLevel(wav, wav.size() - second, second, NoteHz(n)) : 0);
        return out;
    };
    const std::vector<double> all = levels({"--polyphony", "32", "--sustain", "held"});
    const std::vector<double> quietest = levels(
        {"--polyphony", "8", "--voice-choice", "quietest", "--sustain", "held"});
    const std::vector<double> handheld = levels({});
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(::testing::Message() << "note " << notes[i]);
        EXPECT_GT(all[i], 100) << "32 voices: every note sounds";
        // Eight voices, the desktop's choice: the two softest notes above the bass gave up
        // theirs (the 8th to the 9th, the 9th to the 10th); the bass sounds on.
        const bool cut = i == 7 || i == 8;
        if (cut) {
            EXPECT_LT(quietest[i], all[i] * 0.05);
        } else {
            EXPECT_GT(quietest[i], all[i] * 0.5);
        }
        // The handheld's choice takes the longest-running: the two lowest are cut.
        if (i < 2) {
            EXPECT_LT(handheld[i], all[i] * 0.05) << "the handheld cuts the bass";
        } else {
            EXPECT_GT(handheld[i], 10);
        }
    }
}

// A pitch bend bends the sounding note, up to two semitones either way, and goes out with
// the MIDI; the centre gives the note back its own pitch.
TEST(PitchBend, BendsTheNoteAsMeasuredAndGoesOut) {
    Sandbox box;
    const Outcome bent = box.Script(
        "program 73\nnoteon 69 100\nwait 1000\nmidi E0 7F 7F\nwait 1000\nmidi E0 00 40\n"
        "wait 1000\nmidi E0 00 00\nwait 1000\nnoteoff 69\n",
        {"--record-midi", box.Path("out.mid")});
    ASSERT_EQ(bent.status, 0) << bent.err;
    const std::vector<int16_t> wav = ReadWav(box.Path("rec.wav"));
    const size_t start = FirstSound(wav);
    const struct {
        double at, hz;
    } segments[] = {{0.2, 440.0},
                    {1.2, 440.0 * std::pow(2.0, 2.0 * 8191 / 8192 / 12)},
                    {2.2, 440.0},
                    {3.2, 440.0 * std::pow(2.0, -2.0 / 12)}};
    for (const auto& s : segments) {
        SCOPED_TRACE(::testing::Message() << "from " << s.at << " s");
        const size_t from = start + static_cast<size_t>(s.at * Rate);
        ASSERT_LT(from + 16384, wav.size());
        EXPECT_NEAR(PeakFrequency(wav, from, 16384, 350, 550), s.hz, 1.0);
    }
    const std::string bytes = ReadFile(box.Path("out.mid"));
    SmfFile f;
    ASSERT_EQ(ReadSmf(std::vector<uint8_t>(bytes.begin(), bytes.end()), f), "");
    std::vector<std::vector<uint8_t>> bends;
    for (const SmfEvent& e : f.events)
        if ((e.bytes[0] & 0xF0) == 0xE0) bends.push_back(e.bytes);
    EXPECT_EQ(bends, (std::vector<std::vector<uint8_t>>{
                         {0xE0, 0x7F, 0x7F}, {0xE0, 0x00, 0x40}, {0xE0, 0x00, 0x00}}));
}

// Two overlapping chords in chord mode that share a key, on channel 3, with the pedal and
// the modulation wheel passed through: the shared key's note off comes only when the second
// chord lets it go, after both chords' note ons.
TEST(MidiOutput, OverlappingChordsEndTheSharedKeyOnce) {
    Sandbox box;
    const Outcome run = box.Script(
        "tap 190 10\nselect chord 0\nnoteon 60 100\nwait 500\nnoteon 64 90\nwait 500\n"
        "controller 1 20\nnoteoff 60\nwait 500\ncontroller 64 127\nnoteoff 64\nwait 500\n"
        "controller 64 0\nwait 500\n",
        {"--record-midi", box.Path("out.mid"), "--midi-channel", "3"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string bytes = ReadFile(box.Path("out.mid"));
    SmfFile f;
    ASSERT_EQ(ReadSmf(std::vector<uint8_t>(bytes.begin(), bytes.end()), f), "");
    std::vector<std::vector<uint8_t>> channel;
    for (const SmfEvent& e : f.events)
        if (e.bytes[0] < 0xF0) channel.push_back(e.bytes);
    const std::vector<std::vector<uint8_t>> want{
        {0xC2, 0},                                          // the piano
        {0x92, 60, 100}, {0x92, 64, 100}, {0x92, 67, 100},  // C E G
        {0x92, 64, 90},  {0x92, 68, 90},  {0x92, 71, 90},   // E G# B
        {0xB2, 1, 20},   {0x82, 60, 0},   {0x82, 67, 0},    // C's chord let go: not E
        {0xB2, 64, 127}, {0xB2, 64, 0},                     // E's chord under the pedal
        {0x82, 64, 0},   {0x82, 68, 0},   {0x82, 71, 0},    // and let go when it lifts
    };
    EXPECT_EQ(channel, want);
}

// The handheld's settings named on the command line are the headless defaults, byte for
// byte, on a run that would tell them apart: taps, twelve held organ notes on eight voices,
// a bend; the desktop's settings make another recording of it.
TEST(HandheldSettings, NamedAreTheDefaultsByteForByte) {
    std::string script = "program 19\ntap 18 179\n";
    for (int n = 0; n < 12; ++n) script += "noteon " + std::to_string(40 + 3 * n) + " 100\nwait 100\n";
    script += "midi E0 00 50\nwait 500\ncontroller 123 0\nwait 3000\n";
    const auto record = [&](const std::vector<std::string>& options) {
        Sandbox box(options.empty() ? "defaults" : options[1]);
        const Outcome run = box.Script(script, options);
        EXPECT_EQ(run.status, 0) << run.err;
        return ReadFile(box.Path("rec.wav"));
    };
    const std::string defaults = record({});
    ASSERT_GT(defaults.size(), 100000u);
    EXPECT_TRUE(record({"--sustain", "handheld", "--polyphony", "8", "--voice-choice", "handheld",
                        "--midi-channel", "1"}) == defaults);
    EXPECT_FALSE(record({"--sustain", "held", "--polyphony", "32", "--voice-choice", "quietest"}) ==
                 defaults);
}

}  // namespace
