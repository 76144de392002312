// The JACK client's rate converter: a click of the voice comes out at the server's rate
// after the delay it says, the voice is rendered at its own pace whatever the periods, and
// equal rates pass the voice through unchanged.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/jack/RateConverter.h"

namespace {

// A voice of silence with one click at a frame, counting the frames rendered.
struct Click {
    uint64_t rendered = 0;
    uint64_t at = 1000;
    static bool Render(void* context, int16_t* samples, uint32_t frames, int64_t) {
        auto& c = *static_cast<Click*>(context);
        for (uint32_t i = 0; i < frames; ++i) samples[i] = c.rendered + i == c.at ? 16384 : 0;
        c.rendered += frames;
        return true;
    }
};

TEST(RateConverter, AClickComesOutAfterTheSaidDelayAtTheVoicesPace) {
    for (const uint32_t period : {64u, 128u, 256u, 1000u}) {
        plat::RateConverter converter;
        std::string problem;
        ASSERT_TRUE(converter.Setup(22050, 48000, problem)) << problem;
        const uint32_t delay = converter.DelayFrames();
        EXPECT_GT(delay, 0u);
        EXPECT_LE(delay, 96u) << "at most 2 ms at 48 kHz";
        Click click;
        std::vector<float> out;
        std::vector<float> piece(period);
        while (out.size() < 48000) {
            converter.Fill(Click::Render, &click, piece.data(), period, 0);
            out.insert(out.end(), piece.begin(), piece.end());
        }
        size_t loudest = 0;
        for (size_t i = 0; i < out.size(); ++i)
            if (std::fabs(out[i]) > std::fabs(out[loudest])) loudest = i;
        const double expected = static_cast<double>(click.at) * 48000 / 22050 + delay;
        EXPECT_NEAR(static_cast<double>(loudest), expected, 3.0) << "period " << period;
        EXPECT_NEAR(static_cast<double>(click.rendered), out.size() * 22050.0 / 48000, 40.0)
            << "the voice is rendered as fast as it is played, period " << period;
    }
}

TEST(RateConverter, EqualRatesPassTheVoiceThrough) {
    plat::RateConverter converter;
    std::string problem;
    ASSERT_TRUE(converter.Setup(22050, 22050, problem));
    EXPECT_EQ(converter.DelayFrames(), 0u);
    Click click;
    click.at = 5;
    std::vector<float> out(64);
    EXPECT_TRUE(converter.Fill(Click::Render, &click, out.data(), 64, 0));
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], i == 5 ? 0.5f : 0.0f);
    EXPECT_FALSE(converter.Fill(nullptr, nullptr, out.data(), 64, 0)) << "no voice: silence";
    EXPECT_EQ(out[5], 0.0f);
}

}  // namespace
