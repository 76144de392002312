// The script's host on the headless backend: the runner reads the backend's virtual clock,
// fills its input queue, has it wake the program when the next command falls due and writes
// its screen as PNG.
#pragma once

#include "platform/headless/HeadlessBackend.h"
#include "platform/script/Script.h"

namespace plat {

class HeadlessScriptHost final : public ScriptHost {
public:
    explicit HeadlessScriptHost(HeadlessBackend& backend) : backend(backend) {}
    std::uint32_t Now() override;
    void PushInput(const RawInput& input) override;
    void SetNextDue(std::uint32_t tick) override;
    std::size_t PendingInput() override;
    bool WriteScreenshot(const std::string& file, const Rect* part) override;
    std::string ScreenshotProblem() override;

private:
    HeadlessBackend& backend;
};

}  // namespace plat
