// flimmers plan: the ranges that split a video file into parts, found by demuxing alone.
#pragma once

#include <string>
#include <vector>

#include "cli/cluster/cluster_options.h"
#include "media/read/frame_index.h"
#include "pipeline/range_source.h"

namespace cli {

struct PlannedInput {
    media::FrameIndex index;
    std::vector<pipeline::FrameRange> ranges;
};

// The ranges for `input` (its frames counted and its key frames found from its packets). Throws
// RunError naming the file when it cannot be read or holds no video frames, and
// split::UntimedInput when its parts could not be joined.
PlannedInput planInput(const std::string& input, const PartCount& count);

// Prints the ranges, one START:END a line, on standard output. Returns 0.
int runPlan(const PlanCommand& command);

}  // namespace cli
