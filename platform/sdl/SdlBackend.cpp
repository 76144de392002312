#include "platform/sdl/SdlBackend.h"
#include "platform/sdl/SdlInternal.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>
#include <unistd.h>
#ifdef __linux__
#include <cerrno>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#endif

#include "gfx/Surface.h"
#include "platform/kernel/CloseSignals.h"
#include "platform/kernel/HelpLauncher.h"
#include "platform/kernel/Notice.h"
#include "platform/kernel/System.h"
#include "platform/sdl/SdlDisplayLoss.h"
#include "platform/sdl/SdlPulledSound.h"
#include "platform/sdl/SdlWakeWatch.h"
#include "platform/sdl/SdlWaveOut.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Resources.h"

using namespace tonlark;

namespace plat {

namespace sdl {

int64_t WallClockNs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Global because the sound card's note-start hook is a plain function with no context.
std::atomic<int64_t> soundStartNs{0};
std::atomic<uint32_t> soundStarts{0};

}  // namespace sdl

using namespace sdl;

namespace {

constexpr char WindowTitle[] = "Tonlark-EO";
constexpr uint64_t PromptSliceNs = 100'000;  // the shortest slice the kernel takes
constexpr uint64_t ResetOnFork = 0x01;       // the kernel's SCHED_FLAG_RESET_ON_FORK

// The backend whose program ends when its X display goes away (one per process).
SdlBackend* displayOwner = nullptr;

void OnDisplayLost() {
    if (displayOwner) displayOwner->EndAfterDisplayLost();
}

// The close request's watch found the program stuck (CloseSignals.h).
void OnStuck() {
    if (displayOwner) displayOwner->EndWhenStuck();
}

// An RGB565 pixel in the renderers' own 32-bit format, each channel widened by repeating
// its top bits, so that white stays white and black black. (SDL's own widening of an
// RGB565 texture turns white into 255,254,255.)
constexpr uint32_t ToArgb(uint16_t p, uint32_t alpha = 0xFF) {
    return (alpha << 24) | (uint32_t{Red8(p)} << 16) | (uint32_t{Green8(p)} << 8) | Blue8(p);
}

void ExpandRow(const uint16_t* from, uint32_t* to) {
    for (int x = 0; x < ScreenWidth; ++x) to[x] = ToArgb(from[x]);
}

// The window's icon from the first (largest) image of an icon resource.
void SetIconFromResource(SDL_Window* window, uint16_t iconId) {
    const IconResource* icon = iconId ? FindIcon(iconId) : nullptr;
    if (!icon || icon->images.empty()) return;
    const IconImage& image = icon->images.front();
    const BitmapResource* bitmap = image.image;
    if (!bitmap || bitmap->format != BitmapFormat::Rgb565 || !bitmap->rgb565 || bitmap->width <= 0 ||
        bitmap->height <= 0) {
        return;
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, bitmap->width, bitmap->height, 32,
                                                          SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return;
    for (int y = 0; y < bitmap->height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + y * surface->pitch);
        for (int x = 0; x < bitmap->width; ++x) {
            const uint16_t p = bitmap->rgb565[y * bitmap->width + x];
            row[x] = ToArgb(p, (image.keyed && p == image.key) ? 0 : 0xFF);
        }
    }
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

// Which display the window is on, for the single instance: each display has its own organ.
std::string DisplayScope() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) return {};
    const char* display = nullptr;
    if (std::strcmp(driver, "x11") == 0) display = std::getenv("DISPLAY");
    if (std::strcmp(driver, "wayland") == 0) {
        display = std::getenv("WAYLAND_DISPLAY");
        if (!display || !*display) display = "wayland-0";
    }
    return std::string(driver) + "-" + (display ? display : "");
}

}  // namespace

bool HardwareDrawing() {
    // A render node of the kernel's graphics drivers: a device that draws in hardware.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error))
        if (entry.path().filename().string().rfind("renderD", 0) == 0) return true;
    return false;
}

uint16_t AudioChunkFrames(int blockFrames) {
    uint16_t chunk = 32;
    while (chunk < 512 && chunk * 2 * 3 <= blockFrames) chunk = static_cast<uint16_t>(chunk * 2);
    return chunk;
}

void AskForPromptScheduling(bool setPriority) {
#ifdef __linux__
    if (sched_getscheduler(0) != SCHED_OTHER) return;  // real-time already: leave it
    const auto thread = static_cast<id_t>(syscall(SYS_gettid));
    errno = 0;
    const int before = getpriority(PRIO_PROCESS, thread);
    if (errno != 0) return;
    if (setPriority) SDL_SetThreadPriority(SDL_THREAD_PRIORITY_TIME_CRITICAL);  // where allowed
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, thread);
    if (errno != 0) return;
    // The kernel's struct sched_attr. Threads and programs started from this thread begin
    // with the usual priority and slice (reset on fork): only this thread is raised.
    struct {
        uint32_t size;
        uint32_t policy;
        uint64_t flags;
        int32_t nice;
        uint32_t priority;
        uint64_t runtime;
        uint64_t deadline;
        uint64_t period;
    } attr{};
    attr.size = sizeof attr;
    attr.policy = SCHED_OTHER;
    attr.flags = ResetOnFork;
    attr.nice = nice;  // the call sets the nice value too: keep it
    // A short time slice (Linux 6.12 and later, no privilege needed) lets the thread run as
    // soon as it wakes instead of after a busy neighbour's slice.
    attr.runtime = PromptSliceNs;
    if (syscall(SYS_sched_setattr, 0, &attr, 0) == 0) return;
    attr.runtime = 0;
    if (syscall(SYS_sched_setattr, 0, &attr, 0) == 0) return;
    // Without the reset on fork a raised priority would pass to every program started.
    if (nice != before) setpriority(PRIO_PROCESS, thread, before);
#else
    if (setPriority) SDL_SetThreadPriority(SDL_THREAD_PRIORITY_TIME_CRITICAL);
#endif
}

int DefaultScale(int displayHeight) {
    const int fit = displayHeight * 85 / (100 * ScreenHeight);
    return std::clamp(fit, 1, MaxScale);
}

SdlBackend::SdlBackend(SdlOptions options)
    : options(std::move(options)), window(std::make_unique<SdlWindowState>()) {}

SdlBackend::~SdlBackend() {
    std::vector<SdlWaveOut*> left;
    {
        std::lock_guard lock(devicesMutex);
        left.swap(devices);
    }
    for (SdlWaveOut* device : left) {
        device->Abandon();
        device->Close();
        ForgetWaveOutDevice(device);
        delete device;
    }
    if (pulled) pulled->Close();
    DrainPulledRecording();
    pulled.reset();
    {
        std::lock_guard lock(recordingMutex);
        recording.Close();
    }
    wakeWatch.reset();  // it pushes SDL events: it ends before SDL does
    if (window->texture) SDL_DestroyTexture(window->texture);
    if (window->renderer) SDL_DestroyRenderer(window->renderer);
    if (window->window) SDL_DestroyWindow(window->window);
    if (started) SDL_Quit();
    if (displayOwner == this) {
        SetStuckCloseAction(nullptr);
        displayOwner = nullptr;
    }
    if (signalsInstalled) RestoreCloseSignals();
    if (CurrentBackend() == this) SetBackend(nullptr);
}

namespace {

// SDL's settings for the organ's window, made before SDL starts. Returns whether the window
// is drawn in hardware.
bool SetStartHints() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // ours end the program properly
    SDL_SetHint(SDL_HINT_APP_NAME, WindowTitle);
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, WindowTitle);
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");

    // A 240 x 320 screen needs no OpenGL: without a graphics device that draws in hardware
    // the window is drawn by SDL's software renderer into the window's own surface, and no
    // OpenGL library (with its compiler, tens of megabytes) is loaded. The environment's
    // SDL_RENDER_DRIVER and SDL_FRAMEBUFFER_ACCELERATION still choose.
    const bool hardware = HardwareDrawing();
    if (!hardware) {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    return hardware;
}

}  // namespace

bool SdlBackend::Start(std::string& error) {
    if (started) return true;
    uiThread = std::this_thread::get_id();
    // This thread makes the sound blocks against the device's deadline (two short buffers):
    // it asks to be run at once when it wakes, as SDL's audio thread is.
    AskForPromptScheduling(true);
    const bool hardware = SetStartHints();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = std::string("cannot open the display: ") + SDL_GetError();
        return false;
    }
    started = true;
    // Without a display SDL falls back to drawing nowhere; a desktop program then says so
    // rather than run unseen (unless that driver was asked for by name).
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (driver && (!asked || !*asked) &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        error = "cannot open the display: no X11 or Wayland display found (is DISPLAY set?)";
        return false;
    }
    InstallCloseSignals();
    signalsInstalled = true;
    displayOwner = this;
    SetStuckCloseAction(OnStuck);
    if (driver && std::strcmp(driver, "x11") == 0) WatchX11DisplayLoss(OnDisplayLost);

    if (!OpenWindow(hardware, error)) return false;

    std::string note;
    const std::string folder = options.instanceDirectory.empty() ? InstanceDirectory(note)
                                                                 : options.instanceDirectory;
    if (!note.empty()) Tell(note);
    if (!folder.empty()) {
        instance = std::make_unique<SingleInstance>(folder, InstanceName(DisplayScope()));
    }

    recording.SetTestLimits(options.faults.recordSpace, options.faults.wavLimit);
    return true;
}

bool SdlBackend::OpenWindow(bool hardware, std::string& error) {
    window->window = SDL_CreateWindow(WindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                      ScreenWidth, ScreenHeight,
                                      SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE);
    if (!window->window) {
        error = std::string("cannot create the window: ") + SDL_GetError();
        return false;
    }
    // No vertical-sync wait: presenting returns at once.
    window->renderer = SDL_CreateRenderer(window->window, -1,
                                          hardware ? SDL_RENDERER_ACCELERATED : SDL_RENDERER_SOFTWARE);
    if (!window->renderer) window->renderer = SDL_CreateRenderer(window->window, -1, 0);
    if (!window->renderer) {
        error = std::string("cannot draw into the window: ") + SDL_GetError();
        return false;
    }
    // The factor counts real pixels: on a high-DPI display a point of the window's size is
    // several pixels, and the display's height in pixels decides the default factor.
    int pixelWidth = 0, pixelHeight = 0, pointWidth = 0, pointHeight = 0;
    SDL_GetRendererOutputSize(window->renderer, &pixelWidth, &pixelHeight);
    SDL_GetWindowSize(window->window, &pointWidth, &pointHeight);
    if (pixelWidth <= 0 || pointWidth <= 0 || pixelHeight <= 0 || pointHeight <= 0) {
        pixelWidth = pointWidth = ScreenWidth;
        pixelHeight = pointHeight = ScreenHeight;
    }
    const int scale = OpeningScale(pixelWidth, pixelHeight, pointWidth, pointHeight);
    openedScale = scale;
    SDL_SetWindowSize(window->window, std::max(1, ScreenWidth * scale * pointWidth / pixelWidth),
                      std::max(1, ScreenHeight * scale * pointHeight / pixelHeight));
    SDL_SetWindowPosition(window->window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    // Smaller than one screen pixel a point the window cannot show the screen whole.
    SDL_SetWindowMinimumSize(window->window, std::max(1, ScreenWidth * pointWidth / pixelWidth),
                             std::max(1, ScreenHeight * pointHeight / pixelHeight));
    window->texture = SDL_CreateTexture(window->renderer, SDL_PIXELFORMAT_ARGB8888,
                                        SDL_TEXTUREACCESS_STREAMING, ScreenWidth, ScreenHeight);
    if (!window->texture) {
        error = std::string("cannot make the screen's texture: ") + SDL_GetError();
        return false;
    }
    SetIconFromResource(window->window, options.iconId);
    return true;
}

int SdlBackend::OpeningScale(int pixelWidth, int pixelHeight, int pointWidth, int pointHeight) const {
    int scale = options.scale;
    if (scale <= 0) {
        SDL_Rect usable{};
        int height = 0;
        if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
            height = usable.h;
        } else if (SDL_DisplayMode mode{}; SDL_GetDesktopDisplayMode(0, &mode) == 0) {
            height = mode.h;
        }
        scale = DefaultScale(height > 0 ? height * pixelHeight / pointHeight : ScreenHeight);
    } else if (const int fits = FittingScale(pixelWidth, pixelHeight, pointWidth, pointHeight);
               scale > fits) {
        Tell("--scale " + std::to_string(scale) + " does not fit the display; using " + std::to_string(fits));
        scale = fits;
    }
    return std::clamp(scale, 1, MaxScale);
}

int SdlBackend::ShownScale() const {
    if (!window || !window->renderer) return openedScale;
    int pixelWidth = 0, pixelHeight = 0;
    SDL_GetRendererOutputSize(window->renderer, &pixelWidth, &pixelHeight);
    if (pixelWidth <= 0 || pixelHeight <= 0) return openedScale;
    return std::clamp(ScreenPlacement(pixelWidth, pixelHeight).w / ScreenWidth, 1, MaxScale);
}

int SdlBackend::FittingScale(int pixelWidth, int pixelHeight, int pointWidth, int pointHeight) const {
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) {
        SDL_DisplayMode mode{};
        if (SDL_GetDesktopDisplayMode(0, &mode) != 0 || mode.w <= 0 || mode.h <= 0) return MaxScale;
        usable.w = mode.w;
        usable.h = mode.h;
    }
    const int width = usable.w * pixelWidth / pointWidth;
    const int height = usable.h * pixelHeight / pointHeight;
    return std::clamp(std::min(width / ScreenWidth, height / ScreenHeight), 1, MaxScale);
}

// ---- time ---------------------------------------------------------------------------

uint32_t SdlBackend::TickCount() {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return static_cast<uint32_t>(ms);
}

void SdlBackend::Sleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

WaitResult SdlBackend::WaitForEvent(Event& event, uint32_t timeoutMs) {
    if (std::this_thread::get_id() == uiThread) {
        // The user-interface thread waits for the sound output: its block is already on its
        // way, so this is the moment to show a changed screen, well before the device needs
        // the next block. The frame loop is paced by the output: its idle wait gives way.
        skipIdleWait.store(true, std::memory_order_relaxed);
        if (redrawPending && TickCount() - lastRedrawTick >= MinRedrawIntervalMs) Redraw();
    }
    return event.WaitRealTime(timeoutMs) ? WaitResult::Signalled : WaitResult::TimedOut;
}

// ---- the screen ---------------------------------------------------------------------

void SdlBackend::Present(const uint16_t* screen) {
    std::copy(screen, screen + ScreenWidth * ScreenHeight, window->screen);
    window->haveScreen = true;
    if (!started) return;
    if (!windowShown) {
        windowShown = true;
        SDL_ShowWindow(window->window);
        Redraw();
        return;
    }
    redrawPending = true;
}

void SdlBackend::Redraw() {
    if (!started || !window->haveScreen || !windowShown) return;
    redrawPending = false;
    lastRedrawTick = TickCount();
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(window->texture, nullptr, &pixels, &pitch) == 0) {
        for (int y = 0; y < ScreenHeight; ++y) {
            ExpandRow(window->screen + y * ScreenWidth,
                      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch));
        }
        SDL_UnlockTexture(window->texture);
    }
    int pixelWidth = 0, pixelHeight = 0;
    SDL_GetRendererOutputSize(window->renderer, &pixelWidth, &pixelHeight);
    const SDL_Rect target = ScreenPlacement(pixelWidth, pixelHeight);
    SDL_SetRenderDrawColor(window->renderer, 0, 0, 0, 255);
    SDL_RenderClear(window->renderer);
    SDL_RenderCopy(window->renderer, window->texture, nullptr, &target);
    SDL_RenderPresent(window->renderer);
}

// ---- system -------------------------------------------------------------------------

bool SdlBackend::StartHelpViewer(const std::string& document, std::string& problem) {
    const std::vector<std::string> folders = options.helpFolders.empty() ? DefaultHelpFolders()
                                                                         : options.helpFolders;
    // The viewer is the user's browser; the URI is one argument, no shell sees it.
    if (OpenHelpDocument(document, folders, {"xdg-open"}, HelpViewerWatchMs, problem)) return true;
    Tell(problem);
    return false;
}

std::string SdlBackend::LogDirectory() {
    return options.logDirectory.empty() ? StateDirectory() : options.logDirectory;
}

bool SdlBackend::OtherInstanceRunning() {
    return instance && instance->Claim() == SingleInstance::ClaimResult::Other;
}

bool SdlBackend::RaiseOtherInstance() {
    const bool asked = instance && instance->AskToRaise();
    Tell(asked ? "already running; its window comes to the front" : "already running, but it did not answer");
    return asked;
}

}  // namespace plat
