// The man page flimmers(1), in roff, from the same description as --help (command_help.h): the
// synopsis of every command, the options by group, each subcommand with its own, the examples
// and the exit statuses.
#pragma once

#include <string>

#include "cli/help/command_help.h"

namespace cli {

std::string manPage(const CommandHelp& program);

}  // namespace cli
