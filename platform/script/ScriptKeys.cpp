// The key names of `press` and `release`.
#include "platform/script/ScriptKeys.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "platform/kernel/Backend.h"
#include "platform/ui/Messages.h"

namespace plat {
namespace {

// Punctuation keys of the main block (key code 0: the window system has none for them), the
// space bar, and the keys without a place.
constexpr ScriptKeyName NamedKeys[] = {
    {"comma", 0, ','},        {"period", 0, '.'},        {"slash", 0, '/'},
    {"semicolon", 0, ';'},    {"apostrophe", 0, '\''},   {"leftbracket", 0, '['},
    {"rightbracket", 0, ']'}, {"minus", 0, '-'},         {"equals", 0, '='},
    {"space", KeySpace, ' '}, {"left", KeyLeftArrow, 0}, {"right", KeyRightArrow, 0},
    {"up", KeyUpArrow, 0},    {"down", KeyDownArrow, 0}, {"enter", KeyEnter, 0},
    {"escape", KeyEscape, 0}, {"tab", KeyTab, 0},        {"f10", KeyF10, 0},
};

// The cast to unsigned char matters: a byte above 0x7F would otherwise reach tolower as a negative
// int, which is undefined.
std::string Lower(const std::string& word) {
    std::string name = word;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return name;
}

}  // namespace

// On false, found keeps whatever the caller had in it.
bool FindScriptKey(const std::string& word, ScriptKeyName& found) {
    const std::string name = Lower(word);
    if (name.size() == 1 && ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= '0' && name[0] <= '9'))) {
        // Letters and digits need no table entry: the upper-case character is both key code and
        // position, so "q" and "Q" both give 0x51 twice.
        const auto code = static_cast<std::uint16_t>(std::toupper(static_cast<unsigned char>(name[0])));
        found = {"", code, code};
        return true;
    }
    for (const ScriptKeyName& k : NamedKeys) {
        if (name == k.name) {
            found = k;
            return true;
        }
    }
    return false;
}

// Strips the prefixes one at a time, then looks up what is left with FindScriptKey.
bool FindScriptKeyPress(const std::string& word, ScriptKeyName& found, std::uint16_t& modifiers) {
    std::string name = Lower(word);
    modifiers = 0;
    for (bool more = true; more;) {
        more = false;
        // Passes repeat until one strips nothing, so either order works: "alt+ctrl+s" loses alt+
        // in the first pass and ctrl+ in the second. A prefix whose bit is already set stays on,
        // so "ctrl+ctrl+a" ends as an unknown name, as does a bare "ctrl+".
        for (const auto& [prefix, bit] : {std::pair<const char*, std::uint16_t>{"ctrl+", ModifierControl},
                                          std::pair<const char*, std::uint16_t>{"alt+", ModifierAlt}}) {
            const std::string p = prefix;
            if (name.size() > p.size() && name.compare(0, p.size(), p) == 0 && !(modifiers & bit)) {
                modifiers |= bit;
                name.erase(0, p.size());
                more = true;
            }
        }
    }
    // Cleared first, so that after false a caller can tell an unknown name (name is null) from a
    // key without a code (name is set, key is 0).
    found = {};
    return FindScriptKey(name, found) && found.key != 0;
}

std::string ScriptKeyPressNames() {
    std::string names = "ctrl+ or alt+ before a to z, 0 to 9";
    // Keys with code 0 are left out, since FindScriptKeyPress refuses them.
    for (const ScriptKeyName& k : NamedKeys)
        if (k.key != 0) names += std::string(", ") + k.name;
    return names;
}

std::string ScriptKeyNames() {
    std::string names = "a to z, 0 to 9";
    for (const ScriptKeyName& k : NamedKeys) names += std::string(", ") + k.name;
    return names;
}

}  // namespace plat
