// Fuzz target of the script parser: any bytes, parsed whole and again in pieces whose size
// the input's first byte picks. Both must agree; a refusal must be one short line without
// raw control characters; every accepted `pen` and `tap` point must lie on the screen.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "app/main/ScriptTargets.h"
#include "platform/script/Script.h"
#include "platform/ui/Resources.h"
#include "res/Resources.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "ScriptParserFuzz: %s: %s\n", what, detail.c_str());
    std::abort();
}

// Longest refusal: "line N: " and a problem naming up to three cut words, each character of
// which may be a four-byte escape, with the usage text.
constexpr std::size_t MaxErrorBytes = 1024;

void CheckRefusal(const std::string& error) {
    if (error.empty()) Fail("refusal without a message", "");
    if (error.size() > MaxErrorBytes) Fail("refusal too long", error.substr(0, 200));
    for (char c : error) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) Fail("raw control character in a refusal", error);
    }
}

void CheckCommands(const plat::Script& script) {
    const plat::Point o = OrganScriptTargets().drawingControlOrigin;
    for (const plat::ScriptCommand& c : script.Commands()) {
        const bool control = c.op == plat::ScriptOp::Pen || c.op == plat::ScriptOp::Tap;
        const bool screen = c.op == plat::ScriptOp::Touch || c.op == plat::ScriptOp::Click;
        if (!control && !screen) continue;
        const int x = c.x + (control ? o.x : 0);
        const int y = c.y + (control ? o.y : 0);
        if (x < 0 || x >= plat::ScreenWidth || y < 0 || y >= plat::ScreenHeight)
            Fail("accepted a point off the screen", "line " + std::to_string(c.line));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool registered = (plat::RegisterResources(&res::OrganResources()), true);
    (void)registered;
    if (size == 0) return 0;
    const std::size_t piece = data[0] % 16 + 1;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    std::string error;
    const std::optional<plat::Script> whole = plat::ParseScript(text, error, OrganScriptTargets());

    plat::ScriptParser parser(OrganScriptTargets());
    for (std::size_t at = 0; at < text.size() && parser.Feed(text.substr(at, piece)); at += piece) {
    }
    const std::optional<plat::Script> pieces = parser.Finish();

    if (whole.has_value() != pieces.has_value())
        Fail("whole and pieces disagree", error + " | " + parser.Error());
    if (!whole) {
        if (error != parser.Error())
            Fail("whole and pieces refuse differently", error + " | " + parser.Error());
        CheckRefusal(error);
        return 0;
    }
    if (whole->Commands() != pieces->Commands()) Fail("whole and pieces give different commands", "");
    if (whole->Size() != whole->Commands().size()) Fail("size and commands disagree", "");
    CheckCommands(*whole);
    return 0;
}
