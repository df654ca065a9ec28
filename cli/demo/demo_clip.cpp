#include "cli/demo/demo_clip.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/history_depth.h"
#include "host/split_mix64.h"

namespace cli {
namespace {

// The first number of SplitMix64 seeded with `z`: the one source of every random number of the clip.
std::uint64_t mix(std::uint64_t z) { return host::SplitMix64(z).next(); }

std::uint64_t hash3(std::uint64_t a, std::uint64_t b, std::uint64_t c) { return mix(mix(mix(a) ^ b) ^ c); }

// Positions are in 1/256 pixel. The scene drifts 0.25 pixel right and about 0.1 down per frame.
constexpr std::int64_t driftX = 64;
constexpr std::int64_t driftY = 26;

// Smooth value noise: random values on a lattice of `cellShift` (log2 of the cell size in 1/256
// pixel), blended with smoothstep weights; 0 to 255.
std::int64_t valueNoise(std::int64_t px, std::int64_t py, int cellShift, std::uint64_t seed) {
    const std::int64_t cx = px >> cellShift;
    const std::int64_t cy = py >> cellShift;
    const std::int64_t mask = (std::int64_t{1} << cellShift) - 1;
    const std::int64_t tx = ((px & mask) << 8) >> cellShift;  // 0 to 255
    const std::int64_t ty = ((py & mask) << 8) >> cellShift;
    const auto smooth = [](std::int64_t t) { return t * t * (768 - 2 * t) >> 16; };
    const std::int64_t sx = smooth(tx);
    const std::int64_t sy = smooth(ty);
    const auto lattice = [seed](std::int64_t x, std::int64_t y) {
        return static_cast<std::int64_t>(
            hash3(seed, static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y)) & 255);
    };
    const std::int64_t top = lattice(cx, cy) * (256 - sx) + lattice(cx + 1, cy) * sx;
    const std::int64_t bottom = lattice(cx, cy + 1) * (256 - sx) + lattice(cx + 1, cy + 1) * sx;
    return (top * (256 - sy) + bottom * sy) >> 16;
}

// The whole square root, exact: the floating-point estimate is corrected in integers.
std::int64_t isqrt(std::int64_t v) {
    auto r = static_cast<std::int64_t>(std::sqrt(static_cast<double>(v)));
    while (r * r > v) --r;
    while ((r + 1) * (r + 1) <= v) ++r;
    return r;
}

std::uint8_t clampByte(std::int64_t v) {
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(v, 0, 255));
}

// Brightness of the scene at pixel (x, y) of frame `index`, before tint and grain: large soft
// shapes, a finer texture on them, and the moving disc.
std::int64_t sceneLevel(std::int64_t index, std::int32_t x, std::int32_t y) {
    const std::int64_t px = x * 256 + driftX * index + (1 << 20);
    const std::int64_t py = y * 256 + driftY * index + (1 << 20);
    const std::int64_t shapes = valueNoise(px, py, 14, 1);   // 64-pixel cells
    const std::int64_t texture = valueNoise(px, py, 13, 2);  // 32-pixel cells
    const std::int64_t detail = valueNoise(px, py, 12, 3);   // 16-pixel cells
    std::int64_t level = 92 + shapes * 44 / 255 + texture * 16 / 255 + detail * 12 / 255;

    // A disc of radius 40 with a 32-pixel soft rim, crossing at half a pixel per frame.
    const std::int64_t discX = 40 + index / 2;
    const std::int64_t discY = 120;
    const std::int64_t distance = isqrt((x - discX) * (x - discX) + (y - discY) * (y - discY));
    if (distance < 40) {
        level += 28;
    } else if (distance < 72) {
        level += 28 * (72 - distance) / 32;
    }
    return level;
}

}  // namespace

DemoClip::DemoClip() {
    // Two specks on every third frame from frame 12 on, away from the edges and from the specks
    // of the frames within the filter's history around them, so that each speck sits on pixels
    // that are steady otherwise.
    std::uint64_t draw = 7;
    const auto next = [&draw](std::uint64_t range) { return mix(draw++) % range; };
    for (std::int64_t f = 12; f + 6 < frameCount; f += 3) {
        for (int n = 0; n < 2; ++n) {
            for (;;) {
                Speck speck{};
                speck.frame = f;
                speck.x = 16 + static_cast<std::int32_t>(next(width - 32));
                speck.y = 16 + static_cast<std::int32_t>(next(height - 32));
                speck.radius = 1 + static_cast<std::int32_t>(next(3));
                const bool dark = (specks_.size() % 2) == 0;
                speck.grey = static_cast<std::uint8_t>(dark ? 20 + next(26) : 215 + next(31));
                const bool clear = std::none_of(specks_.begin(), specks_.end(), [&speck](const Speck& other) {
                    return std::abs(other.frame - speck.frame) <= historyDepth &&
                           std::abs(other.x - speck.x) < 16 && std::abs(other.y - speck.y) < 16;
                });
                if (clear) {
                    specks_.push_back(speck);
                    break;
                }
            }
        }
    }
}

bool DemoClip::covers(const Speck& speck, std::int32_t x, std::int32_t y) {
    const std::int32_t dx = x - speck.x;
    const std::int32_t dy = y - speck.y;
    return dx * dx + dy * dy <= speck.radius * speck.radius + speck.radius;
}

host::Frame DemoClip::cleanFrame(std::int64_t index) const {
    host::Frame frame = host::Frame::blank(width, height);
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* p = frame.pictureRow(y);
        for (std::int32_t x = 0; x < width; ++x, p += 4) {
            const std::int64_t grain = static_cast<std::int64_t>(hash3(3, static_cast<std::uint64_t>(index),
                                                                       static_cast<std::uint64_t>(y) * width +
                                                                           static_cast<std::uint64_t>(x)) %
                                                                 5) -
                                       2;
            const std::int64_t level = sceneLevel(index, x, y) + grain;
            p[0] = clampByte(level - 24);  // blue
            p[1] = clampByte(level);       // green
            p[2] = clampByte(level + 28);  // red
            p[3] = 0;
        }
    }
    return frame;
}

host::Frame DemoClip::frame(std::int64_t index) const {
    host::Frame frame = cleanFrame(index);
    for (const Speck& speck : specks_) {
        if (speck.frame != index) continue;
        for (std::int32_t y = speck.y - speck.radius; y <= speck.y + speck.radius; ++y) {
            for (std::int32_t x = speck.x - speck.radius; x <= speck.x + speck.radius; ++x) {
                if (!covers(speck, x, y)) continue;
                std::uint8_t* p = frame.pictureRow(y) + 4 * x;
                p[0] = p[1] = p[2] = speck.grey;
            }
        }
    }
    return frame;
}

}  // namespace cli
