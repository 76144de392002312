// A keyboard on a 240 x 209 background surface set up as the application sets it up
// (white, fade step 40, Init), with helpers to compare surfaces and to find keys by note.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gfx/Surface.h"
#include "keyboard/Keyboard.h"
#include "tests/gfx/SurfaceTestSupport.h"

using namespace tonlark;

constexpr int32_t TestSurfaceWidth = 240;
constexpr int32_t TestSurfaceHeight = 209;

// The colours the keyboard draws in, written out here so that the tests check the values
// rather than repeat the keyboard's own names.
constexpr uint16_t White = 0xFFFF;
constexpr uint16_t Black = 0x0000;
constexpr uint16_t Blue = 0x333F;
constexpr uint16_t Grey = 0xAD55;
constexpr uint16_t Red = 0xF986;
constexpr uint16_t Yellow = 0xFF0F;
constexpr uint16_t Cyan = 0x0FFF;

// One keyboard with its own surface.
struct TestKeyboard {
    std::vector<uint16_t> pixels = std::vector<uint16_t>(TestSurfaceWidth * TestSurfaceHeight);
    Surface surface;
    Keyboard keyboard;

    TestKeyboard() {
        surface.Init(TestSurfaceWidth, TestSurfaceHeight, pixels.data());
        surface.color = 0xFFFF;
        surface.FillBox(0, 0, TestSurfaceWidth, TestSurfaceHeight);
        surface.fadeStep = 40;
        keyboard.SetSurface(&surface);
        keyboard.Init();
    }
    TestKeyboard(const TestKeyboard&) = delete;
    TestKeyboard& operator=(const TestKeyboard&) = delete;

    uint16_t At(int32_t x, int32_t y) const { return pixels[y * TestSurfaceWidth + x]; }
};

// Where a key of the default layout lies: a point that presses it in the middle of its
// touch zone, and its interior box.
struct KeySpot {
    KeyType type;
    int32_t row, column;       // column of the white key, or of the white key left of it
    int32_t octave, position;  // within the row, as PaintKey takes them
    int32_t pressX, pressY;    // middle of the touch zone: loudness 120
    int32_t boxX, boxY, boxW, boxH;
};

inline KeySpot SpotOf(int32_t note) {
    static constexpr int32_t Type[12] = {0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0};
    static constexpr int32_t Position[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
    const int32_t rel = note - 36;
    KeySpot k{};
    k.row = rel / 24;
    k.octave = (rel % 24) / 12;
    k.position = Position[rel % 12];
    k.column = k.octave * 7 + k.position;
    if (Type[rel % 12] == 0) {
        k.type = KeyType::WhiteKey;
        k.pressX = 13 + 15 * k.column + 7;
        k.pressY = 87 + 92 * k.row;
        k.boxX = 15 + 15 * k.column;
        k.boxY = 73 + 92 * k.row;
        k.boxW = 12;
        k.boxH = 29;
    } else {
        k.type = KeyType::BlackKey;
        k.pressX = 28 + 15 * k.column;
        k.pressY = 53 + 92 * k.row;
        k.boxX = 26 + 15 * k.column;
        k.boxY = 36 + 92 * k.row;
        k.boxW = 5;
        k.boxH = 35;
    }
    return k;
}

// Compares the two keyboards' surfaces pixel by pixel; on a difference it lists the first
// differing pixels and writes both pictures as PNGs.
inline ::testing::AssertionResult SameSurface(const TestKeyboard& actual, const TestKeyboard& expected,
                                              const std::string& name) {
    return SameSurfaces(actual.surface, expected.surface, name);
}
