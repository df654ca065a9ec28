// The command's exit statuses, each with what it means: main returns them, and the help and the man
// page list them from this table.
#pragma once

#include <array>

namespace cli {

inline constexpr int exitSuccess = 0;
inline constexpr int exitRunFailed = 1;
inline constexpr int exitUsage = 2;

struct ExitStatus {
    const char* code;
    const char* meaning;
};

inline constexpr std::array<ExitStatus, 5> exitStatuses{{
    {"0", "success"},
    {"1", "the run failed (input, output or filter); nothing is left in place of an output"},
    {"2", "a usage error: the command line cannot be run as written"},
    {"128+N", "interrupted by signal N (130 for Ctrl-C, 143 for SIGTERM); outputs are removed"},
    {"141", "the reader of standard output has gone (SIGPIPE, as in 'flimmers IN - | head'): silent"},
}};

}  // namespace cli
