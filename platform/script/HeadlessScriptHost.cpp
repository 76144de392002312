/*
 * Forwards the script runner's calls to one headless backend, held by reference, which must
 * outlive this host; no state is kept here.
 */
#include "platform/script/HeadlessScriptHost.h"

#include "platform/kernel/Event.h"

namespace plat {

std::uint32_t HeadlessScriptHost::Now() { return backend.TickCount(); }

void HeadlessScriptHost::PushInput(const RawInput& input) { backend.PushInput(input); }

void HeadlessScriptHost::SetNextDue(std::uint32_t tick) {
    // WaitForever stands for no due time, so it sets no wake-up.
    if (tick != WaitForever) backend.WakeAt(tick);
}

std::size_t HeadlessScriptHost::PendingInput() { return backend.PendingInputCount(); }

bool HeadlessScriptHost::WriteScreenshot(const std::string& file, const Rect* part) {
    // A null part takes the whole screen.
    if (!part) return backend.WriteScreenPng(file);
    return backend.WriteScreenPng(file, ScreenArea{part->left, part->top, part->Width(), part->Height()});
}

std::string HeadlessScriptHost::ScreenshotProblem() { return backend.ScreenshotProblem(); }

}  // namespace plat
