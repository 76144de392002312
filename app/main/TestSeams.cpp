// The fault plan of a build for tests (TONLARK_TEST_SEAMS), from the test environment:
// TONLARK_TEST_FAULT=allocation, display or screenshot makes start-up's buffers, the display
// or every screenshot fail, and =sound-device gives the headless run no sound device; TONLARK_TEST_OTHER_INSTANCE=1 makes the headless run find
// another instance; TONLARK_TEST_RECORD_SPACE and TONLARK_TEST_WAV_LIMIT (bytes) give the
// recording a disk that fills at that size and a lower limit in place of the 4 GiB a WAV
// file holds; TONLARK_TEST_LOG_SPACE (bytes) gives the log such a disk;
// TONLARK_TEST_LOSE_AUDIO_MS makes the desktop's sound device vanish that long
// after it opens, TONLARK_LATENCY_LOG names the desktop's log of click-to-first-sound
// times, and TONLARK_TEST_HELP_VIEWER=PROGRAM makes the headless run start PROGRAM as its
// help viewer. A build for release has none of this (app/main/NoTestSeams.cpp).
#include "app/main/Run.h"

#include <cstdlib>
#include <string>

namespace {

// A whole number of bytes from a test seam's value; 0 when it is absent or not one.
uint64_t SeamBytes(const char* name) {
    const char* text = std::getenv(name);
    if (!text || !*text) return 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    return *end == '\0' ? value : 0;
}

}  // namespace

plat::FaultPlan RunFaultPlan() {
    plat::FaultPlan plan;
    if (const char* fault = std::getenv("TONLARK_TEST_FAULT")) {
        const std::string f = fault;
        plan.failAllocation = f == "allocation";
        plan.failDisplay = f == "display";
        plan.failScreenshots = f == "screenshot";
        plan.noSoundDevice = f == "sound-device";
    }
    if (const char* other = std::getenv("TONLARK_TEST_OTHER_INSTANCE"))
        plan.otherInstance = std::string(other) == "1";
    plan.recordSpace = SeamBytes("TONLARK_TEST_RECORD_SPACE");
    plan.logSpace = SeamBytes("TONLARK_TEST_LOG_SPACE");
    plan.wavLimit = SeamBytes("TONLARK_TEST_WAV_LIMIT");
    if (const char* ms = std::getenv("TONLARK_TEST_LOSE_AUDIO_MS"); ms && *ms)
        plan.loseAudioAfterMs = std::strtoll(ms, nullptr, 10);
    if (const char* path = std::getenv("TONLARK_LATENCY_LOG")) plan.latencyLog = path;
    if (const char* viewer = std::getenv("TONLARK_TEST_HELP_VIEWER")) plan.helpViewer = viewer;
    return plan;
}
