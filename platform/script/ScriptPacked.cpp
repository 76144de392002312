// The packed form of a script. Each command is its op, the lines since the previous
// command, a mask of the fields that differ from a default command, then those fields in
// the order ScriptFields lists them: numbers as variable-length integers (signed ones
// zig-zag coded), texts as their index, the MIDI bytes as their count and the bytes. One list
// of the fields serves the packing and the reading, whatever the op.
#include "platform/script/Script.h"

#include "platform/kernel/Utf8.h"

#include <algorithm>

namespace plat {
namespace {

void PutVarint(std::vector<std::uint8_t>& out, std::uint32_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(v));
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

std::uint32_t ZigZag(std::int32_t v) {
    const std::uint32_t u = static_cast<std::uint32_t>(v);
    return (u << 1) ^ (v < 0 ? 0xFFFFFFFFu : 0u);
}

std::int32_t UnZigZag(std::uint32_t u) { return static_cast<std::int32_t>((u >> 1) ^ (0u - (u & 1))); }

// The fields of a command, each once, for a coder that packs or reads them. A flag's value
// is its bit of the mask alone.
template <typename Coder, typename Command>
void ScriptFields(Coder& coder, Command& c) {
    coder.Signed(c.x);
    coder.Signed(c.y);
    coder.Signed(c.number);
    coder.Small(c.phase);
    coder.Small(c.list);
    coder.Flag(c.on);
    coder.Flag(c.control);
    coder.Flag(c.repeat);
    coder.Unsigned(c.keyCode);
    coder.Unsigned(c.modifiers);
    coder.Unsigned(c.position);
    coder.WideText(c.button);
    coder.WideText(c.item);
    coder.Text(c.file);
    coder.Bytes(c.midi);
}

// The mask of the fields of c that differ from a default command.
class MaskCoder {
public:
    MaskCoder() = default;
    template <typename T>
    void Signed(const T& v) {
        Note(v != T{});
    }
    template <typename T>
    void Small(const T& v) {
        Note(v != T{});
    }
    void Flag(bool v) { Note(v); }
    template <typename T>
    void Unsigned(const T& v) {
        Note(v != T{});
    }
    void WideText(const std::wstring& v) { Note(!v.empty()); }
    void Text(const std::string& v) { Note(!v.empty()); }
    void Bytes(const std::vector<std::uint8_t>& v) { Note(!v.empty()); }
    std::uint32_t mask = 0;

private:
    void Note(bool differs) {
        if (differs) mask |= 1u << bit;
        ++bit;
    }
    int bit = 0;
};

// Packs the fields the mask names.
class PackCoder {
public:
    PackCoder(std::vector<std::uint8_t>& out, std::uint32_t mask,
              std::uint32_t (*text)(void*, const std::string&), void* texts)
        : out(out), mask(mask), text(text), texts(texts) {}
    void Signed(std::int32_t v) {
        if (Next()) PutVarint(out, ZigZag(v));
    }
    template <typename T>
    void Small(const T& v) {
        if (Next()) out.push_back(static_cast<std::uint8_t>(v));
    }
    void Flag(bool) { Next(); }
    void Unsigned(std::uint16_t v) {
        if (Next()) PutVarint(out, v);
    }
    void WideText(const std::wstring& v) {
        if (Next()) PutVarint(out, text(texts, Narrow(v)));
    }
    void Text(const std::string& v) {
        if (Next()) PutVarint(out, text(texts, v));
    }
    void Bytes(const std::vector<std::uint8_t>& v) {
        if (!Next()) return;
        PutVarint(out, static_cast<std::uint32_t>(v.size()));
        out.insert(out.end(), v.begin(), v.end());
    }

private:
    bool Next() { return (mask >> bit++) & 1u; }
    std::vector<std::uint8_t>& out;
    std::uint32_t mask;
    std::uint32_t (*text)(void*, const std::string&);
    void* texts;
    int bit = 0;
};

// Reads the fields the mask names; whatever runs past the end reads as nothing.
class ReadCoder {
public:
    ReadCoder(const std::vector<std::uint8_t>& in, std::size_t& at, std::uint32_t mask,
              const std::vector<std::string>& texts)
        : in(in), at(at), mask(mask), texts(texts) {}
    void Signed(std::int32_t& v) {
        if (Next()) v = UnZigZag(GetVarint(in, at));
    }
    template <typename T>
    void Small(T& v) {
        if (Next()) v = static_cast<T>(at < in.size() ? in[at++] : 0);
    }
    void Flag(bool& v) { v = Next(); }
    void Unsigned(std::uint16_t& v) {
        if (Next()) v = static_cast<std::uint16_t>(GetVarint(in, at));
    }
    void WideText(std::wstring& v) {
        if (Next()) v = Widen(TextAt(GetVarint(in, at)));
    }
    void Text(std::string& v) {
        if (Next()) v = TextAt(GetVarint(in, at));
    }
    void Bytes(std::vector<std::uint8_t>& v) {
        if (!Next()) return;
        const std::size_t n = std::min<std::size_t>(GetVarint(in, at), in.size() - std::min(at, in.size()));
        v.assign(in.begin() + static_cast<std::ptrdiff_t>(at),
                 in.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    }

private:
    bool Next() { return (mask >> bit++) & 1u; }
    const std::string& TextAt(std::uint32_t i) const {
        static const std::string none;
        return i < texts.size() ? texts[i] : none;
    }
    const std::vector<std::uint8_t>& in;
    std::size_t& at;
    std::uint32_t mask;
    const std::vector<std::string>& texts;
    int bit = 0;
};

}  // namespace

std::uint32_t Script::Text(const std::string& text) {
    const auto [it, added] = textIndex.try_emplace(text, static_cast<std::uint32_t>(texts.size()));
    if (added) texts.push_back(text);
    return it->second;
}

void Script::Append(const ScriptCommand& c) {
    packed.push_back(static_cast<std::uint8_t>(c.op));
    PutVarint(packed, static_cast<std::uint32_t>(c.line - lastLine));
    lastLine = c.line;
    MaskCoder differs;
    ScriptFields(differs, c);
    PutVarint(packed, differs.mask);
    PackCoder pack(
        packed, differs.mask,
        [](void* self, const std::string& t) { return static_cast<Script*>(self)->Text(t); }, this);
    ScriptFields(pack, c);
    ++count;
}

bool Script::Read(Cursor& cursor, ScriptCommand& c) const {
    std::size_t& at = cursor.offset;
    if (at >= packed.size()) return false;
    c = ScriptCommand{};
    c.op = static_cast<ScriptOp>(packed[at++]);
    cursor.line += static_cast<std::int32_t>(GetVarint(packed, at));
    c.line = cursor.line;
    const std::uint32_t mask = GetVarint(packed, at);
    ReadCoder read(packed, at, mask, texts);
    ScriptFields(read, c);
    return true;
}

void Script::Compact() {
    packed.shrink_to_fit();
    texts.shrink_to_fit();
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

}  // namespace plat
