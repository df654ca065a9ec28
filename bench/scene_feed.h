// One filter instance fed a scene's cycle of frames in turn, as both benchmark programs time it:
// the frames are made first, and a started instance is warmed up before any call is timed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bench/engine_run.h"
#include "bench/scenes.h"
#include "engine/history_depth.h"
#include "module/lifecycle.h"

namespace bench {

// Frames in a scene's cycle.
inline constexpr int cycleFrames = 16;

// Calls fed before any is timed: past the longest stability window and the two-frame delay, with
// two to spare.
inline constexpr int warmUpCalls = historyDepth + outputLag + 2;

class SceneFeed {
public:
    // cpuRequest as EngineRun takes it.
    SceneFeed(Scene scene, std::int32_t w, std::int32_t h, std::uint8_t cpuRequest = 0)
        : frames_(makeScene(scene, w, h, cycleFrames)), run_(w, h, cpuRequest) {
        if (!run_.started()) return;
        for (int i = 0; i < warmUpCalls; ++i) feedNext();
    }

    bool started() const { return run_.started(); }
    const host::Frame& firstFrame() const { return frames_[0]; }

    // Feeds the next frame of the cycle: one runProc call.
    void feedNext() {
        run_.feed(frames_[next_]);
        next_ = (next_ + 1) % frames_.size();
    }

private:
    std::vector<host::Frame> frames_;
    EngineRun run_;
    std::size_t next_ = 0;
};

}  // namespace bench
