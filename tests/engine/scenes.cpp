#include "tests/engine/scenes.h"

#include <algorithm>
#include <cstring>

namespace scenes {

host::Frame noiseFrame(std::int32_t w, std::int32_t h, std::uint64_t seed) {
    host::Frame frame = host::Frame::blank(w, h);
    SplitMix64 random(seed);
    for (std::uint8_t& byte : frame.bytes) byte = static_cast<std::uint8_t>(random.next() >> 56);
    return frame;
}

std::uint64_t hashOf(std::uint64_t seed, std::int64_t a, std::int64_t b, std::int64_t c) {
    return host::splitMixHash(seed ^ host::splitMixHash(static_cast<std::uint64_t>(a) * host::splitMixStep ^
                                                        static_cast<std::uint64_t>(b) * 0xC2B2AE3D27D4EB4Fu ^
                                                        static_cast<std::uint64_t>(c) * 0x165667B19E3779F9u));
}

unsigned hashBelow(unsigned bound, std::uint64_t seed, std::int64_t a, std::int64_t b, std::int64_t c) {
    return static_cast<unsigned>(hashOf(seed, a, b, c) % bound);
}

namespace {

std::uint8_t byteOf(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

void put(host::Frame& f, std::int32_t x, std::int32_t y, int r, int g, int b, unsigned spare) {
    if (x < 0 || x >= f.w || y < 0 || y >= f.h) return;
    std::uint8_t* p = f.row(y) + 4 * x;
    p[0] = byteOf(b);
    p[1] = byteOf(g);
    p[2] = byteOf(r);
    p[3] = static_cast<std::uint8_t>(spare);
}

// Padding bytes after each row's pixels, different in every frame.
void fillPadding(host::Frame& f, std::uint64_t seed) {
    for (std::int32_t y = 0; y < f.h; ++y) {
        for (std::int32_t i = 4 * f.w; i < f.pitch; ++i) {
            f.row(y)[i] = static_cast<std::uint8_t>(hashOf(seed, y, i));
        }
    }
}

// A grey speck of w x h pixels with its top left corner at (x, y), clipped to the frame.
void speck(host::Frame& f, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, int level) {
    for (std::int32_t dy = 0; dy < h; ++dy) {
        for (std::int32_t dx = 0; dx < w; ++dx) put(f, x + dx, y + dy, level, level, level, 0x5A);
    }
}

// A still, grainy grey picture: a fixed grain of 90 ... 129 with a temporal noise of +-2 per
// channel; five frames carry dark and bright single-frame specks of one to three pixels.
host::Frame stillGrainSpecks(int t) {
    constexpr std::uint64_t seed = 0x5711;
    host::Frame f = host::Frame::blank(37, 23);
    for (std::int32_t y = 0; y < f.h; ++y) {
        for (std::int32_t x = 0; x < f.w; ++x) {
            const int base = 90 + static_cast<int>(hashBelow(40, seed, x, y));
            const std::uint64_t n = hashOf(seed + 1, t, x, y);
            put(f, x, y, base + static_cast<int>(n % 5) - 2, base + static_cast<int>((n >> 8) % 5) - 2,
                base + static_cast<int>((n >> 16) % 5) - 2, static_cast<unsigned>(n >> 24) & 0xFF);
        }
    }
    if (t % 3 == 2 && t >= 8 && t <= 20) {
        for (int i = 0; i < 5; ++i) {
            const bool dark = i % 2 == 0;
            speck(f, static_cast<std::int32_t>(hashBelow(37, seed + 2, t, i)),
                  static_cast<std::int32_t>(hashBelow(23, seed + 3, t, i)),
                  1 + static_cast<std::int32_t>(hashBelow(3, seed + 4, t, i)),
                  1 + static_cast<std::int32_t>(hashBelow(2, seed + 5, t, i)),
                  dark ? 18 + static_cast<int>(hashBelow(10, seed + 6, t, i))
                       : 230 + static_cast<int>(hashBelow(20, seed + 6, t, i)));
        }
    }
    fillPadding(f, seed + 7 + static_cast<std::uint64_t>(t));
    return f;
}

// A still coloured background with a checkered box that moves one pixel right per frame, and a
// few single-frame specks on the background.
host::Frame movingTexture(int t) {
    constexpr std::uint64_t seed = 0x7E47;
    host::Frame f = host::Frame::blank(37, 23);
    for (std::int32_t y = 0; y < f.h; ++y) {
        for (std::int32_t x = 0; x < f.w; ++x) {
            const std::uint64_t n = hashOf(seed, t, x, y);
            const int wobble = static_cast<int>(n % 3) - 1;
            put(f, x, y, 40 + (x * 5 + y * 3) % 160 + wobble, 60 + (x * 2 + y * 7) % 120,
                80 + ((x ^ y) * 9) % 100 - wobble, static_cast<unsigned>(n >> 32) & 0xFF);
        }
    }
    const std::int32_t left = t - 6;
    for (std::int32_t dy = 0; dy < 7; ++dy) {
        for (std::int32_t dx = 0; dx < 9; ++dx) {
            if ((dx + dy) % 2 == 0) {
                put(f, left + dx, 8 + dy, 220, 200, 40, 0x11);
            } else {
                put(f, left + dx, 8 + dy, 30, 40, 180, 0x22);
            }
        }
    }
    if (t == 9 || t == 13 || t == 17) {
        speck(f, 3 + t, 2, 2, 1, 15);
        speck(f, 30 - t / 2, 19, 1, 1, 250);
        speck(f, 5, 4 + t / 3, 1, 2, 25);
    }
    fillPadding(f, seed + 1 + static_cast<std::uint64_t>(t));
    return f;
}

// A still grey picture with bursts of specks, for a maximum width of 6: a row of ten specks
// (a row undo), two such rows two apart (two row undos sharing a neighbour), a column of ten
// specks (a frame undo by column), sixty scattered specks, at most three a row (a frame undo by
// total), and a few ordinary specks. No speck returns to a place within the stability window.
host::Frame speckStorm(int t) {
    constexpr std::uint64_t seed = 0x570F;
    host::Frame f = host::Frame::blank(37, 29);
    for (std::int32_t y = 0; y < f.h; ++y) {
        for (std::int32_t x = 0; x < f.w; ++x) {
            const int base = 100 + static_cast<int>(hashBelow(16, seed, x, y));
            const std::uint64_t n = hashOf(seed + 1, t, x, y);
            const int noise = static_cast<int>(n % 3) - 1;
            put(f, x, y, base + noise, base, base - noise, static_cast<unsigned>(n >> 40) & 0xFF);
        }
    }
    switch (t) {
        case 8: speck(f, 3, 5, 10, 1, 20); break;
        case 10:
            speck(f, 3, 9, 10, 1, 20);
            speck(f, 20, 11, 9, 1, 240);
            break;
        case 12:
            for (std::int32_t y = 1; y < 21; y += 2) speck(f, 17, y, 1, 1, 22);
            break;
        case 14:
            for (std::int32_t y = 0; y < 20; ++y) {
                speck(f, static_cast<std::int32_t>(hashBelow(12, seed + 2, y)), y, 1, 1, 20);
                speck(f, 12 + static_cast<std::int32_t>(hashBelow(12, seed + 3, y)), y, 1, 1, 235);
                speck(f, 25 + static_cast<std::int32_t>(hashBelow(12, seed + 4, y)), y, 1, 1, 28);
            }
            break;
        case 16:
            speck(f, 6, 3, 2, 2, 18);
            speck(f, 30, 20, 1, 1, 245);
            break;
        default: break;
    }
    fillPadding(f, seed + 5 + static_cast<std::uint64_t>(t));
    return f;
}

const Scene stillGrainSpecksScene{"still-grain-specks", 37, 23, 24, stillGrainSpecks};
const Scene movingTextureScene{"moving-texture", 37, 23, 24, movingTexture};
const Scene speckStormScene{"speck-storm", 37, 29, 20, speckStorm};

SettingsSnapshot withDebug(SettingsSnapshot s) {
    s.debug = 1;
    return s;
}

SettingsSnapshot stormSettings() {
    SettingsSnapshot s = defaultSettings();
    s.maxWidth = 6;
    return s;
}

SettingsSnapshot shortWindowSettings() {
    SettingsSnapshot s = defaultSettings();
    s.threshold = 8;
    s.blackLevel = 80;
    s.whiteLevel = 170;
    s.colorTolerance = 6;
    s.maxWidth = 20;
    s.stabilityWindow = 5;
    s.denoise = 0;
    return s;
}

}  // namespace

const std::vector<RegressionRun>& regressionRuns() {
    static const std::vector<RegressionRun> runs{
        {"still-grain-specks", &stillGrainSpecksScene, defaultSettings()},
        {"still-grain-specks/debug", &stillGrainSpecksScene, withDebug(defaultSettings())},
        {"still-grain-specks/short-window", &stillGrainSpecksScene, shortWindowSettings()},
        {"moving-texture", &movingTextureScene, defaultSettings()},
        {"moving-texture/debug", &movingTextureScene, withDebug(defaultSettings())},
        {"speck-storm", &speckStormScene, stormSettings()},
        {"speck-storm/debug", &speckStormScene, withDebug(stormSettings())},
    };
    return runs;
}

}  // namespace scenes
