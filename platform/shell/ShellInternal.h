// Pieces the files of platform/shell/ share; nothing outside the folder includes this.
#pragma once

#include "platform/ui/Window.h"

#include <cstdint>
#include <memory>

namespace plat::shell {

// Class registration of each file (RegisterShellClasses calls them all).
void RegisterStaticClass();
void RegisterButtonClass();
void RegisterComboClasses();
void RegisterDialogClass();
void RegisterMenuClasses();
void RegisterMessageBoxClass();

// The per-window state of the shell's windows. Every state is kept in one list until its
// window's MsgDestroy frees it, so that windows dropped without a destroy (a reset of the
// window system, the end of the process) leave nothing unreachable behind.
struct WindowState {
    virtual ~WindowState() = default;
};
void AdoptState(std::unique_ptr<WindowState> state);
// Takes a new state into the list and returns it.
template <typename T, typename... Args>
T* Adopt(Args&&... args) {
    auto state = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = state.get();
    AdoptState(std::move(state));
    return raw;
}
// Frees a state of the list; nothing for null or a state already freed.
void FreeState(const WindowState* state);

// Height in pixels of a combo box's field (its list drops below it).
inline constexpr std::int32_t ComboFieldHeight = 20;

// A modal run: the owner's top-level window is disabled while the modal window is up, and
// gets the activation and its focus back afterwards.
class ModalScope {
public:
    explicit ModalScope(Window* owner);
    // Enables the owner again (before the modal window goes, so that activation returns to it).
    void Release();
    // Activates the owner again and gives the focus back to where it was.
    void Restore();
    Window* OwnerTop() const { return ownerTop; }

private:
    Window* ownerTop = nullptr;
    Window* previousFocus = nullptr;
    bool disabledHere = false;
};

// Dispatches messages until done becomes true. A quit message ends the loop too: it is
// posted again for the outer loop and the function returns false.
bool RunNestedLoop(const bool& done);

}  // namespace plat::shell
