// The words for every failure that reaches the command, and its exit status: the layers below
// raise typed errors that name what failed and why; this is where they are worded for a person,
// in the command's terms (the option that asked for it), and where usage errors are told apart.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace cli {

struct Failure {
    Failure() = default;
    explicit Failure(std::string text, bool isUsage = false, std::string helpOf = {})
        : message(std::move(text)), usage(isUsage), command(std::move(helpOf)) {}

    std::string message;  // without the program's name
    bool usage = false;   // the command line asks for what cannot be done: exit status 2, not 1
    std::string command;  // for a usage error, the subcommand whose help to see (empty: the program's)
};

Failure failureOf(const std::exception& error);

}  // namespace cli
