// Splitting the frames of an input into parts to filter apart, e.g. on the nodes of a cluster:
// consecutive ranges that cover every frame once, of nearly equal size. A range run decodes from
// the last key frame at or before its lead-in, so a range is best started `pipeline::rangeLeadIn` frames
// after a key frame: then it decodes nothing before its lead-in.
#pragma once

#include <cstdint>
#include <vector>

#include "pipeline/range_source.h"

namespace split {

// `parts` ranges (fewer when there are fewer frames) covering frames 0 ... frames - 1. A range
// boundary moves to the nearest start just after a key frame's lead-in when that changes the part
// sizes by at most a tenth of a part. `keyFrames` are frame numbers, ascending. frames >= 1,
// parts >= 1.
std::vector<pipeline::FrameRange> planParts(std::int64_t frames, std::int64_t parts,
                                            const std::vector<std::int64_t>& keyFrames);

// The number of parts of at most about `framesPerPart` frames each (>= 1) for `frames` frames.
std::int64_t partsOfSize(std::int64_t frames, std::int64_t framesPerPart);

}  // namespace split
