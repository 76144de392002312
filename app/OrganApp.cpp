// The application object's frame tick, painting and pause state.
#include "app/OrganApp.h"

#include "app/display/BlitBuf.h"
#include "platform/kernel/Clock.h"
#include "platform/ui/Window.h"
#include "app/stream/Sndout.h"

// Every other member starts from its initialiser: no pixel arrays or buffers yet, not
// ready, not paused.
OrganApp::OrganApp(BlitBuf* display_, ControlAccess* panel_) : display(display_), panel(panel_) {
    keyboard.SetSurface(&background);
    frameTimer.SetClock(plat::GetTickCount);
    soundTimer.SetClock(plat::GetTickCount);
}

// One pass of the frame loop. While paused it only sleeps. Otherwise, while the synthesiser
// sounds, it renders the next block; it repaints when the picture changed; and if the
// synthesiser still sounds it hands the block over, which waits for the device and so
// paces the loop at one frame per block.
void OrganApp::FrameTick() {
    if (paused) {
        plat::Sleep(20);
        frameTimer.Tick();
        lastFrameSent = false;  // the pause is not a frame's time
        return;
    }
    uint32_t soundMs = 0;
    if (!synth.silent) soundMs = soundTimer.Tick();
    elapsedMs += frameTimer.Tick();
    if (!synth.silent) synth.Render(sampleBlock, blockLength);
    if (repaintPending) {
        repaintPending = false;
        display->Paint();
    }
    // The frame-rate figure counts the frames that hand a block over, each with the time
    // since the previous such frame when that one also handed a block over.
    const bool sends = !synth.silent;
    if (sends && lastFrameSent) {
        countedMs += static_cast<int32_t>(soundMs);
        frameCount += 1;
    }
    lastFrameSent = sends;
    if (sends) SndoutWrite(sampleBlock, static_cast<uint32_t>(blockLength));
    // Silent, the frames wait for input as long as usual: only sound needs them closer.
    plat::SetIdleWait(sends ? playingIdleWaitMs : 10);
}

void OrganApp::PaintIfReady() {
    if (ready) display->Paint();
}

void OrganApp::PaintRectIfReady(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (ready) display->PaintRect(x, y, width, height);
}

void OrganApp::Pause() { paused = true; }

void OrganApp::Resume() { paused = false; }
