// The chord panel's control accessor. Texts are widened to the platform's wide characters
// in a 200-character heap buffer for the duration of the call.
#include "app/panel/ControlAccess.h"

#include <cstdlib>

#include "platform/ui/WideText.h"
#include "platform/shell/Controls.h"
#include "platform/shell/Dialog.h"

namespace {

constexpr int WideBufferSize = 200;

// The text widened into a new heap buffer, at most 199 characters; null when the buffer
// cannot be had (the caller then skips its operation).
wchar_t* Widen(const char* text) {
    auto* wide = static_cast<wchar_t*>(std::malloc(WideBufferSize * sizeof(wchar_t)));
    if (wide) WidenText(text, wide, WideBufferSize);
    return wide;
}

}  // namespace

void ControlAccess::AddItem(int controlId, const char* text) {
    wchar_t* wide = Widen(text);
    if (!wide) return;
    plat::ComboAddItem(plat::GetDialogItem(dialog, controlId), wide);
    std::free(wide);
}

void ControlAccess::ResetItems(int controlId) { plat::ComboReset(plat::GetDialogItem(dialog, controlId)); }

int ControlAccess::GetSelection(int controlId) {
    return plat::ComboGetSelection(plat::GetDialogItem(dialog, controlId));
}

void ControlAccess::SetSelection(int controlId, int index) {
    plat::ComboSetSelection(plat::GetDialogItem(dialog, controlId), index);
}

void ControlAccess::SetText(int controlId, const char* text) {
    wchar_t* wide = Widen(text);
    if (!wide) return;
    plat::SetWindowText(plat::GetDialogItem(dialog, controlId), wide);
    std::free(wide);
}
