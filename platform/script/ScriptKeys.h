// The keys a script can hold down and let go of by name (`press KEY`, `release KEY`): the
// keys of the main block by the place they sit (named by what a US layout prints there,
// so "z" is the key left of X on every layout), and the left and right arrow keys.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

struct ScriptKeyName {
    const char* name;       // as written in a script, lower case
    std::uint16_t key;      // the key code it stands for (0: none, a key known by its place)
    std::uint16_t position; // its physical position (Backend.h), 0 for the arrows
};

// The key named name (letters and digits as themselves, in either case; punctuation by
// name: comma, period, slash, semicolon, apostrophe, leftbracket, rightbracket, minus,
// equals; left, right). False when there is no such key.
bool FindScriptKey(const std::string& name, ScriptKeyName& found);

// The names for a message: "a to z, 0 to 9, comma, ...".
std::string ScriptKeyNames();

}  // namespace plat
