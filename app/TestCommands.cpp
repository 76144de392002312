// The Test menu's commands: timing of the two hot paths, statistics, and drawing tests.
#include <cstdint>
#include <cstdio>

#include "app/Diagnostics.h"
#include "app/OrganApp.h"
#include "app/display/BlitBuf.h"
#include "app/stream/Sndout.h"
#include "sound/WaveTables.h"
#include "gfx/Surface.h"

using namespace tonlark;

// Times 100 full repaints of the display, then one second of synthesis (less 34 samples)
// repeated 100 times; nothing is sent to the sound output.
void OrganApp::TimeTest() {
    diagnostics.TimeStat("", 100);
    for (int i = 0; i < 100; ++i) display->Paint();
    diagnostics.TimeStat("BlitBuf.Paint()", 100);

    synth.PlayFrequency(26, 127, 88.0f, 10);
    char label[200];
    std::snprintf(label, sizeof label, "Synth %d samples", 22050);
    diagnostics.TimeStat("", 100);
    int16_t scratch[64];
    for (int i = 0; i < 100; ++i)
        for (int j = 0; j < 344; ++j) synth.Render(scratch, 64);
    diagnostics.TimeStat(label, 100);
}

void OrganApp::ShowStatistics() {
    char text[200];
    const unsigned long seconds = elapsedMs / frameTimer.TicksPerSecond();
    // Nothing counted yet (no two successive frames sent a block): the figure is 0.0.
    const float fps = countedMs == 0
                          ? 0.0f
                          : static_cast<float>(frameCount) * static_cast<float>(soundTimer.TicksPerSecond()) /
                                static_cast<float>(countedMs);
    std::snprintf(text, sizeof text, "Time From Start = %ld\n\nFrame Per Sec = %4.1f",
                  static_cast<long>(seconds), static_cast<double>(fps));
    diagnostics.DebugMessage("timing and FPS stat", text);
    const char* device = nullptr;
    plat::PulledSoundCounts counts;
    if (PulledCounts(device, counts)) {
        std::snprintf(text, sizeof text, "Device = %s\nPeriods = %llu\nDropouts = %llu\nPeriod = %u frames",
                      device, static_cast<unsigned long long>(counts.periods),
                      static_cast<unsigned long long>(counts.dropouts), counts.lastFrames);
    } else {
        stream.Stats(text);
    }
    diagnostics.DebugMessage("Soundout Stat", text);
}

// Draws, in the overlay, the half circle that the 201 phase steps over half a cycle of
// the wave tables trace around (50, 150), then runs the display's test and repaints.
void OrganApp::ApiTest() {
    constexpr int64_t radius = 40;
    overlay.color = 0xFF0F;
    for (uint32_t phase = 0; phase < 536870912u; phase += 2684354u) {
        const int64_t c = CosineAt(static_cast<int32_t>(phase));
        const int64_t s = SineAt(static_cast<int32_t>(phase));
        const int x = 50 + static_cast<int>((radius * c) / 2147483647);
        const int y = 150 - static_cast<int>((radius * s) / 2147483647);
        overlay.PutPixel(x, y, overlay.color);
    }
    display->BlitTest();
    display->Paint();
}

void OrganApp::DisplayTest() { display->BlitTest(); }

void OrganApp::TestAll() {
    DisplayTest();
    synth.SelfTest();
    ApiTest();
}
