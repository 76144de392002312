// The resource registry and accelerator translation.
#include "platform/ui/Resources.h"

#include "platform/ui/WindowInternal.h"

namespace plat {

namespace {

// Null until the first RegisterResources call. The Find functions then answer null just as for an
// unknown id, so a caller cannot tell the two cases apart.
const ResourceTable* registered = nullptr;

// Linear search in table order: with duplicate ids the first entry wins. An entry whose data is
// null looks the same as a missing one.
template <typename T>
const T* Find(std::span<const ResourceEntry<T>> entries, std::uint16_t id) {
    for (const auto& e : entries)
        if (e.id == id) return e.data;
    return nullptr;
}

}  // namespace

const ResourceTable* RegisterResources(const ResourceTable* table) {
    const ResourceTable* old = registered;
    registered = table;
    return old;
}

const DialogResource* FindDialog(std::uint16_t id) {
    return registered ? Find(registered->dialogs, id) : nullptr;
}

const MenuResource* FindMenu(std::uint16_t id) { return registered ? Find(registered->menus, id) : nullptr; }

const MenuBarResource* FindMenuBar(std::uint16_t id) {
    return registered ? Find(registered->menuBars, id) : nullptr;
}

const wchar_t* FindString(std::uint16_t id) {
    if (!registered) return nullptr;
    // Strings are stored by value, not as ResourceEntry, so Find does not fit. A null text becomes
    // the empty string, which keeps null for "no such id".
    for (const auto& s : registered->strings)
        if (s.id == id) return s.text ? s.text : L"";
    return nullptr;
}

const AcceleratorResource* FindAccelerators(std::uint16_t id) {
    return registered ? Find(registered->accelerators, id) : nullptr;
}

const BitmapResource* FindBitmap(std::uint16_t id) {
    return registered ? Find(registered->bitmaps, id) : nullptr;
}

const IconResource* FindIcon(std::uint16_t id) { return registered ? Find(registered->icons, id) : nullptr; }

int LoadString(std::uint16_t id, wchar_t* buffer, int capacity) {
    const wchar_t* text = FindString(id);
    if (!text || !buffer || capacity <= 0) return 0;
    int n = 0;
    // One place is kept for the zero: "Hello" with capacity 4 gives "Hel" and returns 3. With
    // capacity 1 only the zero is written and the result is 0, as for a missing string.
    for (; n < capacity - 1 && text[n]; ++n) buffer[n] = text[n];
    buffer[n] = 0;
    return n;
}

bool TranslateAccelerator(Window* window, const AcceleratorResource* table, const Message& msg) {
    // The message must name this very window; a key-down addressed to one of its children is not
    // translated.
    if (!table || !Live(window) || msg.window != window || msg.id != MsgKeyDown) return false;
    const auto key = static_cast<std::uint32_t>(msg.param1);
    const auto modifiers = static_cast<std::uint32_t>(msg.param2);
    for (const AcceleratorEntry& e : table->entries) {
        if (e.key == key && e.modifiers == modifiers) {
            // Sent directly, not queued, so the command has been handled when this returns. The
            // first matching entry ends the search, so a duplicate never sends a second command.
            SendMessage(window, MsgCommand, MakeParam1(e.command, CommandFromAccelerator), 0);
            return true;
        }
    }
    return false;
}

}  // namespace plat
