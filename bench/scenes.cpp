#include "bench/scenes.h"

#include <algorithm>

namespace bench {

namespace {

// A small, fast generator (xorshift32): the scenes need varied bytes, not statistical quality.
struct Noise {
    std::uint32_t state;
    std::uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    int in(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<std::uint32_t>(hi - lo + 1)); }
};

void put(host::Frame& f, std::int32_t x, std::int32_t y, int r, int g, int b) {
    std::uint8_t* p = f.row(y) + 4 * static_cast<std::size_t>(x);
    p[0] = static_cast<std::uint8_t>(std::clamp(b, 0, 255));
    p[1] = static_cast<std::uint8_t>(std::clamp(g, 0, 255));
    p[2] = static_cast<std::uint8_t>(std::clamp(r, 0, 255));
    p[3] = 0;
}

// Colour gradients plus a per-frame grain of +-3 per channel: luma moves by far less than the
// default threshold, and about half the pixels keep the top five bits that denoise asks for.
host::Frame stillFrame(std::int32_t w, std::int32_t h, Noise& rng) {
    host::Frame f = host::Frame::blank(w, h);
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            const int base = 60 + (x * 97 / std::max(w, 1) + y * 71 / std::max(h, 1));
            put(f, x, y, base + 20 + rng.in(-3, 3), base + rng.in(-3, 3), base - 10 + rng.in(-3, 3));
        }
    }
    return f;
}

// A fixed random texture, seen through a window that moves 3 pixels right and 1 down per frame.
host::Frame movingFrame(std::int32_t w, std::int32_t h, int index, const std::vector<std::uint8_t>& texture,
                        std::int32_t tw, std::int32_t th) {
    host::Frame f = host::Frame::blank(w, h);
    for (std::int32_t y = 0; y < h; ++y) {
        const std::int32_t ty = (y + index) % th;
        for (std::int32_t x = 0; x < w; ++x) {
            const std::int32_t tx = (x + 3 * index) % tw;
            const std::uint8_t* t =
                &texture[3 * (static_cast<std::size_t>(ty) * static_cast<std::size_t>(tw) +
                              static_cast<std::size_t>(tx))];
            put(f, x, y, t[0], t[1], t[2]);
        }
    }
    return f;
}

// Grey shades from 100 to 180 with a little grain; every frame carries grey specks of luma 19
// (about one per 1000 pixels, a few rows crowded past the default maximum width), and every eighth
// frame carries twice as many, past the default whole-frame limit at both sizes.
host::Frame speckFrame(std::int32_t w, std::int32_t h, int index, Noise& rng) {
    host::Frame f = host::Frame::blank(w, h);
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            const int v = 100 + (x * 80 / std::max(w, 1)) + rng.in(-2, 2);
            put(f, x, y, v, v, v);
        }
    }
    if (w == 0 || h == 0) return f;
    const long area = static_cast<long>(w) * h;
    const long specks = (index % 8 == 7 ? 2 : 1) * area / 1000;
    for (long i = 0; i < specks; ++i) put(f, rng.in(0, w - 1), rng.in(0, h - 1), 20, 20, 20);
    for (int crowded = 0; crowded < 4; ++crowded) {
        const std::int32_t y = rng.in(0, h - 1);
        for (int i = 0; i < 60; ++i) put(f, rng.in(0, w - 1), y, 20, 20, 20);
    }
    return f;
}

}  // namespace

const char* nameOf(Scene scene) {
    switch (scene) {
        case Scene::still: return "still";
        case Scene::moving: return "moving";
        case Scene::specks: return "specks";
    }
    return "?";
}

std::vector<host::Frame> makeScene(Scene scene, std::int32_t w, std::int32_t h, int count) {
    Noise rng{20240611u + static_cast<std::uint32_t>(scene)};
    std::vector<host::Frame> frames(static_cast<std::size_t>(std::max(count, 0)));
    const std::int32_t tw = w + 3 * count;
    const std::int32_t th = h + count;
    const std::size_t textureBytes =
        scene == Scene::moving ? 3 * static_cast<std::size_t>(tw) * static_cast<std::size_t>(th) : 0;
    std::vector<std::uint8_t> texture(textureBytes, 0);
    for (auto& b : texture) b = static_cast<std::uint8_t>(rng.next() >> 24);
    for (int i = 0; i < count; ++i) {
        host::Frame& f = frames[static_cast<std::size_t>(i)];
        switch (scene) {
            case Scene::still: f = stillFrame(w, h, rng); break;
            case Scene::moving: f = movingFrame(w, h, i, texture, tw, th); break;
            case Scene::specks: f = speckFrame(w, h, i, rng); break;
        }
    }
    return frames;
}

}  // namespace bench
