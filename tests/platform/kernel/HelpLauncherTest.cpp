// The help launcher: which documents it opens and how it starts the viewer.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/headless/HeadlessBackend.h"
#include "platform/kernel/CloseSignals.h"
#include "platform/kernel/HelpLauncher.h"
#include "platform/kernel/SingleInstance.h"
#include "platform/kernel/System.h"
#include "platform/kernel/WavWriter.h"
#include "platform/kernel/WaveOut.h"
#include "tests/platform/kernel/KernelTestSupport.h"

namespace plat {
namespace {

using kerneltest::FreshFolder;
using kerneltest::InChild;

TEST(HelpLauncher, DocumentNamesStayInsideTheHelpFolders) {
    std::string empty = FreshFolder("help_empty");
    std::string docs = FreshFolder("help docs");
    std::ofstream(docs + "/Manual.htm") << "<html></html>";
    std::ofstream(docs + "/.hidden.htm") << "x";
    const std::vector<std::string> folders = {"relative/docs", empty, docs};
    struct Case {
        const char* document;
        std::string uri;
    };
    std::string encoded = docs;
    encoded.replace(encoded.find(' '), 1, "%20");  // the folder name holds one blank
    const std::string manual = "file://" + encoded + "/Manual.htm";
    const Case cases[] = {
        {"file:Manual.htm#Main_Contents", manual + "#Main_Contents"},
        {"file:Manual.htm", manual},
        {"file:Missing.htm#Main_Contents", ""},
        {"file:../Manual.htm", ""},
        {"file:/etc/passwd", ""},
        {"file:.hidden.htm", ""},
        {"file:Manual.htm#a'b", ""},
        {"Manual.htm", ""},
        {"file:", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResolveHelpDocument(c.document, folders), c.uri) << c.document;
    }
}

TEST(HelpLauncher, MissingDocumentSaysWhereItWasLookedFor) {
    const std::string docs = FreshFolder("help_missing");
    std::string problem;
    EXPECT_FALSE(
        OpenHelpDocument("file:Missing.htm#Main_Contents", {"relative", docs}, {"true"}, 0, problem));
    EXPECT_EQ(problem, "Cannot find the help document Missing.htm. It was looked for in:\n" + docs);
}

TEST(HelpLauncher, StartsWithoutAShell) {
    // cp gets a source whose name a shell would split and expand, and copies it into a
    // pipe we read: the text arrives only if every argument reached cp as it stands.
    const std::string dir = FreshFolder("spawn");
    const std::string source = dir + "/a b;c $(false)";
    std::ofstream(source) << "arrived";
    const std::string pipe = dir + "/pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(StartDetached({"cp", source, pipe}));
    std::string got;
    char buffer[32];
    pollfd wait = {reader, POLLIN, 0};
    // A bounded wait for the child process, not a sleep: poll ends as soon as cp writes.
    while (got.size() < 7 && poll(&wait, 1, 10000) > 0) {
        const ssize_t n = read(reader, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
    }
    close(reader);
    EXPECT_EQ(got, "arrived");

    EXPECT_FALSE(StartDetached({FreshFolder("viewer") + "/missing/viewer", "x"}));
    EXPECT_FALSE(StartDetached({}));
}

}  // namespace
}  // namespace plat
