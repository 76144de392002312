// The two mode-button pictures as character art, one letter per pixel, turned into the
// stored 24-bit picture form at compile time: '.' is the cream background, '#' black ink.
#include "keyboard/ModeButtonPictures.h"

namespace tonlark {

namespace {

constexpr unsigned char Cream[3] = {253, 250, 225};
constexpr unsigned char Ink[3] = {0, 0, 0};

using ModeButtonArt = char[ModeButtonHeight][ModeButtonWidth + 1];

// Header {width, height, 3} as little-endian 32-bit integers, then the rows, top first.
constexpr ModeButtonPicture ArtToPicture(const ModeButtonArt& art) {
    ModeButtonPicture picture{};
    const int32_t header[3] = {ModeButtonWidth, ModeButtonHeight, 3};
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t b = 0; b < 4; ++b)
            picture[4 * i + b] = static_cast<unsigned char>((header[i] >> (8 * b)) & 0xFF);
    std::size_t at = 12;
    for (int32_t y = 0; y < ModeButtonHeight; ++y)
        for (int32_t x = 0; x < ModeButtonWidth; ++x) {
            const unsigned char* rgb = art[y][x] == '#' ? Ink : Cream;
            for (int32_t c = 0; c < 3; ++c) picture[at++] = rgb[c];
        }
    return picture;
}

// Single-note mode: one note, its stem in column 13 from row 1 down to a tilted oval head
// in columns 6 to 13, rows 22 to 28.
constexpr ModeButtonArt SingleNoteArt = {
    ".......................",  //  0
    ".............#.........",  //  1
    ".............#.........",  //  2
    ".............#.........",  //  3
    ".............#.........",  //  4
    ".............#.........",  //  5
    ".............#.........",  //  6
    ".............#.........",  //  7
    ".............#.........",  //  8
    ".............#.........",  //  9
    ".............#.........",  // 10
    ".............#.........",  // 11
    ".............#.........",  // 12
    ".............#.........",  // 13
    ".............#.........",  // 14
    ".............#.........",  // 15
    ".............#.........",  // 16
    ".............#.........",  // 17
    ".............#.........",  // 18
    ".............#.........",  // 19
    ".............#.........",  // 20
    ".............#.........",  // 21
    ".........#####.........",  // 22
    "........######.........",  // 23
    ".......#######.........",  // 24
    "......########.........",  // 25
    "......#######..........",  // 26
    "......######...........",  // 27
    ".......####............",  // 28
    ".......................",  // 29
};

// Chord mode: the same stem with three heads stacked on it, rows 6, 14 and 22 down.
constexpr ModeButtonArt ChordArt = {
    ".......................",  //  0
    ".............#.........",  //  1
    ".............#.........",  //  2
    ".............#.........",  //  3
    ".............#.........",  //  4
    ".............#.........",  //  5
    ".........#####.........",  //  6
    "........######.........",  //  7
    ".......#######.........",  //  8
    "......########.........",  //  9
    "......########.........",  // 10
    "......######.#.........",  // 11
    ".......####..#.........",  // 12
    ".............#.........",  // 13
    ".........#####.........",  // 14
    "........######.........",  // 15
    ".......#######.........",  // 16
    "......########.........",  // 17
    "......########.........",  // 18
    "......######.#.........",  // 19
    ".......####..#.........",  // 20
    ".............#.........",  // 21
    ".........#####.........",  // 22
    "........######.........",  // 23
    ".......#######.........",  // 24
    "......########.........",  // 25
    "......#######..........",  // 26
    "......######...........",  // 27
    ".......####............",  // 28
    ".......................",  // 29
};

}  // namespace

constexpr ModeButtonPicture ModeButtonPictures[2] = {
    ArtToPicture(SingleNoteArt),
    ArtToPicture(ChordArt),
};

}  // namespace tonlark
