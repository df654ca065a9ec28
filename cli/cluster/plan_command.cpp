#include "cli/cluster/plan_command.h"

#include <iostream>

#include "cli/cluster/job_folder.h"
#include "media/av/errors.h"
#include "media/read/frame_index.h"
#include "split/part_plan.h"

namespace cli {

std::vector<pipeline::FrameRange> planInput(const std::string& input, const PartCount& count) {
    const media::FrameIndex index = media::indexFrames(input);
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
