// The command line parsed with CLI11 from one description of each option into the command it
// names (commands.h); the six numeric filter settings come from the table in module/settings.h,
// with their ranges and defaults in --help.
#pragma once

#include <optional>
#include <string>

#include "cli/commands.h"

namespace cli {

// Parses the arguments. Returns nothing after printing a help (--help, `help [COMMAND]`) or
// --version to standard output;
// throws UsageError (or media::MalformedOption) for a command line that cannot be run.
// What only FFmpeg can judge (the output's file format, --format, --codec) is the plan's to check.
std::optional<Command> parseCommand(int argc, const char* const* argv);

// The man page flimmers(1) and the bash completion script, from the same declarations.
std::string manPageText();
std::string bashCompletionText();

// Reads "WxH" (both at least 1, a frame the filter can take). Throws UsageError.
RawSize parseRawSize(const std::string& text);

// Reads "START:END" (0 <= START <= END). Throws UsageError.
pipeline::FrameRange parseFrameRange(const std::string& text);

}  // namespace cli
