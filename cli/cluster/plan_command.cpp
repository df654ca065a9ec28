#include "cli/cluster/plan_command.h"

#include <iostream>

#include "cli/cluster/job_folder.h"
#include "media/av/errors.h"
#include "media/read/frame_index.h"
#include "media/read/video_reader.h"
#include "split/part_plan.h"

namespace cli {
namespace {

// Without distinct times the packets cannot tell which of them the decoder shows (the leading
// pictures of an open GOP where a stream was cut): the frames are counted as decoded. A range run
// of such an input decodes from the start and counts the same way.
std::int64_t framesDecoded(const std::string& input) {
    media::VideoReader reader(input);
    media::FrameRecord frame;
    std::int64_t frames = 0;
    while (reader.read(frame, nullptr)) ++frames;
    return frames;
}

}  // namespace

std::vector<pipeline::FrameRange> planInput(const std::string& input, const PartCount& count) {
    media::FrameIndex index = media::indexFrames(input);
    if (index.pts.empty()) index.frames = framesDecoded(input);
    if (index.frames == 0) throw media::RunError(input + ": no video frames");
    const std::int64_t parts =
        count.parts > 0 ? count.parts : split::partsOfSize(index.frames, count.framesPerPart);
    return split::planParts(index.frames, parts, index.keyFrames);
}

int runPlan(const PlanCommand& command) {
    std::cout << rangesText(planInput(command.input, command.count));
    return 0;
}

}  // namespace cli
