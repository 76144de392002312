#!/usr/bin/env python3
"""Draws the fonts into PNG sheets to look at.

    python3 tools/fonts/render_fonts.py OUTDIR

writes OUTDIR/small_glyphs.png, OUTDIR/large_glyphs.png and OUTDIR/condensed_glyphs.png
(every glyph, codes 35 to 128 in rows of 16, enlarged 4x, body black, edge grey, on a light
background with a grid) and OUTDIR/small_sample.png, OUTDIR/large_sample.png,
OUTDIR/condensed_sample.png (sample lines at 1x, 2x and 3x: black text with a white halo on
a mid-grey keyboard-like background, on white, and white on blue). Needs nothing beyond
Python 3.
"""

import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_fonts  # noqa: E402

SAMPLES = ["Church Organ", "C#m7  C\x80m7", "Root 1st 2nd", "F#4 Bb3",
           "./0123456789 abcdefghijklmnopqrstuvwxyz",
           "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "7th sharp 9th (Drum) #$%&'*+,-:;<=>?@[\\]^_`{|}~"]
# The condensed font shows the control texts it was made for, too.
CONDENSED_SAMPLES = SAMPLES + ["Inv.", "(Electronic Organ and Chords)",
                               "To contact us, please feel free to email:",
                               "Copyright (C) 2025-2026 the Tonlark-EO authors",
                               "organ@tonlark-eo.example.org 0O 1lI 5S 8B rn m w"]
STEMS = {"SmallFont": "small", "LargeFont": "large", "CondensedFont": "condensed"}


def write_png(path, width, height, pixels):
    """pixels: list of rows of (r, g, b)."""
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def sheet(font, codes, path, scale=4, per_row=16, pad=2):
    cw, ch = font.width, font.height
    count = make_fonts.LAST_CODE - make_fonts.FIRST_CODE + 1
    rows = (count + per_row - 1) // per_row
    bw, bh = cw * scale + pad, ch * scale + pad
    width, height = per_row * bw + pad, rows * bh + pad
    img = [[(120, 140, 170)] * width for _ in range(height)]
    colours = {0: (236, 236, 228), 1: (160, 160, 160), 2: (0, 0, 0)}
    for i, code in enumerate(range(make_fonts.FIRST_CODE, make_fonts.LAST_CODE + 1)):
        ox, oy = pad + (i % per_row) * bw, pad + (i // per_row) * bh
        for y in range(ch):
            for x in range(cw):
                col = colours[codes[code][y][x]]
                for sy in range(scale):
                    for sx in range(scale):
                        img[oy + y * scale + sy][ox + x * scale + sx] = col
    write_png(path, width, height, img)


def text_image(font, codes, lines, scale, body, edge, background):
    width = max(len(s) for s in lines) * font.width + 4
    height = len(lines) * (font.height + 2) + 4
    img = [[background] * width for _ in range(height)]
    for n, s in enumerate(lines):
        px, py = 2, 2 + n * (font.height + 2)
        for ch in s:
            code = ord(ch)
            if make_fonts.FIRST_CODE <= code <= make_fonts.LAST_CODE:
                for y in range(font.height):
                    for x in range(font.width):
                        c = codes[code][y][x]
                        if c:
                            img[py + y][px + x] = edge if c == 1 else body
            px += font.width
    if scale > 1:
        img = [[px for px in row for _ in range(scale)] for row in img for _ in range(scale)]
    return img


def stack(images, gap_colour=(255, 255, 255)):
    width = max(len(im[0]) for im in images)
    out = []
    for im in images:
        for row in im:
            out.append(row + [gap_colour] * (width - len(row)))
        out.extend([[gap_colour] * width for _ in range(6)])
    return out


def samples(font, codes, path):
    lines = CONDENSED_SAMPLES if font.name == "CondensedFont" else SAMPLES
    parts = []
    for scale in (1, 2, 3):
        parts.append(text_image(font, codes, lines, scale, (0, 0, 0), (255, 255, 255),
                                (150, 150, 150)))
        parts.append(text_image(font, codes, lines, scale, (0, 0, 0), (255, 255, 255),
                                (255, 255, 255)))
        parts.append(text_image(font, codes, lines, scale, (255, 255, 255), (0, 0, 0),
                                (60, 60, 200)))
    img = stack(parts)
    write_png(path, len(img[0]), len(img), img)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(out, exist_ok=True)
    for font in make_fonts.FONTS:
        stem = STEMS[font.name]
        codes = make_fonts.load(font)
        sheet(font, codes, os.path.join(out, f"{stem}_glyphs.png"))
        samples(font, codes, os.path.join(out, f"{stem}_sample.png"))
        print(f"wrote {out}/{stem}_glyphs.png and {stem}_sample.png")


if __name__ == "__main__":
    main()
