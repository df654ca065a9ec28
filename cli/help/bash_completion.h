// The bash completion script for flimmers, from the same description as --help
// (command_help.h): the subcommands, each command's options, the choices of an option that lists
// them, and file names for the arguments and for options whose value is a file.
#pragma once

#include <string>

#include "cli/help/command_help.h"

namespace cli {

std::string bashCompletion(const CommandHelp& program);

}  // namespace cli
