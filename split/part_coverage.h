// Whether parts of a split run hold every frame of the input once: the gaps between them and the
// frames two of them hold, each named by its frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pipeline/range_source.h"

namespace split {

struct NamedPart {
    std::string name;
    pipeline::FrameRange frames;
};

// One line for each range of frames 0 ... frames - 1 that no part holds ("frames 40 to 59 are in
// no part"), held by two parts ("frame 12 is in both a.mkv and b.mkv") or past the input's end,
// in frame order; empty when the parts cover the input exactly once.
std::vector<std::string> coverageProblems(std::int64_t frames, std::vector<NamedPart> parts);

}  // namespace split
