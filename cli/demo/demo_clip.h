// A synthetic clip with known specks, for the demo: a softly shaded, tinted scene that drifts
// slowly, with a soft bright disc moving across it and mild grain on every frame, and on some
// frames small grey discs, dark or bright, that last one frame. It is computed in integers from a
// fixed seed, so it is the same clip on every machine. Positions count from the picture's top
// left corner.
#pragma once

#include <cstdint>
#include <vector>

#include "host/host.h"

namespace cli {

struct Speck {
    std::int64_t frame;
    std::int32_t x;
    std::int32_t y;
    std::int32_t radius;  // 1 to 3: the pixels with dx*dx + dy*dy <= radius*radius + radius
    std::uint8_t grey;    // blue = green = red
};

class DemoClip {
public:
    static constexpr std::int32_t width = 320;
    static constexpr std::int32_t height = 240;
    static constexpr int framesPerSecond = 25;
    static constexpr std::int64_t frameCount = 100;

    DemoClip();

    // The scene with its grain and without specks.
    host::Frame cleanFrame(std::int64_t index) const;
    // The frame as the clip has it: the clean frame with that frame's specks.
    host::Frame frame(std::int64_t index) const;

    const std::vector<Speck>& specks() const { return specks_; }
    static bool covers(const Speck& speck, std::int32_t x, std::int32_t y);

private:
    std::vector<Speck> specks_;
};

}  // namespace cli
