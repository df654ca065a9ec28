// Deterministic synthetic scenes for whole-run regression tests, and the runs made of them (a scene
// and the settings it is filtered with). Every frame is a pure function of the scene and the frame
// index, the same on every build. Frames are host-like (pitch 4w rounded up to 16 bytes); every
// byte of them is defined, padding and spare fourth bytes included. Nothing here links the engine
// or GoogleTest (the settings come from the table's header alone), so a test that runs the shipped
// module can use the same scenes.
#pragma once

#include <cstdint>
#include <vector>

#include "host/host.h"
#include "host/split_mix64.h"
#include "module/settings.h"

namespace scenes {

using host::SplitMix64;

// A stateless hash of a few coordinates, for textures that do not depend on drawing order, and the
// same below a bound (bound > 0).
std::uint64_t hashOf(std::uint64_t seed, std::int64_t a, std::int64_t b = 0, std::int64_t c = 0);
unsigned hashBelow(unsigned bound, std::uint64_t seed, std::int64_t a, std::int64_t b = 0,
                   std::int64_t c = 0);

// A frame of w x h whose every byte, padding included, comes from the generator seeded with `seed`.
host::Frame noiseFrame(std::int32_t w, std::int32_t h, std::uint64_t seed);

struct Scene {
    const char* name;
    std::int32_t w;
    std::int32_t h;
    int frameCount;
    host::Frame (*frame)(int index);
};

// One regression run: every frame of the scene fed in order to one instance started with these
// settings, and the output of every call kept as the filter returns it (no lag compensation: the
// first two outputs are the all-zero frames of the warm-up).
struct RegressionRun {
    const char* name;
    const Scene* scene;
    SettingsSnapshot settings;
};

const std::vector<RegressionRun>& regressionRuns();

}  // namespace scenes
