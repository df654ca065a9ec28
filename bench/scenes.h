// Synthetic input sequences for the benchmarks: a cycle of host-like frames (pitch rounded up to 16
// bytes) of one kind of content, made once from a fixed seed so every run times the same work.
#pragma once

#include <cstdint>
#include <vector>

#include "host/host.h"

namespace bench {

enum class Scene {
    still,   // a steady picture with fine grain: nearly every pixel steady, denoise at work
    moving,  // a detailed picture panning a few pixels per frame: nearly every pixel unstable
    specks,  // a steady grey picture with one-frame dark specks: candidates, repairs, row and frame undos
};

const char* nameOf(Scene scene);

// `count` frames of w x h; feeding them in a cycle keeps the content's character, since each cycle
// restarts the same motion and the same kind of specks.
std::vector<host::Frame> makeScene(Scene scene, std::int32_t w, std::int32_t h, int count);

}  // namespace bench
