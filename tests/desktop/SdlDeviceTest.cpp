// The desktop backend's wave-out device on SDL's disk audio driver, in real time: buffers
// play in order and come back on the audio thread, a reset hands back what is queued before
// it returns, and a device that has vanished still hands its buffers back at their pace.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/kernel/WaveOut.h"
#include "platform/sdl/SdlBackend.h"
#include "platform/sdl/SdlWaveOut.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Samples are 16-bit mono, so durations follow from frame counts: 1102 frames last about 50 ms,
// 2205 last 100 ms.
constexpr uint32_t Rate = 22050;

// Shared between the test's thread and the thread that hands buffers back; the mutex guards users,
// times and otherThreadOnly. testThread is taken at construction, which gtest does on the thread
// that runs the test body.
struct Returns {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<uintptr_t> users;  // WaveHeader::user of each hand-back, in order
    std::vector<Clock::time_point> times;
    bool otherThreadOnly = true;
    std::thread::id testThread = std::this_thread::get_id();

    // count is the total since the fixture was made, not the number still to come, so it returns
    // true at once if that many are already back, and false on timeout.
    bool WaitFor(size_t count, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return users.size() >= count; });
    }
};

// instance is the fixture's returns, as given to WaveOutOpen. This takes the mutex, so a test must
// let go of it before a call that may hand buffers back, such as WaveOutReset.
void OnDone(plat::WaveOutHandle, uint32_t message, void* instance, plat::WaveHeader* header) {
    auto& returns = *static_cast<Returns*>(instance);
    if (message != plat::WaveOutDone) return;
    std::lock_guard lock(returns.mutex);
    returns.users.push_back(header->user);
    returns.times.push_back(Clock::now());
    if (std::this_thread::get_id() == returns.testThread) returns.otherThreadOnly = false;
    returns.changed.notify_all();
}

class SdlDevice : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this has to be a writable array.
        char pattern[] = "/tmp/tonlark-sdl-device-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // Set before the backend exists, so that SDL finds them when it opens its audio: the disk
        // driver writes the samples to a file that a test can read back.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", (dir + "/disk.raw").c_str(), 1);
        backend = std::make_unique<plat::SdlBackend>();
        plat::SetBackend(backend.get());
        ASSERT_EQ(plat::WaveOutOpen(&device, plat::MakePcmFormat(Rate), OnDone, &returns), plat::WaveOk);
    }

    // Runs after a failed assertion too. A test that closes the device itself sets it to null to
    // skip this part. The reset comes first because a close is refused while buffers are queued.
    void TearDown() override {
        if (device) {
            plat::WaveOutReset(device);
            for (auto& h : headers) plat::WaveOutUnprepare(device, &h);
            plat::WaveOutClose(device);
        }
        backend.reset();
        fs::remove_all(dir);
    }

    // Buffers of frames samples each, buffer i holding the value 1000 * (i + 1).
    void MakeBuffers(size_t count, size_t frames) {
        // Both vectors get their full size before any address is taken: the headers point into
        // samples and the device is given pointers to the headers, so neither may grow or be
        // reassigned while buffers are queued.
        samples.assign(count, std::vector<int16_t>(frames));
        headers.assign(count, plat::WaveHeader{});
        for (size_t i = 0; i < count; ++i) {
            // The values fit int16_t for up to 32 buffers (32 gives 32000).
            std::fill(samples[i].begin(), samples[i].end(), static_cast<int16_t>(1000 * (i + 1)));
            headers[i].data = reinterpret_cast<char*>(samples[i].data());
            headers[i].length = static_cast<uint32_t>(frames * 2);
            headers[i].user = i;
            ASSERT_EQ(plat::WaveOutPrepare(device, &headers[i]), plat::WaveOk);
        }
    }

    void WriteAll() {
        for (auto& h : headers) ASSERT_EQ(plat::WaveOutWrite(device, &h), plat::WaveOk);
    }

    std::string dir;
    std::unique_ptr<plat::SdlBackend> backend;
    plat::WaveOutHandle device = nullptr;
    Returns returns;
    std::vector<std::vector<int16_t>> samples;
    std::vector<plat::WaveHeader> headers;
};

TEST_F(SdlDevice, BuffersPlayInOrderAndComeBackOnTheAudioThread) {
    MakeBuffers(3, 1102);  // 50 ms each, not a whole number of SDL's chunks
    WriteAll();
    ASSERT_TRUE(returns.WaitFor(3, 3000ms));
    EXPECT_EQ(returns.users, (std::vector<uintptr_t>{0, 1, 2}));
    EXPECT_TRUE(returns.otherThreadOnly);
    // Masking both bits checks in one go that Done is set and Queued is clear, whatever other
    // flags the header carries.
    for (const auto& h : headers)
        EXPECT_EQ(h.flags & (plat::WaveHeaderDone | plat::WaveHeaderQueued), plat::WaveHeaderDone);
    ASSERT_EQ(plat::WaveOutClose(device), plat::WaveOk);
    device = nullptr;

    // What left for SDL: silence, then each buffer whole and back to back, then silence.
    std::ifstream in(dir + "/disk.raw", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> played(bytes.size() / 2);
    std::memcpy(played.data(), bytes.data(), played.size() * 2);
    // One cursor runs through the whole recording and never goes back.
    size_t i = 0;
    while (i < played.size() && played[i] == 0) ++i;
    for (int16_t value : {1000, 2000, 3000}) {
        size_t run = 0;
        while (i < played.size() && played[i] == value) ++run, ++i;
        // A gap inside a buffer cuts its run below 1102, and a buffer out of order gives a run of
        // 0, as the cursor stays put on a mismatch.
        EXPECT_EQ(run, 1102u) << "value " << value;
    }
    while (i < played.size() && played[i] == 0) ++i;
    // A repeated or stray sample after the third buffer would stop the cursor short of the end.
    EXPECT_EQ(i, played.size());
}

TEST_F(SdlDevice, ResetHandsBackEveryQueuedBufferBeforeItReturns) {
    MakeBuffers(3, Rate);  // a second each
    WriteAll();
    std::this_thread::sleep_for(100ms);
    // After 100 ms the first one-second buffer is still playing, so the close must be refused and
    // leave the device open for the reset.
    EXPECT_EQ(plat::WaveOutClose(device), plat::WaveErrorStillPlaying);
    ASSERT_EQ(plat::WaveOutReset(device), plat::WaveOk);
    {
        std::lock_guard lock(returns.mutex);
        EXPECT_EQ(returns.users, (std::vector<uintptr_t>{0, 1, 2}));
    }
    for (const auto& h : headers) EXPECT_FALSE(h.flags & plat::WaveHeaderQueued);
    std::this_thread::sleep_for(100ms);
    {
        // The lock was released during the sleep, so a late callback could have got in and been
        // counted here.
        std::lock_guard lock(returns.mutex);
        EXPECT_EQ(returns.users.size(), 3u) << "a callback came after the reset";
    }
    for (auto& h : headers) plat::WaveOutUnprepare(device, &h);
    EXPECT_EQ(plat::WaveOutClose(device), plat::WaveOk);
    device = nullptr;
}

TEST_F(SdlDevice, VanishedDeviceStillHandsBuffersBackAtTheirPace) {
    // Marked before anything is written, so all three buffers meet a device that is already lost.
    static_cast<plat::SdlWaveOut*>(device)->MarkLost();
    MakeBuffers(3, 2205);  // 100 ms each
    const auto start = Clock::now();
    WriteAll();
    // Waits for two of three: the third is due at about 300 ms, which leaves it queued for the
    // reset below.
    ASSERT_TRUE(returns.WaitFor(2, 2000ms));
    {
        std::lock_guard lock(returns.mutex);
        EXPECT_EQ(returns.users, (std::vector<uintptr_t>{0, 1}));
        // Due at 100 and 200 ms, less 10 ms of tolerance; buffers handed straight back would show
        // times near 0.
        EXPECT_GE(returns.times[0] - start, 90ms);
        EXPECT_GE(returns.times[1] - start, 190ms);
        EXPECT_TRUE(returns.otherThreadOnly);
    }
    // A reset returns the rest at once, with no late hand-back after it.
    ASSERT_EQ(plat::WaveOutReset(device), plat::WaveOk);
    // From about 200 ms this sleeps past the third buffer's due time, so a second hand-back of it
    // would show in users.
    std::this_thread::sleep_for(150ms);
    std::lock_guard lock(returns.mutex);
    EXPECT_EQ(returns.users, (std::vector<uintptr_t>{0, 1, 2}));
}

}  // namespace
