// Tests of the sound output stream against a wave-out device that the test plays by hand:
// every buffer hand-back runs the stream's callback on a thread of its own, as a real
// device does, and event waits run in virtual time, so a time-out costs no real time.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/HandPlayedBackend.h"
#include "app/stream/Sndout.h"

namespace {

using testapp::HandPlayedBackend;

class SndoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::SetBackend(&backend);
        // By default a wait for the callback plays the next buffer, as the device would.
        backend.onWait = [this] { backend.PlayOne(); };
    }
    void TearDown() override {
        stream.callbackProbe = nullptr;
        stream.Close();
        plat::SetBackend(nullptr);
    }
    const SndoutState& S() { return stream.State(); }

    HandPlayedBackend backend;
    Sndout stream;
};

std::vector<int16_t> Ramp(size_t n, int16_t start) {
    std::vector<int16_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<int16_t>(start + static_cast<int>(i));
    return v;
}

TEST_F(SndoutTest, OpenQueuesTwoSilentBuffersAndIdleBuffersHoldSampleZero) {
    ASSERT_EQ(stream.Open(22050, 2205), 0u);
    const uint8_t expected[18] = {0x01, 0x00, 0x01, 0x00, 0x22, 0x56, 0x00, 0x00, 0x44,
                                  0xAC, 0x00, 0x00, 0x02, 0x00, 0x10, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(&backend.openedFormat, expected, 18), 0);
    ASSERT_EQ(backend.Queued(), 2u);
    EXPECT_EQ(backend.QueuedAt(0), &S().headers[0]);
    EXPECT_EQ(backend.QueuedAt(1), &S().headers[1]);
    EXPECT_EQ(stream.Capacity(), 2205u);
    for (int i = 0; i < 4; ++i) {
        std::vector<int16_t> played;
        ASSERT_TRUE(backend.PlayOne(&played));
        EXPECT_EQ(played, std::vector<int16_t>(2205, 0)) << "buffer " << i;
        EXPECT_EQ(S().nSndoutUnderflow.load(), static_cast<uint32_t>(i + 1));
        EXPECT_EQ(backend.Queued(), 2u);
    }
    EXPECT_EQ(S().nSndoutWrite.load(), 0u);
}

TEST_F(SndoutTest, LongBlockIsCutAndShortBlockShortensTheNextRefill) {
    ASSERT_EQ(stream.Open(22050, 2205), 0u);
    const auto longBlock = Ramp(3000, 1);
    EXPECT_EQ(stream.Write(longBlock.data(), 3000), 2205u);
    EXPECT_EQ(S().Len.load(), 2205u);
    std::vector<int16_t> played;
    ASSERT_TRUE(backend.PlayOne(&played));  // buffer 1: silence
    ASSERT_TRUE(backend.PlayOne(&played));  // buffer 0: the first 2205 samples of the block
    EXPECT_EQ(played, std::vector<int16_t>(longBlock.begin(), longBlock.begin() + 2205));

    // The short block lands in buffer 1; buffer 0 keeps its full length when it underflows,
    // and buffer 1's refill is then 1000 samples of the short block's last sample.
    const auto shortBlock = Ramp(1000, -500);
    EXPECT_EQ(stream.Write(shortBlock.data(), 1000), 2205u);
    ASSERT_TRUE(backend.PlayOne(&played));
    EXPECT_EQ(played, std::vector<int16_t>(2205, longBlock[2204]));
    ASSERT_TRUE(backend.PlayOne(&played));
    EXPECT_EQ(played, shortBlock);
    ASSERT_TRUE(backend.PlayOne(&played));
    EXPECT_EQ(played, std::vector<int16_t>(2205, shortBlock.back()));
    ASSERT_TRUE(backend.PlayOne(&played));
    EXPECT_EQ(played, std::vector<int16_t>(1000, shortBlock.back()));
    EXPECT_EQ(S().nSndoutWrite.load(), 2u);
}

TEST_F(SndoutTest, ClosedStreamRefusesEverything) {
    const uint32_t before = backend.now;
    std::vector<int16_t> block(2205, 7);
    EXPECT_EQ(stream.Write(block.data(), 2205), 0u);
    EXPECT_EQ(backend.now, before);  // returned without waiting
    stream.Close();
    char text[200];
    stream.Stats(text);
    EXPECT_STREQ(text, "Sndout not initialized or already closed");

    backend.noDevice = true;
    EXPECT_EQ(stream.Open(22050, 2205), plat::WaveErrorNoDevice);
    EXPECT_FALSE(S().opened.load());
    EXPECT_EQ(stream.Write(block.data(), 2205), 0u);
}

TEST_F(SndoutTest, StatisticsAfterTenBlocks) {
    ASSERT_EQ(stream.Open(22050, 2205), 0u);
    const uint32_t waitFail = stream.WaitFails();
    std::vector<int16_t> block(2205, 3);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(stream.Write(block.data(), 2205), 2205u);
    char text[200];
    stream.Stats(text);
    EXPECT_EQ(std::string(text),
              "nSndoutUnderflow = 0\nnSndoutWrite = 10\nLen = 2205\nWaitFail = " + std::to_string(waitFail));
}

// The device stalls: the wait times out, the block is withdrawn and never played, and the
// next hand-over waits for a copy of its own.
TEST_F(SndoutTest, TimedOutBlockIsWithdrawn) {
    ASSERT_EQ(stream.Open(22050, 2205), 0u);
    const uint32_t waitFail = stream.WaitFails();
    backend.onWait = nullptr;
    std::vector<int16_t> block(2205, 1234);
    EXPECT_EQ(stream.Write(block.data(), 2205), 2205u);
    EXPECT_EQ(stream.WaitFails(), waitFail + 1);

    std::vector<int16_t> played;
    ASSERT_TRUE(backend.PlayOne(&played));
    ASSERT_TRUE(backend.PlayOne(&played));
    EXPECT_EQ(played, std::vector<int16_t>(2205, 0)) << "a withdrawn block was played";
    EXPECT_EQ(S().nSndoutWrite.load(), 0u);
    EXPECT_EQ(S().nSndoutUnderflow.load(), 2u);

    // No signal is left over: a second stalled hand-over times out as well.
    EXPECT_EQ(stream.Write(block.data(), 2205), 2205u);
    EXPECT_EQ(stream.WaitFails(), waitFail + 2);
}

// The callback takes the block just as the writer's wait times out: the writer waits for
// that copy to finish, so the caller never rewrites a block under the callback, and the
// copy's signal does not let the next hand-over return early.
TEST_F(SndoutTest, BlockTakenAtTheTimeOutIsWaitedFor) {
    ASSERT_EQ(stream.Open(22050, 2205), 0u);
    const uint32_t waitFail = stream.WaitFails();
    backend.timeOutOnceAfterWait = true;  // the copy happens, the wait reports a time-out
    std::vector<int16_t> block(2205, 321);
    EXPECT_EQ(stream.Write(block.data(), 2205), 2205u);
    EXPECT_EQ(stream.WaitFails(), waitFail + 1);
    EXPECT_EQ(S().nSndoutWrite.load(), 1u);

    backend.onWait = nullptr;  // the device stalls now
    EXPECT_EQ(stream.Write(block.data(), 2205), 2205u);
    EXPECT_EQ(stream.WaitFails(), waitFail + 2) << "returned on the previous block's signal";
}

// A callback that is already running when the stream closes finishes on live buffers;
// the close waits for it.
TEST_F(SndoutTest, CloseWaitsForARunningCallback) {
    ASSERT_EQ(stream.Open(22050, 2205), 0u);
    static std::atomic<bool> inside{false};
    static std::atomic<bool> buffersLost{false};
    inside = false;
    buffersLost = false;
    stream.callbackProbe = [](const Sndout& probed) {
        inside = true;
        while (probed.State().opened.load()) std::this_thread::yield();
        // The close has begun; give it every chance to free the buffers under us.
        for (int i = 0; i < 20000; ++i) {
            const SndoutState& s = probed.State();
            if (!s.headers[0].data || !s.headers[1].data) buffersLost = true;
            std::this_thread::yield();
        }
    };
    std::thread device([this] { backend.PlayOne(); });
    while (!inside) std::this_thread::yield();
    stream.Close();
    device.join();
    EXPECT_FALSE(buffersLost.load());
    EXPECT_FALSE(S().opened.load());
    EXPECT_EQ(S().headers[0].data, nullptr);
    EXPECT_EQ(backend.device, nullptr);
}

TEST_F(SndoutTest, WaitFailSurvivesCloseAndReopen) {
    ASSERT_EQ(stream.Open(22050, 2205), 0u);
    backend.onWait = nullptr;
    std::vector<int16_t> block(2205, 5);
    stream.Write(block.data(), 2205);
    const uint32_t failed = stream.WaitFails();
    EXPECT_GE(failed, 1u);
    stream.Close();
    EXPECT_EQ(stream.WaitFails(), failed);
    ASSERT_EQ(stream.Open(22050, 2205), 0u);
    EXPECT_EQ(stream.WaitFails(), failed);
    EXPECT_EQ(S().nSndoutUnderflow.load(), 0u);
    EXPECT_EQ(S().nSndoutWrite.load(), 0u);
}

}  // namespace
