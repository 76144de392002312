// The program's own small pictures: the exit button's two images (bitmap 108) and the
// organ icon (icon 101) in two sizes. They are drawn here as character art, one letter per
// pixel, and turned into the bitmaps' pixels at compile time, so the art is what a reader
// checks.
#pragma once

#include <array>
#include <cstdint>

namespace res {

// RGB565 value of one letter of the icon's art. The letters name colours of the standard
// 16-colour palette.
constexpr uint16_t ArtColor(char c) {
    switch (c) {
    case '#':
        return 0x0000;  // black
    case '.':
        return 0xFFFF;  // white
    case 'g':
        return 0xC618;  // light grey
    case 'd':
        return 0x8410;  // dark grey
    case 'r':
        return 0x8000;  // dark red
    case 'R':
        return 0xF800;  // red
    case 'y':
        return 0xFFE0;  // yellow
    case 'b':
        return 0x0010;  // navy
    case 'B':
        return 0x001F;  // blue
    case 'n':
        return 0x8400;  // olive, the wood of the organ's case
    default:
        return 0xF81F;  // magenta marks a letter the art should not use
    }
}

template <int W, int H>
constexpr std::array<uint16_t, W * H> ArtToRgb565(const char (&art)[H][W + 1]) {
    std::array<uint16_t, W * H> pixels{};
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) pixels[y * W + x] = ArtColor(art[y][x]);
    return pixels;
}

constexpr int ExitButtonWidth = 33;
constexpr int ExitButtonHeight = 16;
// Two 16 x 16 images side by side, each a white X on black; the 33rd column is white. The
// resources turn '#' and '.' into black and white of the 16-colour palette.
constexpr char ExitButtonArt[ExitButtonHeight][ExitButtonWidth + 1] = {
    "################################.", "################################.",
    "##..########..####..########..##.", "##...######...####...######...##.",
    "###...####...######...####...###.", "####...##...########...##...####.",
    "#####......##########......#####.", "######....############....######.",
    "######....############....######.", "#####......##########......#####.",
    "####...##...########...##...####.", "###...####...######...####...###.",
    "##...######...####...######...##.", "##..########..####..########..##.",
    "################################.", "################################.",
};

// The icon: a small organ, a wooden case holding a row of keys.
constexpr int IconLargeSize = 32;
constexpr char IconLargeArt[IconLargeSize][IconLargeSize + 1] = {
    "................................", "................................",
    "................................", "................................",
    "...nnnnnnnnnnnnnnnnnnnnnnnnnn...", "..nnnnnnnnnnnnnnnnnnnnnnnnnnnn..",
    "..nnyynnnnnnnnnnnnnnnnnnnnRRnn..", "..nnyynnnnnnnnnnnnnnnnnnnnRRnn..",
    "..nnnnnnnnnnnnnnnnnnnnnnnnnnnn..", "..nn#########################n..",
    "..nn#..###.###..#..###.###..#n..", "..nn#..###.###..#..###.###..#n..",
    "..nn#..###.###..#..###.###..#n..", "..nn#..###.###..#..###.###..#n..",
    "..nn#..###.###..#..###.###..#n..", "..nn#..###.###..#..###.###..#n..",
    "..nn#..###.###..#..###.###..#n..", "..nn#...#...#...#...#...#...#n..",
    "..nn#...#...#...#...#...#...#n..", "..nn#...#...#...#...#...#...#n..",
    "..nn#...#...#...#...#...#...#n..", "..nn#...#...#...#...#...#...#n..",
    "..nn#...#...#...#...#...#...#n..", "..nn#########################n..",
    "..nnnnnnnnnnnnnnnnnnnnnnnnnnnn..", "..nnnnnnnnnnnnnnnnnnnnnnnnnnnn..",
    "...nn....................nn.....", "...nn....................nn.....",
    "...nn....................nn.....", "..nnnn..................nnnn....",
    "................................", "................................",
};
inline constexpr auto IconLargePixels = ArtToRgb565<IconLargeSize, IconLargeSize>(IconLargeArt);

constexpr int IconSmallSize = 16;
constexpr char IconSmallArt[IconSmallSize][IconSmallSize + 1] = {
    "................", "................", ".nnnnnnnnnnnnnn.", ".nyynnnnnnnnRRn.",
    ".n############n.", ".n#.#.##.#.#.#n.", ".n#.#.##.#.#.#n.", ".n#.#.##.#.#.#n.",
    ".n#..#..#..#.#n.", ".n#..#..#..#.#n.", ".n############n.", ".nnnnnnnnnnnnnn.",
    "..n..........n..", "..n..........n..", ".nnn........nnn.", "................",
};
inline constexpr auto IconSmallPixels = ArtToRgb565<IconSmallSize, IconSmallSize>(IconSmallArt);

}  // namespace res
