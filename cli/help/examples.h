// Example command lines for the help and the man page, by subcommand ("" for a filter run).
#pragma once

#include <string_view>
#include <vector>

namespace cli {

struct Example {
    std::string_view command;  // after "flimmers "
    std::string_view what;
};

// The examples of the subcommand named `command`; none for a command without any.
std::vector<Example> examplesOf(std::string_view command);

}  // namespace cli
