// The key names of `press` and `release`.
#include "platform/script/ScriptKeys.h"

#include <algorithm>
#include <cctype>

#include "platform/kernel/Backend.h"
#include "platform/ui/Messages.h"

namespace plat {
namespace {

// Punctuation keys of the main block (key code 0: the window system has none for them) and
// the two arrows.
constexpr ScriptKeyName NamedKeys[] = {
    {"comma", 0, ','},        {"period", 0, '.'},       {"slash", 0, '/'},
    {"semicolon", 0, ';'},    {"apostrophe", 0, '\''},  {"leftbracket", 0, '['},
    {"rightbracket", 0, ']'}, {"minus", 0, '-'},        {"equals", 0, '='},
    {"left", KeyLeftArrow, 0}, {"right", KeyRightArrow, 0},
};

}  // namespace

bool FindScriptKey(const std::string& word, ScriptKeyName& found) {
    std::string name = word;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    if (name.size() == 1 && ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= '0' && name[0] <= '9'))) {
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

std::string ScriptKeyNames() {
    std::string names = "a to z, 0 to 9";
    for (const ScriptKeyName& k : NamedKeys) names += std::string(", ") + k.name;
    return names;
}

}  // namespace plat
