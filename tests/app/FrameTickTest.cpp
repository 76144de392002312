// Tests of the frame tick: what a frame renders, repaints and hands over, paused or not,
// with the sound output open on a hand-played device or not open at all.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/OrganApp.h"
#include "app/display/BlitBuf.h"
#include "app/stream/Sndout.h"
#include "sound/WaveTables.h"
#include "tests/app/HandPlayedBackend.h"
#include "tests/app/SilentPanel.h"

using namespace tonlark;

namespace {

struct CountingDisplay : BlitBuf {
    void Paint() override { ++paints; }
    int paints = 0;
};

class FrameTickTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::SetBackend(&backend);
        // The device plays one 100 ms buffer whenever the frame waits for it.
        backend.onWait = [this] {
            backend.now += 100;
            backend.PlayOne();
        };
        BuildWaveTables();
        app = std::make_unique<OrganApp>(&display, &panel);
        app->blockLength = 2205;
        block.assign(2205, 0);
        app->sampleBlock = block.data();
        app->synth.Setup(22050);
        app->frameTimer.Tick();
        app->soundTimer.Tick();
    }
    void TearDown() override {
        app->stream.Close();
        plat::SetBackend(nullptr);
    }
    uint32_t Sent() { return app->stream.State().nSndoutWrite.load(); }

    testapp::HandPlayedBackend backend;
    CountingDisplay display;
    testapp::SilentPanel panel;
    std::unique_ptr<OrganApp> app;
    std::vector<int16_t> block;
};

TEST_F(FrameTickTest, PausedFramesOnlySleepAndTheirTimeIsNotCounted) {
    ASSERT_EQ(app->stream.Open(22050, 2205), 0u);
    app->synth.NoteOn(0, 108, 60, 3000, 440.0f);
    app->repaintPending = true;
    app->repaintPending = true;  // several changes before a frame
    app->Pause();
    const uint32_t before = backend.now;
    for (int i = 0; i < 5; ++i) app->FrameTick();
    EXPECT_EQ(backend.now - before, 100u);  // five sleeps of 20 ms
    EXPECT_EQ(display.paints, 0);
    EXPECT_TRUE(app->repaintPending);
    EXPECT_EQ(Sent(), 0u);
    EXPECT_EQ(app->elapsedMs, 0u);

    app->Resume();
    app->FrameTick();
    EXPECT_EQ(display.paints, 1);  // the change asked for while paused, shown once
    EXPECT_FALSE(app->repaintPending);
    EXPECT_EQ(Sent(), 1u);
    EXPECT_EQ(app->elapsedMs, 0u);  // the paused time is left out
    app->FrameTick();
    EXPECT_EQ(display.paints, 1);
    EXPECT_EQ(Sent(), 2u);
    EXPECT_EQ(app->elapsedMs, 100u);  // one frame paced by the device
}

TEST_F(FrameTickTest, SilentFrameChangesOnlyTheTime) {
    ASSERT_EQ(app->stream.Open(22050, 2205), 0u);
    backend.now += 7;
    std::fill(block.begin(), block.end(), 99);
    app->FrameTick();
    EXPECT_EQ(app->elapsedMs, 7u);
    EXPECT_EQ(display.paints, 0);
    EXPECT_EQ(Sent(), 0u);
    EXPECT_EQ(block, std::vector<int16_t>(2205, 99));  // nothing rendered
}

// The block in which no voice was stepped is rendered but not handed over; after that no
// frame renders or sends anything.
TEST_F(FrameTickTest, SoundStopsAfterTheFirstSilentBlock) {
    ASSERT_EQ(app->stream.Open(22050, 2205), 0u);
    Synth reference;
    reference.Setup(22050);
    reference.NoteOn(0, 108, 60, 3000, 440.0f);
    std::vector<int16_t> scratch(2205);
    uint32_t sounding = 0;
    for (;; ++sounding) {
        reference.Render(scratch.data(), 2205);
        if (reference.silent) break;
    }
    app->synth.NoteOn(0, 108, 60, 3000, 440.0f);
    for (uint32_t i = 0; i < sounding + 5; ++i) app->FrameTick();
    EXPECT_EQ(Sent(), sounding);
    EXPECT_TRUE(app->synth.silent);
    EXPECT_EQ(app->frameCount, static_cast<int32_t>(sounding) - 1);
    EXPECT_EQ(app->countedMs, static_cast<int32_t>(sounding - 1) * 100);
}

TEST_F(FrameTickTest, WithoutSoundOutputNotesRenderUnpaced) {
    app->synth.NoteOn(0, 108, 60, 3000, 440.0f);
    const uint32_t before = backend.now;
    app->FrameTick();
    EXPECT_EQ(backend.now, before);                   // SndoutWrite returned at once
    EXPECT_NE(block, std::vector<int16_t>(2205, 0));  // but the block was rendered
    EXPECT_FALSE(app->synth.silent);
}

}  // namespace
