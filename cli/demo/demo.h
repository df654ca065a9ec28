// flimmers demo: makes the synthetic clip, writes it as a real video file, filters that file
// through the same path as any other video, and measures the output against the known specks.
#pragma once

#include "cli/options.h"

namespace cli {

// Writes input.mkv, output.mkv and a comparison PNG of a speck frame into the options' demo
// directory (a fresh ./flimmers-demo when none is given) and prints what it measured. Returns 0.
int runDemo(const Options& options);

}  // namespace cli
