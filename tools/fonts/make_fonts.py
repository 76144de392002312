#!/usr/bin/env python3
"""Builds the bitmap font tables from their ASCII art.

Reads tools/fonts/small.txt and tools/fonts/large.txt and writes gfx/SmallFont.cpp and
gfx/LargeFont.cpp; reads tools/fonts/condensed.txt and writes platform/ui/CondensedFont.cpp,
the platform's narrow font for control texts. Each art block gives one glyph's strokes; the
edge pixels (the halo) of the two keyboard fonts are computed here as the 8-neighbourhood
of the strokes within the cell; the condensed font has strokes only. The build does not run
this script: run it by hand after editing the art and commit both the art and the output.

    python3 tools/fonts/make_fonts.py            # write the three .cpp files
    python3 tools/fonts/make_fonts.py --check    # only report whether they are up to date
"""

import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.normpath(os.path.join(HERE, "..", ".."))

FIRST_CODE = 35
LAST_CODE = 128


class Font:
    def __init__(self, name, art, width, height, out, summary, header="gfx/Fonts.h",
                 namespace=None, halo=True, stroke_columns=None):
        self.name = name
        self.art = art
        self.width = width
        self.height = height
        self.out = out
        self.summary = summary
        self.header = header          # the header that declares the table
        self.namespace = namespace    # C++ namespace of the table, None for the global one
        self.halo = halo              # False: strokes only, no edge pixels at all
        self.stroke_columns = stroke_columns or width  # strokes keep to columns below this


FONTS = [
    Font("SmallFont", "small.txt", 7, 9, "gfx/SmallFont.cpp",
         "7 x 9 cells, advance 7: the keyboard's key names and captions.", namespace="tonlark"),
    Font("LargeFont", "large.txt", 8, 12, "gfx/LargeFont.cpp",
         "8 x 12 cells, advance 8: the character test.", namespace="tonlark"),
    Font("CondensedFont", "condensed.txt", 5, 9, "platform/ui/CondensedFont.cpp",
         "5 x 9 cells, advance 5: control texts too wide for the small font.",
         header="platform/ui/CondensedFont.h", namespace="plat", halo=False, stroke_columns=4),
]


def parse_art(path, width, height, halo=True, stroke_columns=None):
    """Returns {code: (rows, nohalo)} with rows as lists of strings of art characters."""
    allowed = "#.-+" if halo else "#."
    stroke_columns = stroke_columns or width
    glyphs = {}
    code = None
    rows = []
    nohalo = False
    lineno = 0

    def finish():
        if code is None:
            return
        if len(rows) != height:
            sys.exit(f"{path}: glyph {code}: {len(rows)} rows, expected {height}")
        glyphs[code] = (rows[:], nohalo)

    with open(path, encoding="ascii") as f:
        for line in f:
            lineno += 1
            line = line.rstrip("\n")
            if not line.strip() or line.startswith(";"):
                continue
            if line.startswith("= "):
                finish()
                words = line[2:].split()
                code = int(words[0])
                nohalo = "nohalo" in words[1:]
                rows = []
                if code in glyphs:
                    sys.exit(f"{path}:{lineno}: glyph {code} given twice")
                if not FIRST_CODE <= code <= LAST_CODE:
                    sys.exit(f"{path}:{lineno}: code {code} outside {FIRST_CODE}..{LAST_CODE}")
                continue
            if code is None:
                sys.exit(f"{path}:{lineno}: row before the first glyph header")
            if len(line) != width or any(c not in allowed for c in line):
                sys.exit(f"{path}:{lineno}: row {line!r} is not {width} of '{allowed}'")
            if "#" in line[stroke_columns:]:
                sys.exit(f"{path}:{lineno}: row {line!r} has a stroke right of column "
                         f"{stroke_columns - 1}")
            rows.append(line)
    finish()
    missing = [c for c in range(FIRST_CODE, LAST_CODE + 1) if c not in glyphs]
    if missing:
        sys.exit(f"{path}: no glyph for codes {missing}")
    return glyphs


def pixel_codes(rows, nohalo):
    """Turns art rows into pixel codes: 2 stroke, 1 edge, 0 empty."""
    height, width = len(rows), len(rows[0])
    codes = [[0] * width for _ in range(height)]
    for y in range(height):
        for x in range(width):
            c = rows[y][x]
            if c == "#":
                codes[y][x] = 2
            elif c == "+":
                codes[y][x] = 1
            elif c == "." and not nohalo:
                near = any(rows[yy][xx] == "#"
                           for yy in range(max(0, y - 1), min(height, y + 2))
                           for xx in range(max(0, x - 1), min(width, x + 2)))
                codes[y][x] = 1 if near else 0
    return codes


def row_word(codes_row):
    """Packs one row of pixel codes, column 0 in bits 31-28."""
    word = 0
    for x, c in enumerate(codes_row):
        word |= c << (28 - 4 * x)
    return word


def load(font):
    glyphs = parse_art(os.path.join(HERE, font.art), font.width, font.height, font.halo,
                       font.stroke_columns)
    return {code: pixel_codes(rows, nohalo or not font.halo)
            for code, (rows, nohalo) in glyphs.items()}


def label(code):
    if code == 127:
        return "blank"
    if code == 128:
        return "sharp sign"
    ch = chr(code)
    if ch == "\\":
        return "backslash"
    return f"'{ch}'"


def render_cpp(font, codes):
    count = LAST_CODE - FIRST_CODE + 1
    lines = [
        f"// {font.name}: {font.summary}",
        "// Generated by tools/fonts/make_fonts.py from tools/fonts/" + font.art + "; do not edit.",
        "// One block per glyph, codes 35 to 128, one row word per pixel row, top row first.",
        "// Each hex digit is one column: 0 leaves the pixel, 1 edge colour, 2 body colour.",
        f'#include "{font.header}"',
        "",
    ]
    if font.namespace:
        lines += [f"namespace {font.namespace} {{", ""]
    lines += [
        f"extern const uint32_t {font.name}[{count} * {font.height}] = {{",
    ]
    for code in range(FIRST_CODE, LAST_CODE + 1):
        lines.append(f"    // {code}: {label(code)}")
        for row in codes[code]:
            lines.append(f"    0x{row_word(row):08X},")
    lines.append("};")
    if font.namespace:
        lines += ["", f"}}  // namespace {font.namespace}"]
    lines.append("")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true",
                        help="exit 1 if a generated file differs from the art")
    args = parser.parse_args()
    stale = False
    for font in FONTS:
        text = render_cpp(font, load(font))
        path = os.path.join(TOP, font.out)
        if args.check:
            with open(path, encoding="ascii") as f:
                if f.read() != text:
                    print(f"{font.out} is out of date")
                    stale = True
        else:
            with open(path, "w", encoding="ascii") as f:
                f.write(text)
            print(f"wrote {font.out}")
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main())
