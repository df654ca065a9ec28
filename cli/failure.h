// The words for every failure that reaches the command, and its exit status: the layers below
// raise typed errors that name what failed and why; this is where they are worded for a person,
// in the command's terms (the option that asked for it), and where usage errors are told apart.
#pragma once

#include <exception>
#include <string>

namespace cli {

struct Failure {
    std::string message;  // without the program's name
    bool usage = false;   // the command line asks for what cannot be done: exit status 2, not 1
};

Failure failureOf(const std::exception& error);

}  // namespace cli
