// A command line that cannot be run as written: exit status 2, with a hint to see the help of the
// command it was for. The message is complete; it names the option or argument at fault.
#pragma once

#include <stdexcept>
#include <string>

namespace cli {

class UsageError : public std::runtime_error {
public:
    // `command`: the subcommand whose help the hint names; empty for the program's.
    explicit UsageError(const std::string& message, std::string command = {})
        : std::runtime_error(message), command_(std::move(command)) {}

    const std::string& command() const { return command_; }

private:
    std::string command_;
};

}  // namespace cli
