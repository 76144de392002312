// The MIDI recording's file as the organ plays: whole whenever it has been brought up to
// date (so a killed organ leaves a readable file), the same bytes in the end as a file
// made at once, and whole still after the disk stops taking it or at the size limit.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/MidiRecorder.h"
#include "midi/SmfWriter.h"
#include "tests/midi/SmfReader.h"

using namespace tonlark;

namespace {

std::string TempFile(const std::string& name) {
    std::string folder = ::testing::TempDir() + "midirec_XXXXXX";
    EXPECT_NE(mkdtemp(folder.data()), nullptr);
    return folder + "/" + name;
}

std::vector<uint8_t> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The notes of the file at path as it is on the disk now; fails when it is no valid file.
std::vector<std::vector<uint8_t>> Notes(const std::string& path) {
    SmfFile f;
    const std::string problem = ReadSmf(Bytes(path), f);
    EXPECT_EQ(problem, "");
    std::vector<std::vector<uint8_t>> notes;
    for (const SmfEvent& e : f.events)
        if (e.bytes[0] < 0xF0) notes.push_back(e.bytes);
    return notes;
}

const uint8_t On60[] = {0x90, 60, 100};
const uint8_t Off60[] = {0x80, 60, 0};
const uint8_t On64[] = {0x90, 64, 90};

TEST(MidiRecorder, FileIsWholeAtEveryUpdateAndEndsAsOneMadeAtOnce) {
    const std::string path = TempFile("live.mid");
    MidiRecorder recorder;
    std::string refusal;
    ASSERT_TRUE(recorder.Open(path, 1000, 0, refusal)) << refusal;
    EXPECT_TRUE(Notes(path).empty()) << "whole from the start";
    recorder.Add(1100, On60, 3);
    recorder.Update(1500);
    EXPECT_TRUE(Notes(path).empty()) << "not yet due";
    recorder.Update(2100);
    EXPECT_EQ(Notes(path), (std::vector<std::vector<uint8_t>>{{0x90, 60, 100}}))
        << "the note, its end not yet";
    recorder.Add(2200, Off60, 3);
    recorder.Add(3300, On64, 3);  // due: written with it
    EXPECT_EQ(Notes(path).size(), 3u);
    EXPECT_EQ(recorder.Finish(4000), "");

    SmfWriter once;
    once.Start(1000);
    once.Add(1100, On60, 3);
    once.Add(2200, Off60, 3);
    once.Add(3300, On64, 3);
    EXPECT_EQ(Bytes(path), once.Finish(4000)) << "the same file as one made at the end";
}

// Nothing of the recording is held back in memory beyond what waits for its update.
TEST(MidiRecorder, AFloodGoesToTheDiskAsItComes) {
    const std::string path = TempFile("flood.mid");
    MidiRecorder recorder;
    std::string refusal;
    ASSERT_TRUE(recorder.Open(path, 0, 0, refusal)) << refusal;
    for (int i = 0; i < 100000; ++i) {
        recorder.Add(0, On60, 3);
        recorder.Add(0, Off60, 3);
    }
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_GT(st.st_size, 100000 * 8 - 2 * static_cast<off_t>(MidiRecorder::UpdateBytes));
    EXPECT_EQ(recorder.Finish(0), "");
    EXPECT_EQ(Notes(path).size(), 200000u);
}

TEST(MidiRecorder, ADiskThatFillsOrTheSizeLimitLeaveAWholeFileAndSayItOnce) {
    {
        const std::string path = TempFile("full.mid");
        MidiRecorder recorder;
        std::string refusal;
        // The disk takes the start (33 bytes) and the first note's update, not the next.
        ASSERT_TRUE(recorder.Open(path, 0, 40, refusal)) << refusal;
        recorder.Add(2000, On60, 3);
        recorder.Add(2000, Off60, 3);
        recorder.Add(5000, On64, 3);
        const uint8_t off64[] = {0x80, 64, 0};
        for (int i = 0; i < 10000; ++i) {
            recorder.Add(5000, off64, 3);
            recorder.Add(5000, On64, 3);
        }
        EXPECT_EQ(recorder.Pending(), 0u) << "kept in memory for a file that takes no more";
        const std::string problem = recorder.Finish(6000);
        EXPECT_EQ(problem, "cannot write the MIDI recording '" + path +
                               "': No space left on device; it keeps what was played in its first 2 s");
        EXPECT_EQ(Notes(path), (std::vector<std::vector<uint8_t>>{{0x90, 60, 100}}))
            << "the file as it last was";
    }
    {
        const std::string path = TempFile("limit.mid");
        MidiRecorder recorder;
        recorder.SetTestLimit(40);
        std::string refusal;
        ASSERT_TRUE(recorder.Open(path, 0, 0, refusal)) << refusal;
        for (uint8_t note = 40; note < 50; ++note) {
            const uint8_t on[] = {0x90, note, 100};
            recorder.Add(61000, on, 3);
        }
        const std::string problem = recorder.Finish(70000);
        EXPECT_EQ(problem,
                  "the MIDI recording '" + path +
                      "' has reached the 4 GiB a MIDI file can hold; what was played after its first 1 min 1 "
                      "s is not recorded");
        const auto notes = Notes(path);
        ASSERT_FALSE(notes.empty());
        size_t on = 0, off = 0;
        for (const auto& n : notes) (n[0] == 0x90 ? on : off) += 1;
        EXPECT_EQ(on, off) << "every note that got in ends";
        EXPECT_LT(on, 10u);
    }
    std::string refusal;
    MidiRecorder none;
    EXPECT_FALSE(none.Open(TempFile("missing/x.mid"), 0, 0, refusal));
    EXPECT_NE(refusal.find("cannot write the MIDI recording"), std::string::npos) << refusal;
}

}  // namespace
