// The wave-out argument checks and the PCM format record.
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

// Checks the PCM format record byte by byte, then which formats count as playable, then walks one
// wave-out device through its life. The device test is a single ordered sequence: open, prepare,
// write, reset, unprepare, close. Each call depends on the state the earlier ones left in the
// handle and the header flags, and calls made out of turn must return their own error code.
TEST(PcmFormat, RecordIsTheEighteenLittleEndianBytes) {
    PcmFormat format = MakePcmFormat(22050);
    // 22050 is 0x5622, stored as 22 56; the byte rate is 22050 * 2 = 44100 = 0xAC44, stored as 44
    // AC.
    const unsigned char expected[18] = {0x01, 0x00, 0x01, 0x00, 0x22, 0x56, 0x00, 0x00, 0x44,
                                        0xAC, 0x00, 0x00, 0x02, 0x00, 0x10, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(&format, expected, sizeof expected), 0);
    EXPECT_TRUE(IsPlayableFormat(format));
}

TEST(PcmFormat, OnlyConsistentPcmIsPlayable) {
    struct Case {
        const char* what;
        void (*change)(PcmFormat&);
        bool playable;
    };
    const Case cases[] = {
        {"stereo 16-bit", [](PcmFormat& f) { f = MakePcmFormat(44100, 2); }, true},
        {"mono 8-bit", [](PcmFormat& f) { f = MakePcmFormat(8000, 1, 8); }, true},
        {"not PCM", [](PcmFormat& f) { f.formatTag = 3; }, false},
        {"no channels", [](PcmFormat& f) { f = MakePcmFormat(22050, 0); }, false},
        {"24-bit", [](PcmFormat& f) { f = MakePcmFormat(22050, 1, 24); }, false},
        {"rate 0", [](PcmFormat& f) { f = MakePcmFormat(0); }, false},
        {"wrong block alignment", [](PcmFormat& f) { f.blockAlign = 4; }, false},
        {"wrong byte rate", [](PcmFormat& f) { f.averageBytesPerSecond = 22050; }, false},
    };
    for (const Case& c : cases) {
        // Every case starts from a fresh playable mono 16-bit record, so a row that changes one
        // field is judged on that field alone: block alignment 4 fails because one 16-bit channel
        // needs 2.
        PcmFormat format = MakePcmFormat(22050);
        c.change(format);
        EXPECT_EQ(IsPlayableFormat(format), c.playable) << c.what;
    }
}

// Does nothing, since the test reads results from return codes and header flags.
void IgnoreCallback(WaveOutHandle, uint32_t, void*, WaveHeader*) {}

TEST(WaveOut, ArgumentsAndHeaderStatesAreChecked) {
    // Starts as a non-null junk value, so the null check after the failed open proves that the
    // open cleared it.
    WaveOutHandle device = reinterpret_cast<WaveOutHandle>(&device);
    EXPECT_EQ(WaveOutOpen(&device, MakePcmFormat(22050), IgnoreCallback, nullptr), WaveErrorNoDevice)
        << "no backend, no device";
    EXPECT_EQ(device, nullptr);

    HeadlessBackend backend;
    SetBackend(&backend);
    PcmFormat bad = MakePcmFormat(22050);
    bad.bitsPerSample = 12;
    EXPECT_EQ(WaveOutOpen(&device, bad, IgnoreCallback, nullptr), WaveErrorBadFormat);
    // Stops the test on failure, because everything below needs an open device.
    ASSERT_EQ(WaveOutOpen(&device, MakePcmFormat(22050), IgnoreCallback, nullptr), WaveOk);

    int16_t samples[8] = {};
    WaveHeader header;
    header.data = reinterpret_cast<char*>(samples);
    header.length = 3;  // not a whole number of 2-byte blocks
    EXPECT_EQ(WaveOutPrepare(device, &header), WaveErrorBadParameter);
    // 16 bytes make eight whole blocks. The refused prepare left the header unprepared, which the
    // next write relies on.
    header.length = sizeof samples;
    EXPECT_EQ(WaveOutWrite(device, &header), WaveErrorUnprepared);
    EXPECT_EQ(WaveOutPrepare(device, &header), WaveOk);
    EXPECT_EQ(WaveOutWrite(device, &header), WaveOk);
    EXPECT_EQ(header.flags, WaveHeaderPrepared | WaveHeaderQueued);
    EXPECT_EQ(WaveOutWrite(device, &header), WaveErrorStillPlaying) << "queued twice";
    EXPECT_EQ(WaveOutUnprepare(device, &header), WaveErrorStillPlaying);
    EXPECT_EQ(WaveOutClose(device), WaveErrorStillPlaying);
    // Reset takes the header off the queue without waiting for playback: queued gives way to done
    // while prepared stays, so unprepare and then close now succeed.
    EXPECT_EQ(WaveOutReset(device), WaveOk);
    EXPECT_EQ(header.flags, WaveHeaderPrepared | WaveHeaderDone);
    EXPECT_EQ(WaveOutUnprepare(device, &header), WaveOk);
    EXPECT_EQ(WaveOutClose(device), WaveOk);

    // A closed device is a stale handle, never followed.
    EXPECT_EQ(WaveOutWrite(device, &header), WaveErrorBadHandle);
    EXPECT_EQ(WaveOutReset(device), WaveErrorBadHandle);
    EXPECT_EQ(WaveOutClose(device), WaveErrorBadHandle);
    // The backend is a local object, so it is unregistered before it goes out of scope.
    SetBackend(nullptr);
}

}  // namespace
}  // namespace plat
