// The organ in a browser page: the web backend, the log on the page's console, short sound
// blocks for a prompt touch, and the played notes to the page's chosen MIDI output. The
// page's script starts this program on a thread of its own and feeds it input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include <unistd.h>

#include "app/Entry.h"
#include "app/Organ.h"
#include "platform/kernel/Backend.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/PulledSound.h"
#include "platform/shell/MessageBox.h"
#include "platform/ui/Resources.h"
#include "platform/web/WebBackend.h"
#include "res/Resources.h"

namespace {

// The sound's block on the page: one quantum of the page's audio worklet (5.8 ms), so that
// a touch sounds within a few of them and each quantum the worklet plays frees one block.
constexpr int32_t WebBlockSamples = 128;

void SendToPage(void*, const uint8_t* bytes, size_t length) { plat::WebSendMidi(bytes, length); }

}  // namespace

int main() {
    plat::RegisterResources(&res::OrganResources());
    const auto own = std::make_unique<Organ>();
    Organ& organ = *own;
    OrganApp& app = organ.app;
    app.startupBlockLength = WebBlockSamples;
    int exitCode = 0;
    {
        plat::WebBackend backend;
        plat::SetBackend(&backend);
        plat::SetMessageBoxEcho(true);
        organ.Log().OpenConsole(STDERR_FILENO);
        plat::SetPulledSound(&backend.PulledDevice());
        app.midi.SetOutput(SendToPage, nullptr);
        exitCode = OrganMain(organ, &res::OrganResources(), plat::ShowMode::Show, plat::FaultPlan{});
        app.midi.EndAll(plat::GetTickCount());
        app.midi.SetOutput(nullptr, nullptr);
        plat::SetPulledSound(nullptr);
        CloseWindowsAtExit(organ);
        plat::SetBackend(nullptr);
    }
    plat::WebOrganEnded(exitCode);
    return exitCode;
}
