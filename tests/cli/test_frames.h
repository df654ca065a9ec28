// Frames for the command-line tests, and the filter's own answer for them: the frames run
// through the module directly with our host library, which the command line's output must match.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"

namespace cli_test {

struct TestSpeck {
    int frame;
    int x;
    int y;
    int size;           // a size x size square
    std::uint8_t grey;  // blue = green = red
};

constexpr std::int32_t testWidth = 24;
constexpr std::int32_t testHeight = 16;
// Their size as --raw takes it.
inline const std::string rawSize = std::to_string(testWidth) + "x" + std::to_string(testHeight);

// A still, slightly shaded and tinted scene with a little grain that changes from frame to frame,
// with the given specks, each on one frame only. The spare byte is 0.
std::vector<host::Frame> testScene(int frames, const std::vector<TestSpeck>& specks);
// The default scene: 14 frames with a dark 3x3 speck on frame 8 and a bright 2x2 one on frame 9.
std::vector<host::Frame> specklyScene();
const std::vector<TestSpeck>& specklySpecks();

// The clean scene's colour at a pixel (before grain), blue, green and red.
std::uint8_t cleanLevel(int x, int y);

// Packed raw frames (4 * w * h bytes each, the picture's top row first, which is a host frame's
// last row) and back.
std::string packed(const std::vector<host::Frame>& frames);
std::vector<host::Frame> unpacked(const std::string& bytes, std::int32_t w, std::int32_t h);

bool sameBgr(const host::Frame& a, const host::Frame& b);     // blue, green and red of every pixel
bool samePixels(const host::Frame& a, const host::Frame& b);  // all four bytes of every pixel
bool allZero(const host::Frame& frame);                       // every byte of every pixel 0
std::int64_t changedBgr(const host::Frame& a, const host::Frame& b);

// The frames through the module loaded by our host library: settings replayed from the script
// line, debug set in the record, with lag compensation (as many outputs as inputs, the last frame
// fed again at the end) or without (each call's output).
std::vector<host::Frame> filterDirectly(const std::vector<host::Frame>& inputs, const std::string& configLine,
                                        bool debug, bool compensateLag);

}  // namespace cli_test
