// Runs another program (sbatch, squeue ...) with an argument vector, never through a shell, and
// collects what it writes.
#pragma once

#include <string>
#include <vector>

namespace cli {

struct ProgramResult {
    int status = -1;  // exit status, or 128 + the signal that ended it
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs argv[0] (looked up in PATH) with standard input /dev/null and waits for it. Throws RunError
// when it cannot be started, e.g. "sbatch: not found; is Slurm installed here?".
ProgramResult runProgram(const std::vector<std::string>& argv);

}  // namespace cli
