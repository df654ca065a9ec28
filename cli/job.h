// One filter run as its plan (pipeline/plan.h) has it: the module and its instances, the input
// (a video file or a raw stream), the outputs under temporary names, the run, and the renames that
// put the outputs in place once everything has succeeded. The run reads the plan and nothing else.
#pragma once

#include <cstdint>

#include "cli/commands.h"
#include "pipeline/plan.h"

namespace cli {

struct JobResult {
    std::int64_t frames = 0;         // output frames written
    std::int64_t changedPixels = 0;  // over all frames
    double seconds = 0;
};

// Filters the plan's input into its output, with the comparison image and the statistics when
// asked. Prints the clamp warnings and, unless quiet, the progress line and a summary on standard
// error. Throws media::RunError (its typed errors among them, pipeline::InputNotSeekable and
// pipeline::RangePastInput too) or host::Error; nothing is left in place of an output then.
JobResult runFilterPlan(const pipeline::FilterPlan& plan);

// Plans the command (filter_plan.h), throwing what planFilter throws before anything is opened,
// then runs the plan; frames too large for memory are a RunError naming the input.
JobResult runJob(const FilterCommand& command);

// Prints the script line (--print-config) and the description (--describe) for the settings.
void printSettings(const PrintSettingsCommand& command);

}  // namespace cli
