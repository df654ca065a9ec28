// flimmers plan: the ranges that split a video file into parts, found by demuxing alone.
#pragma once

#include <string>
#include <vector>

#include "cli/cluster/cluster_options.h"
#include "pipeline/range_source.h"

namespace cli {

// The ranges for `input` (its frames counted and its key frames found from its packets). Throws
// RunError naming the file when it cannot be read or holds no video frames.
std::vector<pipeline::FrameRange> planInput(const std::string& input, const PartCount& count);

// Prints the ranges, one START:END a line, on standard output. Returns 0.
int runPlan(const PlanCommand& command);

}  // namespace cli
