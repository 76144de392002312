#pragma once
// The one interface a backend (desktop or headless) fills in at start-up. Everything in the
// platform layer that touches time, input, the screen, sound or other processes goes through
// it; nothing above the layer knows which backend runs.

#include <cstdint>
#include <string>

#include "platform/kernel/Event.h"
#include "platform/kernel/WaveOut.h"

namespace plat {

// The handheld's screen: 240 x 320 RGB565 pixels, row by row from the top, no padding.
inline constexpr int ScreenWidth = 240;
inline constexpr int ScreenHeight = 320;

// Key codes of raw key input (and of the key-down message's parameter).
inline constexpr uint16_t KeyEnter = 0x0D;
inline constexpr uint16_t KeyEscape = 0x1B;
inline constexpr uint16_t KeyDownArrow = 0x28;
inline constexpr uint16_t KeyF10 = 0x79;
// Letters are their upper-case ASCII codes, 'A' to 'Z'.

// Modifier bits of a raw key press.
inline constexpr uint16_t ModifierControl = 0x1;
inline constexpr uint16_t ModifierAlt = 0x2;

// Physical key positions (RawInput::position): where a key sits on the keyboard, whatever
// the layout prints on it, named by what a US layout prints there. Letters are 'A' to 'Z',
// digits '0' to '9', and the punctuation keys of the main block their US characters:
// ',' '.' '/' ';' '\'' '[' ']' '-' '=', and the space bar ' '. 0: a key without such a
// place (arrows, Enter, ...).
// So the key left of X is 'Z' on every layout, though AZERTY prints W on it.

enum class RawInputKind : uint8_t {
    StylusDown,          // x, y: a screen point
    StylusMove,          // x, y: a screen point; only while the stylus is down
    StylusUp,            // x, y: a screen point
    Wheel,               // x, y: the pointer's screen point; wheel: notches turned
    Key,                 // key, modifiers, position, repeat: one key press
    KeyRelease,          // key, position: a key coming up (the key-down message's own
                         // key-up is made with the press; this only tells the key hook)
    ActivationLost,      // another program's window took the front
    ActivationRegained,  // our window is in front again
    CloseRequest,        // the user (or a signal) asks the program to close
    RaiseRequest,        // a second instance asks us to bring our window to the front
};

// One piece of input as the backend delivers it, before any routing to windows.
struct RawInput {
    RawInputKind kind = RawInputKind::Key;
    int16_t x = 0;           // screen point, 0..239, for the stylus kinds
    int16_t y = 0;           // screen point, 0..319, for the stylus kinds
    uint16_t key = 0;        // key code for RawInputKind::Key
    uint16_t modifiers = 0;  // ModifierControl etc. for RawInputKind::Key
    int16_t wheel = 0;       // RawInputKind::Wheel: notches, > 0 away from the user (up)
    uint16_t position = 0;   // the key's physical position (see above), 0 for none
    bool repeat = false;     // a Key press that is the key's auto-repeat while held
};

// What a backend provides. Unless a line says otherwise, an operation is called on the
// user-interface thread. The wave-out operations get their arguments checked by the kernel
// (valid format, prepared header, live handle) before they reach the backend. Parts that
// every real backend needs are in the kernel: WaveOutDevice.h (the device's base and its
// hand-back), WavWriter.h (recording), SingleInstance.h, HelpLauncher.h, System.h (folders).
class Backend {
public:
    virtual ~Backend() = default;

    // Milliseconds since an arbitrary start, wrapping modulo 2^32. Any thread.
    virtual uint32_t TickCount() = 0;
    // Lets ms milliseconds pass (virtual time in the headless backend).
    virtual void Sleep(uint32_t ms) = 0;
    // Waits for event until it is signalled (taking it when auto-reset) or timeoutMs has
    // passed; timeoutMs is never 0 here (the kernel answers those itself) and may be
    // WaitForever. Any thread.
    virtual WaitResult WaitForEvent(Event& event, uint32_t timeoutMs) = 0;

    // Idle wait, called when a peek finds the message queue empty: returns when input may
    // be waiting, when something else is due, or after at most maxMs.
    virtual void WaitForInput(uint32_t maxMs) = 0;
    // Takes the next raw input if there is one; never blocks.
    virtual bool PollInput(RawInput& input) = 0;
    // Shows the screen (ScreenWidth x ScreenHeight RGB565) after the compositor changed it.
    // The backend copies what it needs; the buffer stays the caller's.
    virtual void Present(const uint16_t* screen) = 0;
    // The same when only rows top to bottom - 1 changed since the last hand-over to this
    // backend (the first hand-over to a backend gives every row). By default: Present.
    virtual void PresentRows(const uint16_t* screen, int top, int bottom) {
        (void)top;
        (void)bottom;
        Present(screen);
    }

    // Opens a device playing format, calling callback(device, message, instance, header)
    // on the device's own thread; returns 0 and the device, or a non-zero error code.
    virtual uint32_t WaveOutOpen(const PcmFormat& format, WaveOutCallback callback, void* instance,
                                 WaveOutDevice*& device) = 0;
    // Appends a prepared header (already flagged queued by the kernel) to the play queue.
    // Any thread, including the device's own inside its callback.
    virtual uint32_t WaveOutWrite(WaveOutDevice& device, WaveHeader& header) = 0;
    // Stops playing and hands every queued header back, in queue order, each with the done
    // message; returns once those callbacks and any callback already running have finished.
    virtual uint32_t WaveOutReset(WaveOutDevice& device) = 0;
    // Closes a device whose queue is empty (else WaveErrorStillPlaying) and stops its
    // thread; on success the kernel then deletes the device.
    virtual uint32_t WaveOutClose(WaveOutDevice& device) = 0;

    // Starts the help viewer on a document ("file:NAME.htm#Anchor"); false if it could not,
    // with problem saying for the user why and where the document is.
    virtual bool StartHelpViewer(const std::string& document, std::string& problem) = 0;
    // The folder for the diagnostic log (created if needed), or "" if there is none.
    virtual std::string LogDirectory() = 0;
    // True if another instance of the program runs for this user. When none does, this
    // instance becomes the one that later ones find.
    virtual bool OtherInstanceRunning() = 0;
    // Asks the other instance found by OtherInstanceRunning to come to the front.
    virtual bool RaiseOtherInstance() = 0;
};

// The process-wide backend. Set once at start-up before any other platform call, cleared
// (nullptr) after the last; the backend stays owned by whoever created it.
void SetBackend(Backend* backend);
Backend* CurrentBackend();
// Counts the SetBackend calls: what was handed to one backend is not known to the next, even
// at the same address.
std::uint32_t BackendGeneration();

}  // namespace plat
