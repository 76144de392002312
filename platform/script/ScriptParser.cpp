// The script's parser: it reads a script a piece at a time, splits each line into words and
// hands them to the command table (ScriptCommands.cpp), which reads the command or says
// what is wrong with it.
#include "platform/script/Script.h"

#include "platform/script/ScriptCommands.h"

#include <cstdint>

namespace plat {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// On false, words is not trimmed and may still hold words of an earlier line; use it only after
// true.
bool SplitScriptWords(std::string_view line, std::vector<std::string>& words, std::string& error) {
    // The strings already in words are reused, so that a long script of short lines costs
    // no allocation a line.
    std::size_t count = 0;
    // Gives the string for the next word; count is the words of this line, while words.size() may
    // still be that of an earlier, longer one.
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
            // The text between the quotes, blanks included: in a "b c" the quotes are at 2 and 6,
            // so 3 bytes are taken from 3. There is no escape for a quote, and "" gives an empty
            // word.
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
    // Drops the words left over from a longer line before.
    words.resize(count);
    return true;
}

// Quotes a word for a message, with control characters and malformed bytes escaped. The limit
// counts characters of the word, not of the output: an escaped byte or a whole UTF-8 sequence
// counts as one.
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
        // Tested only while input remains, so a word of exactly MaxEchoedChars gets no dots.
        if (shown == MaxEchoedChars) {
            out += "...";
            break;
        }
        ++shown;
        const unsigned char b = static_cast<unsigned char>(word[i]);
        if (b < 0x80) {
            if (b == '\t')
                out += "\\t";
            else if (b == '\r')
                out += "\\r";
            else if (b == '\n')
                out += "\\n";
            else if (b < 0x20 || b == 0x7F)
                hex(b);
            else
                out += static_cast<char>(b);
            ++i;
            continue;
        }
        // A well-formed UTF-8 sequence is shown as it is, except the C1 controls.
        std::size_t length = b >= 0xC2 && b <= 0xDF   ? 2
                             : b >= 0xE0 && b <= 0xEF ? 3
                             : b >= 0xF0 && b <= 0xF4 ? 4
                                                      : 0;
        // Length 0 is a byte that cannot start a sequence; the second test keeps the loop below
        // from reading past the end of the word.
        if (length == 0 || i + length > word.size()) {
            hex(b);
            ++i;
            continue;
        }
        // Keeps the payload bits of the first byte: for C3 A9 the mask is 0x1F, leaving 3, and the
        // next byte makes it 0xE9.
        std::uint32_t cp = b & (0xFF >> (length + 1));
        bool ok = true;
        for (std::size_t k = 1; k < length && ok; ++k) {
            const unsigned char next = static_cast<unsigned char>(word[i + k]);
            ok = (next & 0xC0) == 0x80;
            cp = (cp << 6) | (next & 0x3F);
        }
        // The smallest code point that needs this length; anything lower is an overlong form.
        const std::uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        ok = ok && cp >= least && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        // Only the first byte is escaped here. The bytes after it are judged again on their own,
        // so C2 85 comes out as \xC2\x85.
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

// A refusal is final: Feed and Finish both test refused, so the first problem is the one reported.
bool ScriptParser::Refuse(const std::string& problem) {
    refused = true;
    error = problem;
    partial.clear();
    partial.shrink_to_fit();
    return false;
}

bool ScriptParser::Feed(std::string_view bytes) {
    if (refused) return false;
    // Counted before any parsing, so the piece that crosses the limit is refused whole.
    total += bytes.size();
    if (total > MaxScriptBytes)
        return Refuse("the script is larger than " + std::to_string(MaxScriptBytes >> 20) + " MiB");
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, end);
        // A NUL is refused as soon as it comes, before its line is whole.
        if (const std::size_t nul = piece.find('\0'); nul != std::string_view::npos) {
            // Line counts a line only once it is whole, hence lineNumber + 1; the column counts
            // bytes from 1, including those kept from earlier pieces.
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
        // A line that lies whole in this piece is parsed in place; only one split across pieces is
        // joined in partial.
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

// Call it once, after the last Feed: the script is moved out of the parser.
std::optional<Script> ScriptParser::Finish() {
    if (!refused && !partial.empty()) {
        // The last line may lack its newline. It is moved to a string of its own because Line
        // takes a view, and a refusal empties partial.
        const std::string last = std::move(partial);
        partial.clear();
        Line(last);
    }
    if (refused) return std::nullopt;
    script.Compact();
    return std::move(script);
}

// Blank and comment lines are counted too, so that line numbers match the text.
bool ScriptParser::Line(std::string_view line) {
    ++lineNumber;
    auto refuse = [&](const std::string& problem) {
        return Refuse("line " + std::to_string(lineNumber) + ": " + problem);
    };
    // The CR goes before the length test, so a line of exactly MaxScriptLineBytes may still end in
    // CR LF.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > MaxScriptLineBytes)
        return refuse("longer than " + std::to_string(MaxScriptLineBytes) + " bytes");
    if (lineNumber == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    std::size_t first = 0;
    while (first < line.size() && IsBlank(line[first])) ++first;
    // A # starts a comment only as the first non-blank character; further on it is part of a word.
    if (first == line.size() || line[first] == '#') return true;
    std::string problem;
    ScriptCommand command;
    command.line = lineNumber;
    // The command is read only if the split succeeded, and problem holds the message of whichever
    // failed. The line is not blank here, so words[0] exists.
    if (!SplitScriptWords(line, words, problem) ||
        !(problem = ParseScriptCommand(words, targets, command)).empty())
        return refuse(problem);
    script.Append(command);
    return true;
}

// Feed's result can be ignored, because Finish returns nothing after a refusal. error is left
// alone on success.
std::optional<Script> ParseScript(std::string_view text, std::string& error, const ScriptTargets& targets) {
    ScriptParser parser(targets);
    parser.Feed(text);
    std::optional<Script> script = parser.Finish();
    if (!script) error = parser.Error();
    return script;
}

}  // namespace plat
