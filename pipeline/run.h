// One pass of a video through the filter: every frame of the source goes to the filter instance
// (and, when a comparison image is wanted, to a second instance in debug mode), every output
// frame goes to the sink, and each output frame's changed pixels are counted against the input
// frame it shows. The stages run in threads of their own, joined only by bounded queues, and a
// frame travels through them as one media::FrameRecord:
//
//   read (demux, decode) -> filter (convert, filter, compare, build) -> encode -> mux
//         \-------------- packets of the other streams ------------------------/
//
// The filter's calls all come from the calling thread. A sink without a muxer (raw frames) has
// no muxing stage.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "host/host.h"
#include "media/frame_ends.h"
#include "pipeline/progress.h"

namespace pipeline {

struct RunRequest {
    bool compensateLag = true;
    std::optional<std::int64_t> compareFrame;  // output frame for the comparison image
    bool countChanges = true;                  // fill RunResult::changedPixels
    // Where the source starts in the whole input, and the first and last output frames to write:
    // the frames before them only rebuild the filter's state, and those after them only feed its
    // lag. All are frame indices of the whole input.
    std::int64_t firstFed = 0;
    std::int64_t keepFrom = 0;
    std::optional<std::int64_t> keepTo;
};

struct RunResult {
    std::int64_t framesIn = 0;
    std::int64_t framesOut = 0;               // frames written to the sink
    std::vector<std::int64_t> changedPixels;  // one per frame written, when counted
    std::optional<host::Frame> comparison;    // input, output and debug view side by side
};

// Starts the instances on the source's frame size, runs every frame and ends them. `debugView`
// (may be null) is only fed while the comparison frame is still to come. When the source was cut
// short (a range ending before the input does), the last frame is not fed again: the frames read
// past the range's end gave the lag its real inputs. A failure in any of the threads ends the
// others and is thrown from here.
RunResult runFilter(media::FrameSource& source, media::FrameSink& sink, host::Instance& filter,
                    host::Instance* debugView, const RunRequest& request, Progress& progress);

// The input frame that output frame `output` shows: the same index with lag compensation; without
// it the input `lag` frames earlier, and for the first `lag` outputs (black frames that show no
// input) the input of the same call.
std::int64_t shownInput(std::int64_t output, bool compensateLag, int lag);

// The three frames, of one size, side by side from left to right.
host::Frame sideBySide(const host::Frame& left, const host::Frame& middle, const host::Frame& right);

}  // namespace pipeline
