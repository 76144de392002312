// The test seams of the whole program in one place: what a test makes fail on purpose, and
// where the desktop writes its click-to-sound times. The program's main fills one plan from
// its test environment (TONLARK_TEST_* and TONLARK_LATENCY_LOG) and hands it to start-up and
// to the backend; everything else takes the default plan, in which nothing fails.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

// True only in a build made for tests (TONLARK_TEST_SEAMS): the seams' checks on the
// backends' hot paths are compiled in only then, and only then does a plan ask for faults.
inline constexpr bool TestSeamsBuilt = TONLARK_TEST_SEAMS != 0;

struct FaultPlan {
    bool failAllocation = false;    // start-up's buffers are refused as if memory ran out
    bool failDisplay = false;       // the display's bitmap cannot be made
    bool failScreenshots = false;   // headless: every screenshot write fails, as on a full disk
    bool otherInstance = false;     // headless: another instance is found at the start
    bool noSoundDevice = false;     // headless: there is no sound device, as on a handheld without one
    uint64_t recordSpace = 0;       // the recording's disk fills at this many bytes; 0: never
    uint64_t logSpace = 0;          // the log's disk fills at this many bytes; 0: never
    uint64_t wavLimit = 0;          // data bytes standing in for the 4 GiB of a WAV file; 0: the real limit
    int64_t loseAudioAfterMs = -1;  // desktop: the sound device vanishes this long after it opens; < 0: never
    std::string latencyLog;         // desktop: where click-to-first-sound times go; "": nowhere
    std::string helpViewer;         // headless: started as the help viewer, as on the desktop; "": none
};

}  // namespace plat
