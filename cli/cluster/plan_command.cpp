#include "cli/cluster/plan_command.h"

#include <iostream>

#include "cli/cluster/job_folder.h"
#include "media/av/errors.h"
#include "split/join_limits.h"
#include "split/part_plan.h"

namespace cli {

PlannedInput planInput(const std::string& input, const PartCount& count) {
    PlannedInput planned{media::indexFrames(input), {}};
    const media::FrameIndex& index = planned.index;
    if (index.frames == 0) throw media::RunError(input + ": no video frames");
    split::refuseUntimedInput(input, index);
    const std::int64_t parts =
        count.parts > 0 ? count.parts : split::partsOfSize(index.frames, count.framesPerPart);
    planned.ranges = split::planParts(index.frames, parts, index.keyFrames);
    return planned;
}

int runPlan(const PlanCommand& command) {
    std::cout << rangesText(planInput(command.input, command.count).ranges);
    return 0;
}

}  // namespace cli
