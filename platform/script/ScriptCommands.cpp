// The script's commands: one table of their names and words, from which the reading of a
// command, its usage and the messages of a malformed command all come. Runs wherever the
// script is parsed; it only reads the registered resources.
#include "platform/script/ScriptCommands.h"

#include "platform/script/ScriptTable.h"
#include "platform/script/ScriptKeys.h"
#include "platform/kernel/Utf8.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace plat {
namespace {

std::string Quote(const std::string& word) { return EchoWord(word); }

bool ParseInt(const std::string& word, std::int32_t& value) {
    const char* first = word.data();
    const char* last = word.data() + word.size();
    if (first == last) return false;
    const auto [end, ec] = std::from_chars(first, last, value);
    return ec == std::errc{} && end == last;
}

using namespace scripttable;

// ---- ranges, choices and fields --------------------------------------------------------------

template <std::int32_t Low, std::int32_t High>
NumberRange Between(const ScriptTargets&, const ScriptCommand&) {
    return {Low, High};
}

NumberRange ScreenX(const ScriptTargets&, const ScriptCommand&) { return {0, ScreenWidth - 1}; }
NumberRange ScreenY(const ScriptTargets&, const ScriptCommand&) { return {0, ScreenHeight - 1}; }

// A point in the drawing control's pixels, checked against the screen around it.
constexpr const char* InControlPixels = ": the screen, in the drawing control's pixels";
NumberRange ControlX(const ScriptTargets& t, const ScriptCommand&) {
    return {-t.drawingControlOrigin.x, ScreenWidth - 1 - t.drawingControlOrigin.x, InControlPixels};
}
NumberRange ControlY(const ScriptTargets& t, const ScriptCommand&) {
    return {-t.drawingControlOrigin.y, ScreenHeight - 1 - t.drawingControlOrigin.y, InControlPixels};
}

// The entries of the list the word before chose.
NumberRange ListEntries(const ScriptTargets& t, const ScriptCommand& c) {
    return {0, (c.list == ScriptList::Chord ? t.chordEntries : t.inversionEntries) - 1};
}

constexpr ScriptWord Phases[] = {
    {"down", Value(StylusPhase::Down)}, {"move", Value(StylusPhase::Move)}, {"up", Value(StylusPhase::Up)}};
constexpr ScriptWord Lists[] = {{"chord", Value(ScriptList::Chord)},
                                {"inversion", Value(ScriptList::Inversion)}};
constexpr ScriptWord Activations[] = {{"off", 0}, {"on", 1}};
constexpr ScriptWord WheelDirections[] = {{"up", 1}, {"down", 0}};
constexpr ScriptWord ScreenshotParts[] = {{"control", 1}};

void SetX(ScriptCommand& c, std::int32_t v) { c.x = v; }
void SetY(ScriptCommand& c, std::int32_t v) { c.y = v; }
void SetNumber(ScriptCommand& c, std::int32_t v) { c.number = v; }
void SetPhase(ScriptCommand& c, std::uint8_t v) { c.phase = static_cast<StylusPhase>(v); }
// key: the key's code and the modifiers written before it (checked with the words together).
void SetKeyPress(ScriptCommand& c, const std::string& word) {
    ScriptKeyName key{};
    if (!FindScriptKeyPress(word, key, c.modifiers)) return;
    c.keyCode = key.key;
}
void SetList(ScriptCommand& c, std::uint8_t v) { c.list = static_cast<ScriptList>(v); }
void SetOn(ScriptCommand& c, std::uint8_t v) { c.on = v != 0; }
void SetControl(ScriptCommand& c, std::uint8_t v) { c.control = v != 0; }
void SetButton(ScriptCommand& c, const std::string& text) { c.button = Widen(text); }
void SetItem(ScriptCommand& c, const std::string& text) { c.item = Widen(text); }
void SetFile(ScriptCommand& c, const std::string& text) { c.file = text; }
// MIDI: the first word starts the message with its status byte, the next add data bytes.
template <std::uint8_t Status>
void SetMidiStatus(ScriptCommand& c, std::int32_t v) {
    c.midi = {Status, static_cast<std::uint8_t>(v)};
    if (Status == 0x80) c.midi.push_back(0);  // a note-off's release velocity
}
void AddMidiByte(ScriptCommand& c, std::int32_t v) { c.midi.push_back(static_cast<std::uint8_t>(v)); }
// press and release: the key by its name (checked with the words together), and its repeat.
void SetPressedKey(ScriptCommand& c, const std::string& name) {
    ScriptKeyName key{};
    if (!FindScriptKey(name, key)) return;
    c.keyCode = key.key;
    c.position = key.position;
}
constexpr ScriptWord PressOptions[] = {{"repeat", 1}};
void SetRepeat(ScriptCommand& c, std::uint8_t v) { c.repeat = v != 0; }
// The wheel's notches: one up or down, times the count when one follows.
void SetWheelDirection(ScriptCommand& c, std::uint8_t up) { c.number = up ? 1 : -1; }
void SetWheelCount(ScriptCommand& c, std::int32_t v) { c.number *= v; }

// The visible buttons of the menu bar data, with the pop-up each opens.
struct MenuCatalogButton {
    std::wstring text;
    bool hidden = false;
    const PopupResource* popup = nullptr;
};

std::vector<MenuCatalogButton> MenuCatalog(std::uint16_t menuBarId) {
    std::vector<MenuCatalogButton> buttons;
    const MenuBarResource* bar = FindMenuBar(menuBarId);
    const MenuResource* menu = bar ? FindMenu(bar->menuId) : nullptr;
    if (!bar || !menu) return buttons;
    for (const MenuBarButtonResource& b : bar->buttons) {
        MenuCatalogButton button;
        const wchar_t* text = FindString(b.stringId);
        button.text = text ? text : L"";
        button.hidden = (b.state & MenuBarStateHidden) != 0;
        if (b.popupIndex < menu->popups.size()) button.popup = &menu->popups[b.popupIndex];
        buttons.push_back(button);
    }
    return buttons;
}

// `menu BUTTON ITEM`: the button a visible one of the menu bar, the item one of its pop-up's.
std::string CheckMenu(const ScriptTargets& targets, const std::vector<std::string>& words) {
    const std::string& buttonWord = words[1];
    const std::string& itemWord = words[2];
    const std::vector<MenuCatalogButton> buttons = MenuCatalog(targets.menuBarId);
    if (buttons.empty()) return "there is no menu bar to check 'menu' against";
    const std::wstring button = Widen(buttonWord);
    const std::wstring item = Widen(itemWord);
    std::string known;
    for (const MenuCatalogButton& b : buttons) {
        if (b.hidden) continue;
        known += (known.empty() ? "" : ", ") + Quote(Narrow(b.text));
    }
    for (const MenuCatalogButton& b : buttons) {
        if (b.text != button) continue;
        if (b.hidden) return "menu button " + Quote(buttonWord) + " is hidden; use 'command N' for its items";
        if (!b.popup) return "menu button " + Quote(buttonWord) + " has no pop-up";
        for (const MenuItemResource& entry : b.popup->items) {
            if (!(entry.flags & MenuItemSeparator) && entry.text && entry.text == item) return "";
        }
        return "menu " + Quote(buttonWord) + " has no item " + Quote(itemWord);
    }
    return "the menu bar has no button " + Quote(buttonWord) + " (it has " + known + ")";
}

// `press KEY`, `release KEY`: a key the script knows by name.
std::string CheckKeyName(const ScriptTargets&, const std::vector<std::string>& words) {
    ScriptKeyName key{};
    if (FindScriptKey(words[1], key)) return "";
    return "unknown key " + Quote(words[1]) + " (" + ScriptKeyNames() + ")";
}

// `key [ctrl+|alt+]NAME`: a key with a code of its own (punctuation has only a place).
std::string CheckKeyPress(const ScriptTargets&, const std::vector<std::string>& words) {
    ScriptKeyName key{};
    std::uint16_t modifiers = 0;
    if (FindScriptKeyPress(words[1], key, modifiers)) return "";
    if (key.position != 0)
        return "key " + Quote(words[1]) +
               " has no key code of its own; 'press' and 'release' play it by its place";
    return "unknown key " + Quote(words[1]) + " (" + ScriptKeyPressNames() + ")";
}

// ---- the commands ----------------------------------------------------------------------------
//
// One row a command: its name, its op, then its words in order, each made by
//   Number("NAME", range, setter)     a whole number in the range, e.g. Between<0, 127>
//   Choice("noun", words, setter)     one of the words of a ScriptWord table (LetterCase::Any
//                                     as a last argument to accept any case)
//   Text("NAME", setter)              any word, as it is
// with Optional(...) around the last words where they may be left out, and last a check of
// all the words together where one is needed (the menu's). The usage ("'NAME' needs ...",
// "(usage: ...)") and the messages of a bad word come from the row. A setter is a one-line
// function that puts the word's value into its field of ScriptCommand, like SetNumber.
//
// Bytes("NAME", most, setter) is a word of two hexadecimal digits; as the last word it stands
// for 1 to most of them ("NAME..." in the usage).
//
// Adding a command, e.g. a pause of one number:
//   1. Here, its row: {"pause", ScriptOp::Pause, {Number("MS", Between<0, 1000>, SetNumber)}},
//   2. Its op's step: a new op goes last in ScriptOp (Script.h, with ScriptOpCount after it)
//      and its step function last in the runner's Steps (ScriptRunner.cpp); a command that
//      acts as another does shares that one's op and step.
//   3. The manual's table of commands (docs/).
// The packed form keeps whatever fields of ScriptCommand a command sets, so a new command
// needs nothing there; only a command that needs a new field adds it to ScriptCommand and
// to ScriptFields (ScriptPacked.cpp).
constexpr CommandSpec Commands[] = {
    {"wait", ScriptOp::Wait, {Number("MS", Between<0, MaxScriptWait>, SetNumber)}},
    {"pen",
     ScriptOp::Pen,
     {Choice("stylus action", Phases, SetPhase), Number("X", ControlX, SetX), Number("Y", ControlY, SetY)}},
    {"tap", ScriptOp::Tap, {Number("X", ControlX, SetX), Number("Y", ControlY, SetY)}},
    {"touch",
     ScriptOp::Touch,
     {Choice("stylus action", Phases, SetPhase), Number("X", ScreenX, SetX), Number("Y", ScreenY, SetY)}},
    {"click", ScriptOp::Click, {Number("X", ScreenX, SetX), Number("Y", ScreenY, SetY)}},
    {"key", ScriptOp::Key, {Text("KEY", SetKeyPress)}, CheckKeyPress},
    {"menu", ScriptOp::Menu, {Text("BUTTON", SetButton), Text("ITEM", SetItem)}, CheckMenu},
    {"select", ScriptOp::Select, {Choice("list", Lists, SetList), Number("N", ListEntries, SetNumber)}},
    {"ok", ScriptOp::Ok},
    {"command", ScriptOp::Command, {Number("N", Between<0, 65535>, SetNumber)}},
    {"activate", ScriptOp::Activate, {Choice("activation", Activations, SetOn)}},
    {"exit", ScriptOp::Exit},
    {"screenshot",
     ScriptOp::Screenshot,
     {Text("FILE", SetFile, "a file name"),
      Optional(Choice("screenshot part", ScreenshotParts, SetControl))}},
    {"wheel",
     ScriptOp::Wheel,
     {Choice("wheel direction", WheelDirections, SetWheelDirection),
      Optional(Number("COUNT", Between<1, MaxScriptWheelNotches>, SetWheelCount))}},
    {"press",
     ScriptOp::Press,
     {Text("KEY", SetPressedKey), Optional(Choice("press option", PressOptions, SetRepeat))},
     CheckKeyName},
    {"release", ScriptOp::Release, {Text("KEY", SetPressedKey)}, CheckKeyName},
    // MIDI input, on channel 1, as a port delivers it.
    {"noteon",
     ScriptOp::Midi,
     {Number("NOTE", Between<0, 127>, SetMidiStatus<0x90>),
      Number("VELOCITY", Between<0, 127>, AddMidiByte)}},
    {"noteoff", ScriptOp::Midi, {Number("NOTE", Between<0, 127>, SetMidiStatus<0x80>)}},
    {"controller",
     ScriptOp::Midi,
     {Number("NUMBER", Between<0, 127>, SetMidiStatus<0xB0>), Number("VALUE", Between<0, 127>, AddMidiByte)}},
    {"program", ScriptOp::Midi, {Number("NUMBER", Between<0, 127>, SetMidiStatus<0xC0>)}},
    {"midi", ScriptOp::Midi, {Bytes("BYTE", MaxScriptMidiBytes, AddMidiByte)}},
    {"midi-flood", ScriptOp::MidiFlood, {Number("COUNT", Between<1, MaxScriptMidiFlood>, SetNumber)}},
};

// Every row well formed: a distinct name, words to choose from in each choice, the optional
// words last.
constexpr bool WellFormed(const CommandSpec& command) {
    bool ended = false;
    bool optional = false;
    for (const WordSpec& w : command.words) {
        if (w.kind == WordKind::None) {
            ended = true;
            continue;
        }
        if (ended || (optional && !w.optional)) return false;
        optional = w.optional;
        if (w.repeats == 0) return false;
        if (w.repeats > 1) ended = true;  // a word that repeats is the last
        if (w.kind == WordKind::Choice && w.choices.empty()) return false;
    }
    return true;
}

constexpr bool TableWellFormed() {
    for (std::size_t i = 0; i < std::size(Commands); ++i) {
        if (!WellFormed(Commands[i])) return false;
        for (std::size_t j = 0; j < i; ++j) {
            if (std::string_view(Commands[i].name) == Commands[j].name) return false;
        }
    }
    return true;
}
static_assert(TableWellFormed(),
              "a command row has a name twice, a choice of no words or an optional word first");

// ---- reading a command by its row ------------------------------------------------------------

// The rows of words a command has; the words it takes at most (a last word that repeats
// counts as many), and those it may not leave out.
std::size_t WordRows(const CommandSpec& command) {
    std::size_t n = 0;
    while (n < MaxCommandWords && command.words[n].kind != WordKind::None) ++n;
    return n;
}

std::size_t MostWords(const CommandSpec& command) {
    const std::size_t rows = WordRows(command);
    return rows == 0 ? 0 : rows - 1 + command.words[rows - 1].repeats;
}

std::size_t RequiredWords(const CommandSpec& command) {
    std::size_t n = 0;
    while (n < WordRows(command) && !command.words[n].optional) ++n;
    return n;
}

// The row of the command's word i (0 for the first after the name).
const WordSpec& WordRow(const CommandSpec& command, std::size_t i) {
    return command.words[std::min(i, WordRows(command) - 1)];
}

// "down|move|up X Y", "FILE [control]"; "" for a command of no words.
std::string Usage(const CommandSpec& command) {
    std::string usage;
    for (std::size_t i = 0; i < WordRows(command); ++i) {
        const WordSpec& w = command.words[i];
        std::string word;
        if (w.kind == WordKind::Choice) {
            for (const ScriptWord& choice : w.choices)
                word += (word.empty() ? "" : "|") + std::string(choice.word);
        } else {
            word = w.usage;
        }
        if (w.repeats > 1) word += "...";
        usage += (usage.empty() ? "" : " ") + (w.optional ? "[" + word + "]" : word);
    }
    return usage;
}

// The words a choice accepts, as a message lists them: "down, move or up", "only 'control'".
std::string Alternatives(std::span<const ScriptWord> choices) {
    if (choices.size() == 1) return "only '" + std::string(choices[0].word) + "'";
    std::string list;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        list += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + std::string(choices[i].word);
    }
    return list;
}

bool SameWord(std::string_view word, std::string_view choice, LetterCase letterCase) {
    if (word.size() != choice.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        char ch = word[i];
        if (letterCase == LetterCase::Any && ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        if (ch != choice[i]) return false;
    }
    return true;
}

std::string ReadWord(const CommandSpec& command, const WordSpec& spec, const std::string& word,
                     const ScriptTargets& targets, ScriptCommand& c) {
    switch (spec.kind) {
    case WordKind::Number: {
        std::int32_t value = 0;
        if (!ParseInt(word, value)) return Quote(word) + " is not a number";
        const NumberRange range = spec.range(targets, c);
        if (value < range.low || value > range.high) {
            return Quote(word) + " is out of range (" + std::to_string(range.low) + " to " +
                   std::to_string(range.high) + range.note + ")";
        }
        spec.setNumber(c, value);
        return "";
    }
    case WordKind::Choice:
        for (const ScriptWord& choice : spec.choices) {
            if (SameWord(word, choice.word, spec.letterCase)) {
                spec.setChoice(c, choice.value);
                return "";
            }
        }
        return "unknown " + std::string(spec.noun) + " " + Quote(word) + " (" + Alternatives(spec.choices) +
               ")";
    case WordKind::Text:
        if (spec.needed && word.empty()) return "'" + std::string(command.name) + "' needs " + spec.needed;
        spec.setText(c, word);
        return "";
    case WordKind::Byte: {
        unsigned value = 0;
        const char* first = word.data();
        const char* last = first + word.size();
        const auto [end, ec] = std::from_chars(first, last, value, 16);
        if (word.empty() || word.size() > 2 || ec != std::errc{} || end != last)
            return Quote(word) + " is not a byte in hexadecimal (00 to FF)";
        spec.setNumber(c, static_cast<std::int32_t>(value));
        return "";
    }
    case WordKind::None:
        break;
    }
    return "";
}

const CommandSpec* FindCommand(const std::string& name) {
    for (const CommandSpec& command : Commands) {
        if (name == command.name) return &command;
    }
    return nullptr;
}

}  // namespace

std::string ParseScriptCommand(const std::vector<std::string>& words, const ScriptTargets& targets,
                               ScriptCommand& c) {
    const std::string& name = words[0];
    const CommandSpec* command = FindCommand(name);
    if (!command) return "unknown command " + Quote(name);
    c.op = command->op;
    const std::size_t given = words.size() - 1;
    const std::size_t most = MostWords(*command);
    if (given < RequiredWords(*command)) return "'" + name + "' needs " + Usage(*command);
    if (given > most) {
        const std::string usage = Usage(*command);
        return "extra word " + Quote(words[most + 1]) + " after '" + name + "' (usage: " + name +
               (usage.empty() ? "" : " " + usage) + ")";
    }
    for (std::size_t i = 0; i < given; ++i) {
        if (std::string e = ReadWord(*command, WordRow(*command, i), words[i + 1], targets, c); !e.empty())
            return e;
    }
    return command->check ? command->check(targets, words) : "";
}

}  // namespace plat
