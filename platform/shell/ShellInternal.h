// Pieces the files of platform/shell/ share; nothing outside the folder includes this.
#pragma once

#include "platform/ui/Window.h"

#include <cstdint>

namespace plat::shell {

// Class registration of each file (RegisterShellClasses calls them all).
void RegisterControlClasses();
void RegisterDialogClass();
void RegisterMenuClasses();
void RegisterMessageBoxClass();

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
