// Tests of the command line's odd inputs: an empty argument vector, script paths that name
// something other than a readable file, and reads that fail; and the playing settings.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/CommandLine.h"

namespace {

// The playing settings: each value taken, each bad one refused with what it needs, and
// unset until an option says.
TEST(CommandLine, PlayingSettings) {
    const struct {
        std::vector<std::string> args;
        const char* error;  // "" when taken
    } cases[] = {
        {{"--polyphony", "8"}, ""},
        {{"--polyphony", "64"}, ""},
        {{"--polyphony", "7"}, "option '--polyphony' needs a whole number of voices from 8 to 64, not '7'"},
        {{"--polyphony", "65"}, "from 8 to 64, not '65'"},
        {{"--polyphony", "32x"}, "not '32x'"},
        {{"--polyphony", "-8"}, "not '-8'"},
        {{"--polyphony"}, "option '--polyphony' needs a value"},
        {{"--midi-channel", "1"}, ""},
        {{"--midi-channel", "16"}, ""},
        {{"--midi-channel", "0"}, "option '--midi-channel' needs a whole number from 1 to 16, not '0'"},
        {{"--midi-channel", "17"}, "not '17'"},
        {{"--sustain", "held"}, ""},
        {{"--sustain", "handheld"}, ""},
        {{"--sustain", "on"}, "option '--sustain' needs 'held' or 'handheld', not 'on'"},
        {{"--voice-choice", "quietest"}, ""},
        {{"--voice-choice", "handheld"}, ""},
        {{"--voice-choice", "Quietest"},
         "option '--voice-choice' needs 'quietest' or 'handheld', not 'Quietest'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        CommandLine line;
        std::string error;
        EXPECT_EQ(ParseCommandLine(c.args, line, error), *c.error == '\0');
        if (*c.error) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }

    CommandLine line;
    std::string error;
    ASSERT_TRUE(ParseCommandLine(
        {"--polyphony", "48", "--midi-channel", "10", "--sustain", "handheld", "--voice-choice", "quietest"},
        line, error));
    EXPECT_EQ(line.polyphony, 48);
    EXPECT_EQ(line.midiChannel, 10);
    EXPECT_EQ(line.sustain, 0) << "handheld";
    EXPECT_EQ(line.voiceChoice, 1) << "quietest";
    const CommandLine none;
    EXPECT_EQ(none.sustain, -1) << "the run's default";
    EXPECT_EQ(none.voiceChoice, -1);
    EXPECT_EQ(none.polyphony, 0);
}

TEST(CommandLine, ArgumentsAfterTheNameSurviveAnEmptyVector) {
    char name[] = "tonlark-eo";
    char headless[] = "--headless";
    char* none[] = {nullptr};
    char* one[] = {name, nullptr};
    char* two[] = {name, headless, nullptr};
    EXPECT_TRUE(ArgumentsAfterName(0, none).empty());
    EXPECT_TRUE(ArgumentsAfterName(1, one).empty());
    EXPECT_EQ(ArgumentsAfterName(2, two), std::vector<std::string>{"--headless"});
}

// What ReadScriptStream made of a path: whether it read, the bytes handed over, the error.
struct Reading {
    bool ok = false;
    std::string text;
    std::string error;
    int pieces = 0;
};

Reading Read(const std::string& path, int stopAfter = -1) {
    Reading r;
    r.ok = ReadScriptStream(
        path,
        [&](std::string_view piece) {
            r.text.append(piece);
            return ++r.pieces != stopAfter;
        },
        r.error);
    return r;
}

TEST(CommandLine, ScriptMustBeAReadableFile) {
    const std::string dir = std::string(TONLARK_BINARY_DIR) + "/CommandLineTest.d";
    mkdir(dir.c_str(), 0700);
    const std::string file = dir + "/script.txt";
    std::ofstream(file) << "tap 10 10\n";
    const std::string big = dir + "/big.txt";
    std::ofstream(big) << std::string(300000, '#');

    struct Case {
        std::string path;
        const char* error;  // nullptr: read whole
    };
    const Case cases[] = {
        {file, nullptr},
        {big, nullptr},
        {dir, "cannot read the script '" TONLARK_BINARY_DIR "/CommandLineTest.d' (Is a directory)"},
        {dir + "/missing", "(No such file or directory)"},
    };
    for (const Case& c : cases) {
        const Reading r = Read(c.path);
        EXPECT_EQ(r.ok, c.error == nullptr) << c.path;
        if (c.error) {
            EXPECT_NE(r.error.find(c.error), std::string::npos) << c.path << ": " << r.error;
            EXPECT_TRUE(r.text.empty()) << c.path;
        }
    }
    EXPECT_EQ(Read(file).text, "tap 10 10\n");
    const Reading whole = Read(big);
    EXPECT_EQ(whole.text, std::string(300000, '#'));
    EXPECT_GT(whole.pieces, 1) << "read a piece at a time";

    // The taker stops the reading: an endless source ends at once.
    const Reading zero = Read("/dev/zero", 2);
    EXPECT_TRUE(zero.ok);
    EXPECT_EQ(zero.pieces, 2);
    unlink(file.c_str());
    unlink(big.c_str());
    rmdir(dir.c_str());
}

// A read that fails (EIO from a terminal's master side once its other side has gone) is an
// error, not the end of the script.
TEST(CommandLine, FailingReadIsAnError) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const char* name = ptsname(master);
    ASSERT_NE(name, nullptr);
    const int slave = open(name, O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    close(slave);
    // As standard input, so that the read itself fails.
    const int savedInput = dup(STDIN_FILENO);
    ASSERT_GE(savedInput, 0);
    ASSERT_EQ(dup2(master, STDIN_FILENO), STDIN_FILENO);
    const Reading r = Read("-");
    dup2(savedInput, STDIN_FILENO);
    close(savedInput);
    close(master);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "cannot read the script from standard input (Input/output error)");
}

}  // namespace
