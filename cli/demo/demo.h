// flimmers demo: makes the synthetic clip, writes it as a real video file, filters that file
// through the same path as any other video, and measures the output against the known specks.
#pragma once

#include "cli/commands.h"

namespace cli {

// Writes input.mkv, output.mkv and a comparison PNG of a speck frame into the command's directory
// (a fresh ./flimmers-demo when none is given), filtered as its run asks, and prints what it
// measured. Returns 0.
int runDemo(const DemoCommand& command);

}  // namespace cli
