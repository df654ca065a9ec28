// One pass of a video through the filter: every frame of the source goes to the filter instance
// (and, when a comparison image is wanted, to a second instance in debug mode), every output
// frame goes to the sink, and each output frame's changed pixels are counted against the input
// frame it shows.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "cli/frame_ends.h"
#include "cli/progress.h"
#include "host/host.h"

namespace cli {

struct RunRequest {
    bool compensateLag = true;
    std::optional<std::int64_t> compareFrame;  // output frame for the comparison image
};

struct RunResult {
    std::int64_t framesIn = 0;
    std::vector<std::int64_t> changedPixels;  // one per output frame
    std::optional<host::Frame> comparison;    // input, output and debug view side by side
};

// Starts the instances on the source's frame size, runs every frame and ends them. `debugView`
// (may be null) is only fed while the comparison frame is still to come.
RunResult runFilter(FrameSource& source, FrameSink& sink, host::Instance& filter, host::Instance* debugView,
                    const RunRequest& request, Progress& progress);

// The input frame that output frame `output` shows: the same index with lag compensation; without
// it the input `lag` frames earlier, and for the first `lag` outputs (black frames that show no
// input) the input of the same call.
std::int64_t shownInput(std::int64_t output, bool compensateLag, int lag);

// Pixels whose blue, green or red byte differ between two frames of one size.
std::int64_t changedPixels(const host::Frame& a, const host::Frame& b);

// The three frames, of one size, side by side from left to right.
host::Frame sideBySide(const host::Frame& left, const host::Frame& middle, const host::Frame& right);

}  // namespace cli
