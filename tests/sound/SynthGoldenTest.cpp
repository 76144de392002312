// Pins the exact samples of a few notes, so that any restructuring of the synthesiser's
// arithmetic (block sizes, loop order, vector forms) must stay bit-exact.
#include "sound/Synth.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "tests/sound/PlainRender.h"

using namespace tonlark;

namespace {

// Renders one fixed scenario through a chosen render function and mixing path and compares a hash
// of all its samples with a constant, then checks the first and some later samples of single notes
// against literal values. RenderScenario feeds the notes and hands each stretch between them to
// RenderInPieces, which splits it into calls of the length under test. BuildWaveTables must run
// before anything is rendered. At this rate a block of 2205 samples is a tenth of a second.
constexpr int32_t Rate = 22050;
constexpr int32_t BlockLength = 2205;

// 64-bit FNV-1a over the samples as little-endian 16-bit values.
uint64_t Fnv1a(const std::vector<int16_t>& samples) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (int16_t s : samples) {
        const uint16_t u = static_cast<uint16_t>(s);
        for (uint8_t byte : {static_cast<uint8_t>(u & 0xFF), static_cast<uint8_t>(u >> 8)}) {
            hash ^= byte;
            hash *= 0x100000001b3ull;
        }
    }
    return hash;
}

using RenderFunction = void (*)(Synth&, int16_t*, int32_t);

void SynthRender(Synth& synth, int16_t* samples, int32_t count) { synth.Render(samples, count); }

// Renders count samples in calls of at most piece samples each, appending them to out.
void RenderInPieces(Synth& synth, int32_t count, int32_t piece, std::vector<int16_t>& out,
                    RenderFunction render) {
    std::vector<int16_t> block(static_cast<size_t>(piece));
    while (count > 0) {
        const int32_t n = std::min(piece, count);
        render(synth, block.data(), n);
        out.insert(out.end(), block.begin(), block.begin() + n);
        count -= n;
    }
}

// A piano chord, a music box and a drum over it, all notes off, then nine notes of mixed
// patches on eight voices (the last steals one), rendered until every voice has ended.
std::vector<int16_t> RenderScenario(int32_t piece, RenderFunction render = SynthRender,
                                    MixPath path = MixPath::Best) {
    Synth synth{};
    synth.UseMixPath(path);
    synth.Setup(Rate);
    std::vector<int16_t> out;
    for (int8_t note : {60, 64, 67}) {
        synth.NoteOn(0, 100, note, 3000, 440.0f);
    }
    RenderInPieces(synth, 3 * BlockLength, piece, out, render);
    synth.NoteOn(10, 127, 72, 3000, 440.0f);
    synth.NoteOn(118, 120, 45, 500, 440.0f);
    RenderInPieces(synth, 2 * BlockLength, piece, out, render);
    synth.NoteOff(-1);
    struct Note {
        int8_t program, loudness, note;
        int32_t ms;
    };
    const Note notes[] = {
        {19, 110, 48, 1500}, {40, 127, 76, 800},  {64, 90, 55, 2000},
        {73, 127, 79, 1000}, {78, 127, 84, 1000}, {26, 127, 39, 4},
        {21, 100, 62, 1000}, {22, 100, 65, 1000}, {127, 127, 50, 100},
    };
    for (const Note& n : notes) {
        synth.NoteOn(n.program, n.loudness, n.note, n.ms, 440.0f);
    }
    RenderInPieces(synth, 60 * BlockLength, piece, out, render);
    for (const Voice& v : synth.voices) {
        EXPECT_FALSE(v.IsSounding()) << "a voice still sounds at the end";
    }
    return out;
}

// The scenario's samples, pinned. Re-pin only when the sound is meant to change (a new
// patch, a corrected table), never to make a restructuring pass: then run this test, take the
// hash it prints for "Fnv1a(out)", listen to the scenario rendered before and after (the
// end-to-end recordings change with it, and are re-made and listened to in the same commit),
// and put the new value here.
constexpr uint64_t ScenarioHash = 0x5d20b18c6fd6cfb2ull;

TEST(SynthGolden, ScenarioHashIsTheSameForEveryBlockLengthAndPath) {
    BuildWaveTables();
    for (MixPath path : {MixPath::Best, MixPath::Scalar, MixPath::Avx2}) {
        if (!MixPathAvailable(path)) {
            continue;
        }
        for (int32_t piece : {2205, 1, 3, 7, 128, 256, 257, 4096, 65 * BlockLength}) {
            const std::vector<int16_t> out = RenderScenario(piece, SynthRender, path);
            ASSERT_EQ(out.size(), 65u * BlockLength);
            EXPECT_EQ(Fnv1a(out), ScenarioHash)
                << "rendered in pieces of " << piece << " on path " << int(path);
        }
    }
}

TEST(SynthGolden, RenderMatchesThePlainPerSampleMix) {
    BuildWaveTables();
    const std::vector<int16_t> plain = RenderScenario(BlockLength, PlainRender);
    EXPECT_EQ(Fnv1a(plain), ScenarioHash);
    EXPECT_EQ(RenderScenario(BlockLength), plain);
}

TEST(SynthGolden, FirstSamplesOfSingleNotes) {
    BuildWaveTables();
    struct Case {
        int8_t program;
        int16_t first[12];  // samples 0 to 11
        int16_t later[8];   // samples 2000 to 2007
    };
    const Case cases[] = {
        {0,
         {0, 0, 94, 125, 141, 285, 261, 336, 274, 218, 235, 201},
         {-21215, -20211, -16931, -11352, -4305, 3412, 10587, 16339}},
        {19, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {-8333, -7939, -6650, -4460, -1692, 1340, 4159, 6421}},
        {78,
         {0, 0, 0, 0, 163, 184, 193, 190, 353, 302, 231, 146},
         {-28157, -24061, -18602, -11851, -4357, 3411, 10965, 17827}},
        {118,
         {0, 243, 744, 1458, 2285, 3158, 3960, 4646, 5145, 5451, 5584, 5573},
         {-236, -201, -155, -97, -37, 27, 89, 144}},
        {127,
         {0, 546, 1596, 3232, 5272, 7638, 10300, 13186, 15912, 18687, 21180, 23447},
         {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Synth synth{};
        synth.Setup(Rate);
        synth.NoteOn(c.program, 127, 69, 3000, 440.0f);
        int16_t block[2008];
        synth.Render(block, 2008);
        for (int32_t i = 0; i < 12; ++i) {
            EXPECT_EQ(block[i], c.first[i]) << "program " << int(c.program) << " sample " << i;
        }
        for (int32_t i = 0; i < 8; ++i) {
            EXPECT_EQ(block[2000 + i], c.later[i]) << "program " << int(c.program) << " sample " << 2000 + i;
        }
    }
}

}  // namespace
