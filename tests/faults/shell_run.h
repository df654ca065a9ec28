// Runs a /bin/sh script for the cases that need a shell around the command line (a resource limit,
// a private mount): the script gets `args` as $0, $1, ...; its standard input is empty.
#pragma once

#include <string>
#include <vector>

struct ShellResult {
    int status = -1;     // exit status, or 128 + signal when a signal ended it
    std::string output;  // standard output and standard error together
};

ShellResult runShell(const std::string& script, const std::vector<std::string>& args);
