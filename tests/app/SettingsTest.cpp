// Tests of the settings file: every key round the text both ways, broken lines skipped one
// warning each with the rest taken, and the file on disk: replaced whole, private, never
// through a planted link, and refused (with one warning) when it is not a plain file of
// the user's.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/Settings.h"

using namespace tonlark;

namespace {

namespace fs = std::filesystem;

// Every key away from its start value.
OrganSettings Changed() {
    OrganSettings s;
    s.instrument = 3;
    s.mode = KeyboardMode::ChordMode;
    s.chordType = 8;
    s.inversion = 2;
    s.octave = 60;
    s.velocity = 90;
    s.polyphony = 48;
    s.latencyMs = 25;
    s.scale = 3;
    s.midiIn = "Keystation 49 = MIDI 1";
    s.midiOut = "FLUID Synth";
    return s;
}

TEST(SettingsText, EveryKeyRoundTrips) {
    for (const OrganSettings& s : {OrganSettings{}, Changed()}) {
        const std::string text = FormatSettings(s);
        OrganSettings back;
        back.velocity = 11;  // every key is written, so every member comes back
        back.midiIn = "other";
        std::vector<std::string> warnings;
        ParseSettings(text, back, warnings);
        EXPECT_EQ(warnings, std::vector<std::string>{}) << text;
        EXPECT_TRUE(back == s) << text;
    }
    // One line a key, in the table's order, after the comment.
    std::istringstream lines(FormatSettings(Changed()));
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line[0], '#');
    for (const std::string& key : SettingKeys()) {
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(line.rfind(key + " = ", 0), 0u) << line;
    }
    EXPECT_EQ(FormatSettings(Changed()).find(
                  "instrument = Church Organ\nmode = chord\nchord = Minor 7th\n"
                  "inversion = 2nd\noctave = C4\nvelocity = 90\npolyphony = 48\nlatency = 25\nscale = 3\n"),
              FormatSettings(Changed()).find('\n') + 1);
}

TEST(SettingsText, BrokenLinesAreSkippedOneWarningEachAndTheRestIsTaken) {
    const struct {
        const char* line;
        const char* warning;  // the start of the one warning; "" for none
    } cases[] = {
        {"instrument = Banjo",
         "line 2: 'Banjo' is not an instrument of the Instruments menu for 'instrument'"},
        {"colour = green", "line 2: unknown key 'colour' (the keys: instrument, mode, chord,"},
        {"just words", "line 2: 'just words' is not 'key = value'"},
        {"velocity = 200", "line 2: '200' is not a whole number from 10 to 127 for 'velocity'"},
        {"velocity = -5", "line 2: '-5' is not a whole number"},
        {"velocity = 1e2", "line 2: '1e2' is not"},
        {"octave = C7", "line 2: 'C7' is not 'C2', 'C3' or 'C4'"},
        {"scale = 13", "line 2: '13' is not 'fit' or a whole number from 1 to 12"},
        {"latency = 4", "line 2: '4' is not a whole number of milliseconds"},
        {"polyphony = 65", "line 2: '65' is not a whole number of voices from 8 to 64"},
        {"polyphony = default", ""},
        {"midi-in = a\x01"
         "b",
         "line 2: 'a\\x01b' is not a port's name"},
        {"mode = \xff\xfe", "line 2: '\\xFF\\xFE' is not 'single' or 'chord'"},
        {"= 3", "line 2: unknown key ''"},
        // Accepted forms: any case, blanks round the words, CR LF, comments, blank lines.
        {"  Mode=CHORD \r", ""},
        {"# velocity = 10", ""},
        {"", ""},
        {"latency = default", ""},
        {"scale = fit", ""},
        {"midi-out =", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        OrganSettings s;
        std::vector<std::string> warnings;
        ParseSettings(std::string("velocity = 50\n") + c.line + "\nchord = 6th\n", s, warnings);
        EXPECT_EQ(s.velocity, 50) << "the line before is taken";
        EXPECT_EQ(s.chordType, 18) << "the line after is taken";
        if (*c.warning) {
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_EQ(warnings[0].rfind(c.warning, 0), 0u) << warnings[0];
        } else {
            EXPECT_TRUE(warnings.empty()) << warnings[0];
        }
    }
    // A long run of rubbish: one warning a line, the values where they were.
    OrganSettings s;
    std::vector<std::string> warnings;
    ParseSettings(std::string(5000, 'x') + "\n" + std::string(1, '\0') + "\x01\n=\ninstrument = drum\n", s,
                  warnings);
    EXPECT_EQ(warnings.size(), 3u);
    EXPECT_LT(warnings[0].size(), 200u) << "a long line is shown cut short";
    EXPECT_EQ(s.instrument, 9);
}

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::path(TONLARK_BINARY_DIR) / "settings-test" /
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    }
    void TearDown() override { fs::remove_all(folder); }
    std::string File() const { return (folder / SettingsFileName).string(); }
    fs::path folder;
};

TEST_F(SettingsFile, SavedWholeAndPrivateThenLoadedBack) {
    OrganSettings loaded;
    std::vector<std::string> warnings;
    EXPECT_FALSE(LoadSettings(folder.string(), loaded, warnings)) << "no file yet";
    EXPECT_TRUE(warnings.empty());
    std::string why;
    ASSERT_TRUE(SaveSettings(folder.string(), Changed(), why)) << why;
    struct stat info {};
    ASSERT_EQ(stat(File().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(fs::exists(folder / "settings.new")) << "no temporary file is left";
    ASSERT_TRUE(LoadSettings(folder.string(), loaded, warnings));
    EXPECT_TRUE(warnings.empty());
    EXPECT_TRUE(loaded == Changed());
    // Saving again replaces the file, a stale temporary file included.
    std::ofstream(folder / "settings.new") << "half written";
    ASSERT_TRUE(SaveSettings(folder.string(), OrganSettings{}, why)) << why;
    OrganSettings again = Changed();
    ASSERT_TRUE(LoadSettings(folder.string(), again, warnings));
    EXPECT_TRUE(again == OrganSettings{});
}

TEST_F(SettingsFile, PlantedLinksAreNeitherFollowedNorWrittenThrough) {
    const fs::path target = folder / "elsewhere";
    std::ofstream(target) << "velocity = 30\n";
    fs::create_symlink(target, File());
    fs::create_symlink(target, folder / "settings.new");
    OrganSettings s;
    std::vector<std::string> warnings;
    EXPECT_TRUE(LoadSettings(folder.string(), s, warnings));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("symbolic link"), std::string::npos) << warnings[0];
    EXPECT_EQ(s.velocity, 120) << "the link's file is not read";
    std::string why;
    ASSERT_TRUE(SaveSettings(folder.string(), Changed(), why)) << why;
    EXPECT_FALSE(fs::is_symlink(File())) << "the link is replaced by the file";
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "velocity = 30\n")
        << "the target is untouched";
}

TEST_F(SettingsFile, WhatIsNotAPlainFileIsRefusedWithOneWarning) {
    const struct {
        const char* what;
        void (*make)(const std::string& path);
        const char* says;
    } cases[] = {
        {"a folder", [](const std::string& p) { fs::create_directory(p); }, "not a plain file"},
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "not a plain file"},
        {"too large",
         [](const std::string& p) { std::ofstream(p) << std::string(MaxSettingsBytes + 1, '#'); },
         "larger than"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(File());
        c.make(File());
        OrganSettings s;
        std::vector<std::string> warnings;
        EXPECT_TRUE(LoadSettings(folder.string(), s, warnings));
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find(c.says), std::string::npos) << warnings[0];
        EXPECT_TRUE(s == OrganSettings{});
    }
    // A folder that does not exist: no file, nothing to say; saving there fails with why.
    OrganSettings s;
    std::vector<std::string> warnings;
    EXPECT_FALSE(LoadSettings((folder / "missing").string(), s, warnings));
    EXPECT_TRUE(warnings.empty());
    std::string why;
    EXPECT_FALSE(SaveSettings((folder / "missing").string(), s, why));
    EXPECT_FALSE(why.empty());
}

}  // namespace
