// The organ that the handler tests start from: a white 240 x 209 background over pixels, the
// synthesiser at 22,050 Hz, the keyboard set up, the chord panel filled and the first
// instrument chosen.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/OrganApp.h"
#include "app/display/BlitBuf.h"
#include "app/panel/ControlAccess.h"
#include "sound/Synth.h"
#include "sound/WaveTables.h"

using namespace tonlark;

namespace testapp {

inline std::unique_ptr<OrganApp> MakeTestOrgan(BlitBuf* display, ControlAccess* panel,
                                               std::vector<uint16_t>& pixels) {
    BuildWaveTables();
    auto app = std::make_unique<OrganApp>(display, panel);
    pixels.assign(240 * 209, 0);
    app->background.Init(240, 209, pixels.data());
    app->background.color = 0xFFFF;
    app->background.FillBox(0, 0, 240, 209);
    app->synth.Setup(22050);
    app->keyboard.Init();
    app->FillChordPanel();
    app->keyboard.SetProgram(0);
    return app;
}

// Renders blocks of the handheld's length from both synthesisers; they must agree sample
// for sample.
inline void ExpectSameSound(Synth& got, Synth& want, int blocks, const std::string& what) {
    std::vector<int16_t> gotBlock(2205), wantBlock(2205);
    for (int b = 0; b < blocks; ++b) {
        got.Render(gotBlock.data(), 2205);
        want.Render(wantBlock.data(), 2205);
        ASSERT_EQ(gotBlock, wantBlock) << what << ", block " << b;
    }
}

}  // namespace testapp
