// Tests of the command line's odd inputs: an empty argument vector, and script paths that
// name something other than a readable file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/CommandLine.h"

namespace {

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

TEST(CommandLine, ScriptMustBeAReadableFile) {
    const std::string dir = std::string(TONLARK_BINARY_DIR) + "/CommandLineTest.d";
    mkdir(dir.c_str(), 0700);
    const std::string file = dir + "/script.txt";
    std::ofstream(file) << "tap 10 10\n";

    struct Case {
        std::string path;
        bool readable;
    };
    const Case cases[] = {
        {file, true},
        {dir, false},                // a folder reads as nothing at all
        {dir + "/missing", false},
    };
    for (const Case& c : cases) {
        std::string text = "left over";
        EXPECT_EQ(ReadScriptText(c.path, text), c.readable) << c.path;
        if (c.readable) {
            EXPECT_EQ(text, "tap 10 10\n") << c.path;
        }
    }
    unlink(file.c_str());
    rmdir(dir.c_str());
}

}  // namespace
