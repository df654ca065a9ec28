// The plan of a filter run (pipeline/plan.h), made once from its command before anything is
// opened: the output's file format is looked up here and only here, and the checks that need
// FFmpeg but no file (the format, a named encoder, a single image's one frame) are made here.
#pragma once

#include "cli/commands.h"
#include "pipeline/plan.h"

namespace cli {

// Takes a command as parseCommand makes it (--jobs only with --raw). Throws what
// media::outputFormatFor and media::encoderFor throw, and UsageError for a single image asked to
// hold more than one frame.
pipeline::FilterPlan planFilter(const FilterCommand& command);

}  // namespace cli
