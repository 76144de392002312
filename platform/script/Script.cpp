// The headless script: its packed form, the parser that reads it a line at a time (each
// command's words by the table in ScriptCommands.cpp), and the runner that turns commands into
// raw input.

#include "platform/script/Script.h"

#include "platform/script/ScriptCommands.h"
#include "platform/kernel/MidiInbox.h"
#include "platform/kernel/Notice.h"
#include "platform/kernel/Utf8.h"
#include "platform/shell/Controls.h"
#include "platform/shell/Dialog.h"
#include "platform/shell/MenuBar.h"
#include "platform/shell/MessageBox.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>

namespace plat {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// ---- the packed form ----
// Each command is its op, the lines since the previous command, then its own fields:
// numbers as variable-length integers (signed ones zig-zag coded), texts as their index.

void PutVarint(std::vector<std::uint8_t>& out, std::uint32_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(v));
}

void PutSigned(std::vector<std::uint8_t>& out, std::int32_t v) {
    const std::uint32_t u = static_cast<std::uint32_t>(v);
    PutVarint(out, (u << 1) ^ (v < 0 ? 0xFFFFFFFFu : 0u));
}

std::uint32_t GetVarint(const std::vector<std::uint8_t>& in, std::size_t& at) {
    std::uint32_t v = 0;
    for (int shift = 0; at < in.size() && shift < 35; shift += 7) {
        const std::uint8_t b = in[at++];
        v |= static_cast<std::uint32_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) break;
    }
    return v;
}

std::int32_t GetSigned(const std::vector<std::uint8_t>& in, std::size_t& at) {
    const std::uint32_t u = GetVarint(in, at);
    return static_cast<std::int32_t>((u >> 1) ^ (0u - (u & 1)));
}

}  // namespace

bool SplitScriptWords(std::string_view line, std::vector<std::string>& words, std::string& error) {
    // The strings already in words are reused, so that a long script of short lines costs
    // no allocation a line.
    std::size_t count = 0;
    auto next = [&]() -> std::string& {
        if (count == words.size()) words.emplace_back();
        return words[count++];
    };
    std::size_t i = 0;
    while (i < line.size()) {
        if (IsBlank(line[i])) {
            ++i;
            continue;
        }
        if (line[i] == '"') {
            const std::size_t close = line.find('"', i + 1);
            if (close == std::string_view::npos) {
                error = "unterminated quote";
                return false;
            }
            next().assign(line.substr(i + 1, close - i - 1));
            i = close + 1;
            if (i < line.size() && !IsBlank(line[i])) {
                error = "a closing quote must end its word";
                return false;
            }
            continue;
        }
        std::size_t end = i;
        while (end < line.size() && !IsBlank(line[end])) {
            if (line[end] == '"') {
                error = "a quote inside a word";
                return false;
            }
            ++end;
        }
        next().assign(line.substr(i, end - i));
        i = end;
    }
    words.resize(count);
    return true;
}

// ---- the packed script ----------------------------------------------------------------------

std::uint32_t Script::Text(const std::string& text) {
    const auto [it, added] = textIndex.try_emplace(text, static_cast<std::uint32_t>(texts.size()));
    if (added) texts.push_back(text);
    return it->second;
}

void Script::Append(const ScriptCommand& c) {
    packed.push_back(static_cast<std::uint8_t>(c.op));
    PutVarint(packed, static_cast<std::uint32_t>(c.line - lastLine));
    lastLine = c.line;
    switch (c.op) {
    case ScriptOp::Wait:
    case ScriptOp::Command:
        PutVarint(packed, static_cast<std::uint32_t>(c.number));
        break;
    case ScriptOp::Pen:
    case ScriptOp::Touch:
        packed.push_back(static_cast<std::uint8_t>(c.phase));
        [[fallthrough]];
    case ScriptOp::Tap:
    case ScriptOp::Click:
        PutSigned(packed, c.x);
        PutSigned(packed, c.y);
        break;
    case ScriptOp::Key:
        PutVarint(packed, c.keyCode);
        PutVarint(packed, c.modifiers);
        break;
    case ScriptOp::Menu:
        PutVarint(packed, Text(Narrow(c.button)));
        PutVarint(packed, Text(Narrow(c.item)));
        break;
    case ScriptOp::Select:
        packed.push_back(static_cast<std::uint8_t>(c.list));
        PutVarint(packed, static_cast<std::uint32_t>(c.number));
        break;
    case ScriptOp::Activate:
        packed.push_back(c.on ? 1 : 0);
        break;
    case ScriptOp::Wheel:
        PutSigned(packed, c.number);
        break;
    case ScriptOp::Screenshot:
        packed.push_back(c.control ? 1 : 0);
        PutVarint(packed, Text(c.file));
        break;
    case ScriptOp::Press:
    case ScriptOp::Release:
        PutVarint(packed, c.keyCode);
        PutVarint(packed, c.position);
        packed.push_back(c.repeat ? 1 : 0);
        break;
    case ScriptOp::Midi:
        PutVarint(packed, static_cast<std::uint32_t>(c.midi.size()));
        packed.insert(packed.end(), c.midi.begin(), c.midi.end());
        break;
    case ScriptOp::MidiFlood:
        PutVarint(packed, static_cast<std::uint32_t>(c.number));
        break;
    case ScriptOp::Ok:
    case ScriptOp::Exit:
        break;
    }
    ++count;
}

bool Script::Read(Cursor& cursor, ScriptCommand& c) const {
    std::size_t& at = cursor.offset;
    if (at >= packed.size()) return false;
    auto byte = [&] { return at < packed.size() ? packed[at++] : std::uint8_t{0}; };
    auto text = [&]() -> const std::string& {
        static const std::string none;
        const std::uint32_t i = GetVarint(packed, at);
        return i < texts.size() ? texts[i] : none;
    };
    c = ScriptCommand{};
    c.op = static_cast<ScriptOp>(byte());
    cursor.line += static_cast<std::int32_t>(GetVarint(packed, at));
    c.line = cursor.line;
    switch (c.op) {
    case ScriptOp::Wait:
    case ScriptOp::Command:
        c.number = static_cast<std::int32_t>(GetVarint(packed, at));
        break;
    case ScriptOp::Pen:
    case ScriptOp::Touch:
        c.phase = static_cast<StylusPhase>(byte());
        [[fallthrough]];
    case ScriptOp::Tap:
    case ScriptOp::Click:
        c.x = GetSigned(packed, at);
        c.y = GetSigned(packed, at);
        break;
    case ScriptOp::Key:
        c.keyCode = static_cast<std::uint16_t>(GetVarint(packed, at));
        c.modifiers = static_cast<std::uint16_t>(GetVarint(packed, at));
        break;
    case ScriptOp::Menu:
        c.button = Widen(text());
        c.item = Widen(text());
        break;
    case ScriptOp::Select:
        c.list = static_cast<ScriptList>(byte());
        c.number = static_cast<std::int32_t>(GetVarint(packed, at));
        break;
    case ScriptOp::Activate:
        c.on = byte() != 0;
        break;
    case ScriptOp::Wheel:
        c.number = GetSigned(packed, at);
        break;
    case ScriptOp::Screenshot:
        c.control = byte() != 0;
        c.file = text();
        break;
    case ScriptOp::Press:
    case ScriptOp::Release:
        c.keyCode = static_cast<std::uint16_t>(GetVarint(packed, at));
        c.position = static_cast<std::uint16_t>(GetVarint(packed, at));
        c.repeat = byte() != 0;
        break;
    case ScriptOp::Midi: {
        const std::size_t n = std::min<std::size_t>(GetVarint(packed, at), packed.size() - std::min(at, packed.size()));
        c.midi.assign(packed.begin() + static_cast<std::ptrdiff_t>(at), packed.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
        break;
    }
    case ScriptOp::MidiFlood:
        c.number = static_cast<std::int32_t>(GetVarint(packed, at));
        break;
    case ScriptOp::Ok:
    case ScriptOp::Exit:
        break;
    }
    return true;
}

std::vector<ScriptCommand> Script::Commands() const {
    std::vector<ScriptCommand> all;
    all.reserve(count);
    Cursor cursor;
    ScriptCommand c;
    while (Read(cursor, c)) all.push_back(std::move(c));
    return all;
}

std::size_t Script::HeldBytes() const {
    std::size_t bytes = packed.capacity();
    for (const std::string& t : texts) bytes += t.capacity() + sizeof(std::string);
    return bytes + textIndex.size() * (sizeof(std::string) + 2 * sizeof(void*));
}

// ---- the parser -----------------------------------------------------------------------------

std::string EchoWord(std::string_view word) {
    std::string out = "'";
    std::size_t shown = 0;
    std::size_t i = 0;
    auto hex = [&](unsigned char b) {
        static const char digits[] = "0123456789ABCDEF";
        out += "\\x";
        out += digits[b >> 4];
        out += digits[b & 15];
    };
    while (i < word.size()) {
        if (shown == MaxEchoedChars) {
            out += "...";
            break;
        }
        ++shown;
        const unsigned char b = static_cast<unsigned char>(word[i]);
        if (b < 0x80) {
            if (b == '\t') out += "\\t";
            else if (b == '\r') out += "\\r";
            else if (b == '\n') out += "\\n";
            else if (b < 0x20 || b == 0x7F) hex(b);
            else out += static_cast<char>(b);
            ++i;
            continue;
        }
        // A well-formed UTF-8 sequence is shown as it is, except the C1 controls.
        std::size_t length = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
        if (length == 0 || i + length > word.size()) {
            hex(b);
            ++i;
            continue;
        }
        std::uint32_t cp = b & (0xFF >> (length + 1));
        bool ok = true;
        for (std::size_t k = 1; k < length && ok; ++k) {
            const unsigned char next = static_cast<unsigned char>(word[i + k]);
            ok = (next & 0xC0) == 0x80;
            cp = (cp << 6) | (next & 0x3F);
        }
        const std::uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        ok = ok && cp >= least && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (!ok || cp <= 0x9F) {
            hex(b);
            ++i;
            continue;
        }
        out.append(word.substr(i, length));
        i += length;
    }
    return out + "'";
}

ScriptParser::ScriptParser(const ScriptTargets& targets) : targets(targets) {}

bool ScriptParser::Refuse(const std::string& problem) {
    refused = true;
    error = problem;
    partial.clear();
    partial.shrink_to_fit();
    return false;
}

bool ScriptParser::Feed(std::string_view bytes) {
    if (refused) return false;
    total += bytes.size();
    if (total > MaxScriptBytes)
        return Refuse("the script is larger than " + std::to_string(MaxScriptBytes >> 20) + " MiB");
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, end);
        // A NUL is refused as soon as it comes, before its line is whole.
        if (const std::size_t nul = piece.find('\0'); nul != std::string_view::npos) {
            return Refuse("line " + std::to_string(lineNumber + 1) + ": a NUL byte at column " +
                          std::to_string(partial.size() + nul + 1) + " (a script is text)");
        }
        // One byte more than a line may hold, for a CR before the LF.
        if (partial.size() + piece.size() > MaxScriptLineBytes + 1) {
            return Refuse("line " + std::to_string(lineNumber + 1) + ": longer than " +
                          std::to_string(MaxScriptLineBytes) + " bytes");
        }
        if (end == std::string_view::npos) {
            partial.append(piece);
            break;
        }
        bool ok = true;
        if (partial.empty()) {
            ok = Line(piece);
        } else {
            partial.append(piece);
            ok = Line(partial);
            partial.clear();
        }
        if (!ok) return false;
        bytes.remove_prefix(end + 1);
    }
    return true;
}

std::optional<Script> ScriptParser::Finish() {
    if (!refused && !partial.empty()) {
        const std::string last = std::move(partial);
        partial.clear();
        Line(last);
    }
    if (refused) return std::nullopt;
    return std::move(script);
}

bool ScriptParser::Line(std::string_view line) {
    ++lineNumber;
    auto refuse = [&](const std::string& problem) { return Refuse("line " + std::to_string(lineNumber) + ": " + problem); };
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > MaxScriptLineBytes) return refuse("longer than " + std::to_string(MaxScriptLineBytes) + " bytes");
    if (lineNumber == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    std::size_t first = 0;
    while (first < line.size() && IsBlank(line[first])) ++first;
    if (first == line.size() || line[first] == '#') return true;
    std::string problem;
    ScriptCommand command;
    command.line = lineNumber;
    if (!SplitScriptWords(line, words, problem) || !(problem = ParseScriptCommand(words, targets, command)).empty())
        return refuse(problem);
    script.Append(command);
    return true;
}

std::optional<Script> ParseScript(std::string_view text, std::string& error, const ScriptTargets& targets) {
    ScriptParser parser(targets);
    parser.Feed(text);
    std::optional<Script> script = parser.Finish();
    if (!script) error = parser.Error();
    return script;
}

bool ScriptHost::PushMidi(const std::uint8_t* bytes, std::size_t length) { return MidiInboxPush(bytes, length); }

// ---- the runner ----------------------------------------------------------------------------

namespace {

// A visible window waiting for its paint message.
bool AnyUpdateArea(const Window* window) {
    if (!IsWindowVisible(window)) return false;
    if (!GetUpdateRect(window).IsEmpty()) return true;
    for (int i = 0; Window* child = ChildAt(window, i); ++i) {
        if (AnyUpdateArea(child)) return true;
    }
    return false;
}

// The first window of a class (and id, unless -1) among all windows, front to back.
Window* FindWindowOfClass(const Window* under, const wchar_t* className, std::int32_t id) {
    for (int i = 0; Window* child = ChildAt(under, i); ++i) {
        if (std::wcscmp(WindowClassName(child), className) == 0 && (id < 0 || GetWindowId(child) == id)) return child;
        if (Window* deeper = FindWindowOfClass(child, className, id)) return deeper;
    }
    return nullptr;
}

Window* FindAnywhere(const wchar_t* className, std::int32_t id) {
    for (int i = 0; Window* top = TopLevelAt(i); ++i) {
        if (std::wcscmp(WindowClassName(top), className) == 0 && (id < 0 || GetWindowId(top) == id)) return top;
        if (Window* found = FindWindowOfClass(top, className, id)) return found;
    }
    return nullptr;
}

// The box or dialog the user sees in front: the first visible top-level window that can be
// activated (the menu bar, pop-ups and lists never are).
Window* FrontWindow() {
    for (int i = 0; Window* top = TopLevelAt(i); ++i) {
        if (IsWindowVisible(top) && !(GetWindowExStyle(top) & ExStyleNoActivate)) return top;
    }
    return nullptr;
}

Point Centre(const Rect& r) { return Point{(r.left + r.right - 1) / 2, (r.top + r.bottom - 1) / 2}; }

// Where an OK is tapped when nothing in front has one: the Done button's place.
constexpr Point NoOkPlace{ScreenWidth - 22, WorkArea.top + 14};
constexpr Point NoExitPlace{ScreenWidth - 13, MenuBarTop + 13};
constexpr Point NoMenuPlace{20, MenuBarTop + 13};
constexpr int MaxScrollTaps = 200;
constexpr int MaxClosingBoxes = 50;
constexpr int MaxStalePaints = 1000;

}  // namespace

struct ScriptRunner::Impl {
    ScriptRunner& owner;
    Script script;
    ScriptHost& host;
    ScriptTargets targets;

    std::size_t next = 0;     // index of the command being delivered
    ScriptCommand current;    // that command, decoded
    std::size_t decoded = 0;  // commands decoded so far
    Script::Cursor cursor;
    int step = 0;             // step within that command
    int taps = 0;             // scroll taps of a select, boxes closed at the end
    bool started = false;     // the script's clock has its origin
    std::uint32_t scriptTime = 0;  // the script's clock: its origin plus every wait so far
    bool alarmSet = false;    // the backend wakes the program at scriptTime
    bool settled = false;     // the program went idle (so a frame ran) since the last input
    unsigned pushes = 0;      // input given so far, raw or posted
    bool closing = false;     // past the last command: closing boxes and the main window
    bool finished = false;
    bool installed = false;
    Point tapPoint;           // the point of a tap in progress
    Point pointer{ScreenWidth / 2, ScreenHeight / 2};  // where the stylus last was: the wheel's point
    int stalePaints = 0;      // peeks in a row that found only an update area
    int staleMidi = 0;        // peeks in a row that found MIDI still waiting

    Impl(ScriptRunner& owner, Script s, ScriptHost& h, ScriptTargets t)
        : owner(owner), script(std::move(s)), host(h), targets(t) {}

    bool Quiet() {
        if (QueuedMessageCount() != 0 || host.PendingInput() != 0) {
            stalePaints = 0;
            return false;
        }
        // MIDI is taken by the main loop; a box's own loop leaves it waiting, and must not
        // hold the script up for ever.
        if (MidiInboxPending() != 0 && ++staleMidi <= MaxStalePaints) return false;
        staleMidi = 0;
        for (int i = 0; Window* top = TopLevelAt(i); ++i) {
            // A window that never validates its area must not hold the script up for ever.
            if (AnyUpdateArea(top)) return ++stalePaints > MaxStalePaints;
        }
        stalePaints = 0;
        return true;
    }

    void Push(RawInputKind kind, Point p = {}) {
        RawInput input;
        input.kind = kind;
        input.x = static_cast<std::int16_t>(std::clamp(p.x, 0, ScreenWidth - 1));
        input.y = static_cast<std::int16_t>(std::clamp(p.y, 0, ScreenHeight - 1));
        if (kind == RawInputKind::StylusDown || kind == RawInputKind::StylusMove || kind == RawInputKind::StylusUp)
            pointer = Point{input.x, input.y};
        host.PushInput(input);
        ++pushes;
    }

    void PushWheel(std::int32_t notches) {
        RawInput input;
        input.kind = RawInputKind::Wheel;
        input.x = static_cast<std::int16_t>(pointer.x);
        input.y = static_cast<std::int16_t>(pointer.y);
        input.wheel = static_cast<std::int16_t>(notches);
        host.PushInput(input);
        ++pushes;
    }

    void PushKey(std::uint16_t key, std::uint16_t modifiers) {
        RawInput input;
        input.kind = RawInputKind::Key;
        input.key = key;
        input.modifiers = modifiers;
        host.PushInput(input);
        ++pushes;
    }

    // A tap in two steps: down at step first, up at step first + 1. True while it is not done.
    bool Tap(int first, Point p) {
        if (step == first) {
            tapPoint = p;
            Push(RawInputKind::StylusDown, p);
            return true;
        }
        if (step == first + 1) {
            Push(RawInputKind::StylusUp, tapPoint);
            return true;
        }
        return false;
    }

    Point OkPlace() {
        Window* front = FrontWindow();
        Window* button = front ? FindOkButton(front) : nullptr;
        return button ? Centre(GetWindowRect(button)) : NoOkPlace;
    }

    Point ControlPoint(std::int32_t x, std::int32_t y) {
        Window* control = FindAnywhere(targets.drawingControlClass, -1);
        const Point o = targets.drawingControlOrigin;
        return control ? ClientToScreen(control, Point{x, y}) : Point{x + o.x, y + o.y};
    }

    // Delivers one step of the current command; false when the command is complete.
    bool Step(const ScriptCommand& c) {
        switch (c.op) {
        case ScriptOp::Wait:
            return false;  // taken by OnPeek: it only moves the script's clock on
        case ScriptOp::Pen:
        case ScriptOp::Touch: {
            const Point p = c.op == ScriptOp::Pen ? ControlPoint(c.x, c.y) : Point{c.x, c.y};
            Push(c.phase == StylusPhase::Down ? RawInputKind::StylusDown
                 : c.phase == StylusPhase::Move ? RawInputKind::StylusMove
                                                : RawInputKind::StylusUp,
                 p);
            return false;
        }
        case ScriptOp::Tap:
            return Tap(0, ControlPoint(c.x, c.y));
        case ScriptOp::Click:
            return Tap(0, Point{c.x, c.y});
        case ScriptOp::Key:
            PushKey(c.keyCode, c.modifiers);
            return false;
        case ScriptOp::Press:
        case ScriptOp::Release: {
            RawInput input;
            input.kind = c.op == ScriptOp::Press ? RawInputKind::Key : RawInputKind::KeyRelease;
            input.key = c.keyCode;
            input.position = c.position;
            input.repeat = c.repeat;
            host.PushInput(input);
            ++pushes;
            return false;
        }
        case ScriptOp::Midi:
            host.PushMidi(c.midi.data(), c.midi.size());
            ++pushes;
            return false;
        case ScriptOp::MidiFlood:
            // As fast as a port can push: whatever the inbox cannot hold is dropped.
            for (std::int32_t i = 0; i < c.number; ++i) {
                const std::uint8_t note = static_cast<std::uint8_t>(36 + i % 48);
                const std::uint8_t on[] = {0x90, note, 100};
                const std::uint8_t off[] = {0x80, note, 0};
                host.PushMidi(on, sizeof on);
                host.PushMidi(off, sizeof off);
            }
            ++pushes;
            return false;
        case ScriptOp::Menu: {
            if (step < 2) {
                Rect button;
                Window* bar = CurrentMenuBar();
                const Point p = bar && GetMenuBarButtonRect(bar, c.button.c_str(), 0, button) ? Centre(button) : NoMenuPlace;
                return Tap(0, step == 0 ? p : tapPoint);
            }
            Rect item;
            if (step == 2 && !GetPopupItemRect(c.item.c_str(), item)) return false;  // nothing opened
            return Tap(2, Centre(item));
        }
        case ScriptOp::Select:
            return SelectStep(c);
        case ScriptOp::Ok:
            return Tap(0, step == 0 ? OkPlace() : tapPoint);
        case ScriptOp::Command:
            PostMessage(MainWindow(), MsgCommand, MakeParam1(static_cast<std::uint16_t>(c.number), CommandFromMenu), 0);
            ++pushes;
            return false;
        case ScriptOp::Activate:
            Push(c.on ? RawInputKind::ActivationRegained : RawInputKind::ActivationLost);
            return false;
        case ScriptOp::Wheel:
            PushWheel(c.number);
            return false;
        case ScriptOp::Exit: {
            Rect button;
            Window* bar = CurrentMenuBar();
            const Point p = bar && GetMenuBarButtonRect(bar, nullptr, targets.exitCommand, button) ? Centre(button) : NoExitPlace;
            return Tap(0, step == 0 ? p : tapPoint);
        }
        case ScriptOp::Screenshot: {
            Rect part;
            const Rect* area = nullptr;
            if (c.control) {
                if (Window* control = FindAnywhere(targets.drawingControlClass, -1)) {
                    part = IntersectRect(GetWindowRect(control), Rect{0, 0, ScreenWidth, ScreenHeight});
                    area = &part;
                }
            }
            if ((c.control && !area) || !host.WriteScreenshot(c.file, area)) {
                const std::string why = area || !c.control ? host.ScreenshotProblem() : std::string();
                const std::string line = "script line " + std::to_string(c.line) + ": cannot write screenshot " +
                                         c.file + (why.empty() ? "" : ": " + why);
                std::fprintf(stderr, "%s\n", line.c_str());
                Note(line);
                ++owner.failures;
            }
            return false;
        }
        }
        return false;
    }

    // select: tap the combo box, then scroll its list a row at a time until the entry
    // shows, then tap the entry.
    bool SelectStep(const ScriptCommand& c) {
        Window* combo = FindAnywhere(ComboBoxClass, c.list == ScriptList::Chord ? targets.chordListId : targets.inversionListId);
        if (step < 2) {
            if (!combo) return false;
            return Tap(0, step == 0 ? Centre(GetWindowRect(combo)) : tapPoint);
        }
        if (step % 2 == 1) return Tap(step - 1, tapPoint);  // the up of a tap in the list
        ComboListLayout layout;
        if (!combo || !GetComboListLayout(combo, layout)) return false;  // the list did not open
        const std::int32_t row = c.number - layout.firstVisible;
        if (row >= 0 && row < layout.visibleRows) {
            return Tap(step, Point{(layout.rows.left + layout.rows.right) / 2, layout.rows.top + row * layout.rowHeight + layout.rowHeight / 2});
        }
        if (!layout.hasScrollBar || ++taps > MaxScrollTaps) return false;
        return Tap(step, Centre(row < 0 ? layout.scrollUp : layout.scrollDown));
    }

    // Past the last command: OK every box in front, then ask the main window to close.
    bool ClosingStep() {
        if (step == 1) {
            Push(RawInputKind::StylusUp, tapPoint);
            step = -1;  // then look again: answering a box may have opened another
            return true;
        }
        Window* front = FrontWindow();
        Window* ok = front && (FrontMessageBox() == front || IsDialog(front)) ? FindOkButton(front) : nullptr;
        if (ok && taps++ < MaxClosingBoxes) {
            tapPoint = Centre(GetWindowRect(ok));
            Push(RawInputKind::StylusDown, tapPoint);
            return true;
        }
        Push(RawInputKind::CloseRequest);
        finished = true;
        return false;
    }

    // The command at index, decoded once as the runner comes to it: the runner only ever
    // moves on, one command at a time.
    const ScriptCommand& At(std::size_t index) {
        while (decoded <= index && script.Read(cursor, current)) ++decoded;
        return current;
    }

    // Moves the script's clock over the waits ahead of the next command.
    void TakeWaits() {
        while (next < script.Size() && At(next).op == ScriptOp::Wait) {
            scriptTime += static_cast<std::uint32_t>(At(next).number);
            alarmSet = false;
            ++next;
        }
    }

    // A screenshot, and the closing at the end, come after a frame has run on the last
    // input, so that they see its picture.
    bool NeedsFrame() {
        if (closing) return false;
        if (next >= script.Size()) return true;
        return step == 0 && At(next).op == ScriptOp::Screenshot;
    }

    // Delivers the next step: of the closing, or of the current command.
    void DeliverStep() {
        if (!closing && next >= script.Size()) {
            closing = true;
            step = 0;
            taps = 0;
        }
        if (closing) {
            if (ClosingStep()) ++step;
            return;
        }
        if (Step(At(next))) {
            ++step;
        } else {
            ++next;
            step = 0;
            taps = 0;
        }
    }

    // Each look at the queue that finds the program idle (everything given so far handled)
    // delivers the next step, once the script's clock has come. Steps that give no input
    // (a screenshot, a menu item that did not open) do not end the look: the next step
    // follows at once.
    void OnPeek() {
        if (finished) return;
        if (!started) {
            started = true;
            scriptTime = host.Now();
        }
        if (!Quiet()) return;
        const std::size_t bound = script.Size() + 4;
        for (std::size_t round = 0; round < bound && !finished; ++round) {
            if (!closing) TakeWaits();
            if (!closing && static_cast<std::int32_t>(host.Now() - scriptTime) < 0) {
                if (!alarmSet) host.SetNextDue(scriptTime);
                alarmSet = true;
                settled = true;  // nothing to give: this look goes idle
                return;
            }
            if (NeedsFrame() && !settled) {
                settled = true;
                return;
            }
            const unsigned before = pushes;
            DeliverStep();
            if (pushes != before) {
                settled = false;
                return;
            }
        }
    }
};

namespace {
void RunnerHook(void* context) { static_cast<ScriptRunner*>(context)->OnPeek(); }
}  // namespace

ScriptRunner::ScriptRunner(Script script, ScriptHost& host, ScriptTargets targets)
    : impl(std::make_unique<Impl>(*this, std::move(script), host, targets)) {}

ScriptRunner::~ScriptRunner() { Stop(); }

void ScriptRunner::Start() {
    SetPeekHook(RunnerHook, this);
    impl->installed = true;
}

void ScriptRunner::Stop() {
    if (impl && impl->installed) {
        SetPeekHook(nullptr, nullptr);
        impl->installed = false;
    }
}

bool ScriptRunner::Finished() const { return impl->finished; }

void ScriptRunner::OnPeek() { impl->OnPeek(); }

}  // namespace plat
