// One run of the command line as its options ask: the module and its instances, the input (a
// video file or a raw stream), the outputs under temporary names, the run, and the renames that
// put the outputs in place once everything has succeeded.
#pragma once

#include <cstdint>

#include "cli/options.h"

namespace cli {

struct JobResult {
    std::int64_t frames = 0;         // output frames written
    std::int64_t changedPixels = 0;  // over all frames
    std::int64_t changedFrames = 0;  // frames with at least one changed pixel
    double seconds = 0;
};

// Filters options.input into options.output, with the comparison image and the statistics when
// asked. Prints the clamp warnings and, unless quiet, the progress line and a summary on standard
// error. Throws RunError, UsageError (also for an output file format or --codec that FFmpeg does
// not know, before anything is opened) or host::Error; nothing is left in place of an output then.
JobResult runJob(const Options& options);

// Prints the script line (--print-config) and the description (--describe) for the settings.
void printSettings(const Options& options);

}  // namespace cli
