// The rows of the script's command table: the kinds of word a command takes and the row of a
// command, with the constexpr makers its table is written with. Only the table's own file
// (ScriptCommands.cpp) includes it.
#pragma once

#include "platform/script/ScriptCommands.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace plat::scripttable {

// The values a number word may take, both ends included; note follows them in the message
// of a number out of range.
struct NumberRange {
    std::int32_t low = 0;
    std::int32_t high = 0;
    const char* note = "";
};

// One word a choice accepts and the value it stands for.
struct ScriptWord {
    const char* word;
    std::uint8_t value;
};

template <typename Enum>
constexpr std::uint8_t Value(Enum e) {
    return static_cast<std::uint8_t>(e);
}

enum class WordKind : std::uint8_t { None, Number, Choice, Text, Byte };
enum class LetterCase : std::uint8_t { Exact, Any };

// One word of a command after its name: what it may be and which field of the command it
// fills. Made by Number, Choice and Text below.
struct WordSpec {
    WordKind kind = WordKind::None;
    const char* usage = "";  // Number and Text: the word's name in the usage ("MS", "FILE")
    bool optional = false;   // may be left out; only the last words of a command may
    // Number: the range allowed, from the targets and the words before it.
    NumberRange (*range)(const ScriptTargets&, const ScriptCommand&) = nullptr;
    void (*setNumber)(ScriptCommand&, std::int32_t) = nullptr;
    // Choice: the words it accepts (the usage shows them as a|b|c), what the message of an
    // unknown one calls it, and whether letters' case counts.
    std::span<const ScriptWord> choices;
    const char* noun = "";
    LetterCase letterCase = LetterCase::Exact;
    void (*setChoice)(ScriptCommand&, std::uint8_t) = nullptr;
    // Text: taken as it is; when needed is set, an empty word is refused ("'NAME' needs ...").
    void (*setText)(ScriptCommand&, const std::string&) = nullptr;
    const char* needed = nullptr;
    // Byte: two hexadecimal digits at most, given to setNumber; the last word of a command
    // may stand for up to repeats words of its kind ("BYTE..." in the usage).
    std::size_t repeats = 1;
};

constexpr WordSpec Number(const char* usage, NumberRange (*range)(const ScriptTargets&, const ScriptCommand&),
                          void (*set)(ScriptCommand&, std::int32_t)) {
    WordSpec w;
    w.kind = WordKind::Number;
    w.usage = usage;
    w.range = range;
    w.setNumber = set;
    return w;
}

constexpr WordSpec Choice(const char* noun, std::span<const ScriptWord> choices,
                          void (*set)(ScriptCommand&, std::uint8_t),
                          LetterCase letterCase = LetterCase::Exact) {
    WordSpec w;
    w.kind = WordKind::Choice;
    w.choices = choices;
    w.noun = noun;
    w.letterCase = letterCase;
    w.setChoice = set;
    return w;
}

constexpr WordSpec Text(const char* usage, void (*set)(ScriptCommand&, const std::string&),
                        const char* needed = nullptr) {
    WordSpec w;
    w.kind = WordKind::Text;
    w.usage = usage;
    w.setText = set;
    w.needed = needed;
    return w;
}

constexpr WordSpec Bytes(const char* usage, std::size_t most, void (*set)(ScriptCommand&, std::int32_t)) {
    WordSpec w;
    w.kind = WordKind::Byte;
    w.usage = usage;
    w.setNumber = set;
    w.repeats = most;
    return w;
}

constexpr WordSpec Optional(WordSpec w) {
    w.optional = true;
    return w;
}

inline constexpr std::size_t MaxCommandWords = 4;

// A command: its name, its op, its words in order, and a check of the words together once
// each is read ("" when they pass).
struct CommandSpec {
    const char* name;
    ScriptOp op;
    std::array<WordSpec, MaxCommandWords> words{};
    std::string (*check)(const ScriptTargets&, const std::vector<std::string>& words) = nullptr;
};

}  // namespace plat::scripttable
