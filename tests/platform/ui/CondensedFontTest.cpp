// The condensed font's table, and static texts that take it when the small font would cut
// them: the glyph data rules, the width test behind the choice, and the controls' pixels.

#include "tests/platform/ShellTestSupport.h"

#include "gfx/Fonts.h"
#include "platform/ui/CondensedFont.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <set>
#include <string>
#include <vector>

using namespace tonlark;

namespace {

using namespace plat;
using namespace shelltest;

// Glyphs lie back to back, CondensedFontHeight rows each, so the second code's rows start one
// height into the table. The code is not range-checked: it must lie within the CondensedFontGlyphs
// codes that start at CondensedFontFirstCode.
const std::uint32_t* Condensed(int code) {
    return CondensedFont + (code - CondensedFontFirstCode) * CondensedFontHeight;
}

// A row holds eight four-bit columns with the leftmost in the top bits: column 0 is shifted down
// by 28, column 4 by 12. Column 7 is the last valid one, as column 8 would make the shift
// negative.
int Nibble(std::uint32_t row, int column) { return static_cast<int>((row >> (28 - 4 * column)) & 0xFu); }

// Used in failure messages only; codes 127 and 128 are spelled out because they have no printable
// ASCII character.
std::string Name(int code) {
    return code == 127 ? "blank" : code == 128 ? "sharp" : std::string(1, static_cast<char>(code));
}

TEST(CondensedFont, GlyphDataKeepsItsRules) {
    std::set<std::vector<std::uint32_t>> seenGlyphs;
    for (int code = CondensedFontFirstCode; code < CondensedFontFirstCode + CondensedFontGlyphs; ++code) {
        const std::uint32_t* rows = Condensed(code);
        int strokes = 0;
        // Both start outside the glyph on the wrong side, so the first stroke found replaces both
        // of them through min and max.
        int top = CondensedFontHeight;
        int bottom = -1;
        for (int r = 0; r < CondensedFontHeight; ++r) {
            // Strokes only, in columns 0-3 (bits 31-16): column 4 keeps letters apart, and
            // the bits below it are unused.
            EXPECT_EQ(rows[r] & 0x0000FFFFu, 0u) << Name(code) << " row " << r;
            for (int c = 0; c < 4; ++c) {
                const int n = Nibble(rows[r], c);
                // Expected counts values of 2 and up as ink, so under this rule every non-zero
                // column of a condensed glyph is a body pixel there.
                EXPECT_TRUE(n == 0 || n == 2) << Name(code) << " row " << r << " column " << c << ": " << n;
                if (n != 0) {
                    ++strokes;
                    top = std::min(top, r);
                    bottom = std::max(bottom, r);
                }
            }
        }
        // Leaves before the stroke and duplicate checks, so this is the one code that may be
        // empty, and its blank rows never enter seenGlyphs.
        if (code == 127) {
            EXPECT_EQ(strokes, 0) << "code 127 is blank";
            continue;
        }
        EXPECT_GT(strokes, 0) << Name(code) << " has no stroke";
        // The whole glyph is the key, and insert reports false when an earlier code already had
        // the same rows.
        EXPECT_TRUE(seenGlyphs.insert({rows, rows + CondensedFontHeight}).second)
            << Name(code) << " repeats a glyph";
        // Capitals and digits share the small font's base line and height.
        if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) {
            EXPECT_EQ(top, 1) << Name(code);
            EXPECT_EQ(bottom, 7) << Name(code);
        }
    }
}

// ---- the width test --------------------------------------------------------------------------

class TextFitTest : public ShellTest {};

// Nothing is drawn here: each case selects a font and asks TextFitsWidth about a rectangle. Limits
// are tested in pairs one pixel apart. "Chord" has its last stroke in column 33, so it needs
// columns 0 to 33: a width of 34 passes and 33 fails. Right-aligned to 44, its 35 pixels of cells
// start at 9, one pixel left of the rectangle, and still fit.
TEST_F(TextFitTest, OnlyDrawnPixelsNeedRoom) {
    DeviceContext* dc = CreateMemoryContext(nullptr);
    Font* normal = CreateFont(FontDescription{});
    FontDescription boldDescription;
    boldDescription.weight = WeightBold;
    Font* bold = CreateFont(boldDescription);
    struct Case {
        const wchar_t* text;
        std::int32_t left, right;
        std::uint32_t format;
        bool bold;
        bool fits;
    };
    // "Chord" in the small font: cells 35 pixels, its last stroke in column 33.
    const Case cases[] = {
        {L"Chord", 0, 34, TextLeft, false, true},  // the empty seventh column may hang over
        {L"Chord", 0, 33, TextLeft, false, false},
        {L"Chord", 0, 34, TextLeft, true, false},    // bold strokes are a pixel wider
        {L"Chord", 10, 44, TextRight, false, true},  // right-aligned the overhang is on the left
        {L"Chord", 10, 43, TextRight, false, false},
        {L"Chord", 0, 35, TextCenter, false, true},
        {L"Inv.", 0, 22, TextLeft, false, false},
        {L"Inv.", 0, 17, TextLeft | TextCondensed, false, true},  // the full stop in column 16
        {L"Inv.", 0, 16, TextLeft | TextCondensed, false, false},
        {L"one two", 0, 28, TextWordBreak, false, true},  // wrapped lines are tested each
        {L"onetwo", 0, 28, TextWordBreak, false, false},  // a word longer than the line
        {L"", 0, 0, TextLeft, false, true},
    };
    for (const Case& c : cases) {
        // The context keeps its font from one case to the next, so the font is chosen anew each
        // time.
        SelectObject(dc, c.bold ? bold : normal);
        const Rect rect{c.left, 0, c.right, 40};
        EXPECT_EQ(TextFitsWidth(dc, c.text, -1, rect, c.format), c.fits)
            << "text \"" << std::string(c.text, c.text + std::wcslen(c.text)) << "\" in x " << c.left
            << " to " << c.right << ", format " << c.format << (c.bold ? ", bold" : "");
    }
    DeleteContext(dc);
}

// ---- static texts --------------------------------------------------------------------------

constexpr std::uint32_t Label = StyleChild | StyleVisible | StaticLeft;
// Positions and sizes are in template units, not pixels: item 1's width of 20 becomes the 34
// pixels named in the test's cases, and item 2's 13 becomes 22. The ids 1 to 7 are what those
// cases look controls up by.
constexpr DialogItemResource FitItems[] = {
    {StaticClass, L"Chord", 1, Label, 0, 28, 2, 20, 8, 0},
    {StaticClass, L"Inv.", 2, Label, 0, 87, 2, 13, 8, 0},
    {StaticClass, L"(Electronic Organ and Chords)", 3, Label, 0, 0, 20, 98, 8, 0},
    {StaticClass, L"For more details, please visit our webpage", 4, Label, 0, 0, 32, 111, 17, 0},
    {StaticClass, L"To contact us, please feel free to email:", 5, Label, 0, 0, 52, 80, 17, 0},
    {StaticClass, L"(Electronic Organ and Chords)", 6, Label, 0, 0, 72, 60, 8, 0},
    {StaticClass, L"C#/Db", 7, StyleChild | StyleVisible | StaticCenter, 0, 100, 20, 31, 9, 0},
};
constexpr DialogResource FitDialog{StyleChild | StyleBorder, 0, 0, 0, 142, 154, L"", L"System", 10, FitItems};
// The 500 here must match the number SetUp passes to CreateDialogFromTemplate.
const ResourceEntry<DialogResource> FitDialogs[] = {{500, &FitDialog}};
const ResourceTable FitTable{FitDialogs, {}, {}, {}, {}, {}, {}};

class StaticTextTest : public ShellTest {
protected:
    Window* panel = nullptr;

    // The table is registered before the dialog is created from it, and the base set-up runs
    // before both. A failed ASSERT here keeps the test body from running with a null panel.
    void SetUp() override {
        ShellTest::SetUp();
        RegisterResources(&FitTable);
        Window* main = MainWindowOf(0xFFFF);
        ASSERT_NE(main, nullptr);
        panel = CreateDialogFromTemplate(500, main, nullptr);
        ASSERT_NE(panel, nullptr);
        ShowWindow(panel, ShowMode::Show);
        // The test reads the screen directly after this, so the panel has to be painted by now.
        Drain();
    }
};

enum class Glyphs { Small, Condensed };

// The screen pixels inside a control that are not its white face, as (x, y) from its corner.
std::set<std::pair<int, int>> InkIn(const Rect& control) {
    // Coordinates are made relative to the control so that the set compares directly with the one
    // from Expected. Anything not white counts, so the text's colour itself is not checked.
    std::set<std::pair<int, int>> ink;
    for (int y = control.top; y < control.bottom; ++y)
        for (int x = control.left; x < control.right; ++x)
            if (ShellTest::ScreenAt(x, y) != 0xFFFF) ink.insert({x - control.left, y - control.top});
    return ink;
}

// The body pixels of lines of text laid from the control's corner (line pitch 11) or
// centred in it, clipped to its size.
std::set<std::pair<int, int>> Expected(Glyphs glyphs, const std::vector<std::string>& lines, bool centred,
                                       const Rect& control) {
    const bool small = glyphs == Glyphs::Small;
    const int advance = small ? SmallFontWidth : CondensedFontWidth;
    std::set<std::pair<int, int>> ink;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Whole cells are counted, including the empty columns after the last letter, so centring
        // goes by cells and not by strokes: five small letters are 35 pixels and start at 8 in a
        // control 52 wide.
        const int width = static_cast<int>(lines[i].size()) * advance;
        int x = centred ? (control.Width() - width) / 2 : 0;
        for (const char ch : lines[i]) {
            // A space draws nothing but still advances x below.
            if (ch != ' ') {
                const std::uint32_t* rows = small ? SmallFont + (ch - SmallFontFirstCode) * SmallFontHeight
                                                  : Condensed(ch);
                // Nine rows are compared for either font; with a line pitch of 11, two rows stay
                // empty between lines.
                for (int r = 0; r < 9; ++r)
                    for (int c = 0; c < advance; ++c) {
                        const int px = x + c;
                        const int py = static_cast<int>(i) * 11 + r;
                        // Pixels past the control's edges are dropped, which lets item 6 expect a
                        // line that is cut off at the right.
                        if (Nibble(rows[r], c) >= 2 && px >= 0 && px < control.Width() &&
                            py < control.Height())
                            ink.insert({px, py});
                    }
            }
            x += advance;
        }
    }
    return ink;
}

// The line breaks in the cases are written by hand, with the space at a break left out, because
// Expected does no wrapping. The first line of item 5 shows the choice: its 26 characters take 182
// pixels in the small font's seven-pixel cells.
TEST_F(StaticTextTest, TextThatWouldBeCutTakesTheCondensedGlyphs) {
    struct Case {
        std::int32_t id;
        Glyphs glyphs;
        std::vector<std::string> lines;
        bool centred;
        const char* what;
    };
    const Case cases[] = {
        {1, Glyphs::Small, {"Chord"}, false, "fits in 34 pixels: unchanged"},
        {2, Glyphs::Condensed, {"Inv."}, false, "cut in 22 pixels, whole when condensed"},
        {3, Glyphs::Condensed, {"(Electronic Organ and Chords)"}, false, "one line of 166 pixels"},
        {4,
         Glyphs::Small,
         {"For more details, please", "visit our webpage"},
         false,
         "two lines fit: unchanged"},
        {5,
         Glyphs::Condensed,
         {"To contact us, please feel", "free to email:"},
         false,
         "three lines in the small font, two condensed"},
        {6,
         Glyphs::Condensed,
         {"(Electronic Organ and Chords)"},
         false,
         "cut even when condensed: shows more"},
        {7, Glyphs::Small, {"C#/Db"}, true, "centred and fitting: unchanged"},
    };
    for (const Case& c : cases) {
        const Rect control = GetWindowRect(GetDialogItem(panel, c.id));
        // Comparing whole sets catches missing and extra pixels alike, so the wrong font, a
        // different break or a line shifted by one pixel all fail.
        EXPECT_EQ(InkIn(control), Expected(c.glyphs, c.lines, c.centred, control))
            << "control " << c.id << " (" << control.Width() << " x " << control.Height() << "): " << c.what;
    }
}

}  // namespace
