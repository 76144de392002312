// The keys a script names: those it holds down and lets go of (`press KEY`, `release KEY`),
// the keys of the main block by the place they sit (named by what a US layout prints there,
// so "z" is the key left of X on every layout), the space bar and the keys without a place
// (arrows, Enter, Escape, Tab, F10); and the key presses of `key`, any of those with a code
// of its own, with ctrl+ or alt+ before it.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

struct ScriptKeyName {
    const char* name;        // as written in a script, lower case
    std::uint16_t key;       // the key code it stands for (0: none, a key known by its place)
    std::uint16_t position;  // its physical position (Backend.h), 0 for the arrows
};

// The key named name (letters and digits as themselves, in either case; punctuation by
// name: comma, period, slash, semicolon, apostrophe, leftbracket, rightbracket, minus,
// equals; space; left, right, up, down, enter, escape, tab, f10). False when there is no
// such key.
bool FindScriptKey(const std::string& name, ScriptKeyName& found);

// A key press as `key` names it: "ctrl+" and "alt+" (in either case, either order) before a
// key with a code of its own. False for an unknown name and for a key known only by its
// place (then found holds it, with its code 0).
bool FindScriptKeyPress(const std::string& word, ScriptKeyName& found, std::uint16_t& modifiers);

// The names for a message: "a to z, 0 to 9, comma, ...".
std::string ScriptKeyNames();
// The same for `key`.
std::string ScriptKeyPressNames();

}  // namespace plat
