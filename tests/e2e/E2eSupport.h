// Support for the end-to-end tests: runs the real program headless with a script and
// reads back what it produced (exit status, standard error, the WAV it recorded, PNG
// screenshots), and renders the synthesiser's expected blocks to compare the WAV with.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sound/Synth.h"

namespace e2e {

struct RunResult {
    int exitCode = -1;  // -1: did not end by itself within the time limit
    std::string out;
    std::string err;
};

// A fresh folder for one test's files (its state folder too).
class Workspace {
public:
    Workspace();
    std::string Path(const std::string& name) const { return dir + "/" + name; }
    // Writes text to name and returns the full path.
    std::string Write(const std::string& name, const std::string& text) const;
    // Runs the program with args; the environment gets XDG_STATE_HOME in this folder and
    // the extra NAME=VALUE entries. stdinText goes to standard input.
    RunResult Run(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                  const std::string& stdinText = "") const;
    // Runs a headless script with the log in this folder, plus more arguments.
    RunResult RunScript(const std::string& script, const std::vector<std::string>& moreArgs = {},
                        const std::vector<std::string>& env = {}) const;
    const std::string dir;
};

std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);

// The samples of a 16-bit mono 22050 Hz WAV file; fails the test on another format.
std::vector<int16_t> ReadWav(const std::string& path);

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> rgb;  // 0xRRGGBB, rows from the top
    uint32_t At(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
};
// Reads an 8-bit RGB PNG; fails the test on another kind.
Picture ReadPng(const std::string& path);
// The RGB value an RGB565 pixel has in a screenshot (channels widened by bit replication).
uint32_t Rgb(uint16_t rgb565);

// The blocks the frame loop sends for notes started on a freshly set-up synthesiser: each
// 2205-sample block up to the last one that still sounds. between(block, synth) runs before
// every block after the first, e.g. to release notes at a chosen block.
std::vector<int16_t> RenderBlocks(const std::function<void(Synth&)>& start,
                                  const std::function<void(int, Synth&)>& between = {});

// Checks that wav is silence up to some buffer, then exactly blocks, then the last sample
// of blocks held to the end. Returns the index of the first block's buffer, or -1.
int ExpectBlocksThenHeld(const std::vector<int16_t>& wav, const std::vector<int16_t>& blocks);

// Notes started in separate frames: starts[i] runs before block offsets[i] (offsets[0] is
// 0), each offset up to maxGap blocks after the previous one. Returns the offsets for which
// the recording holds exactly those blocks, or an empty list.
std::vector<int> FindStaggeredStarts(const std::vector<int16_t>& wav,
                                     const std::vector<std::function<void(Synth&)>>& starts,
                                     int maxGap);

// The index of the first 2205-sample buffer that is not all zero, or -1.
int FirstSoundingBuffer(const std::vector<int16_t>& wav);

// Screen position of the drawing control's pixel (0, 0).
constexpr int ControlLeft = 0;
constexpr int ControlTop = 78;
constexpr int BlockLength = 2205;

}  // namespace e2e
