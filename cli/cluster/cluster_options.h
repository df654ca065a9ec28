// The command line's cluster commands, subcommands of flimmers: `plan` prints the ranges of a split
// run, `join` joins the parts into the file a whole run writes, `submit` runs the ranges and the
// join on Slurm.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace cli {

enum class ClusterCommand { none, plan, join, submit };

// How many parts: `parts` when not 0, else parts of about `framesPerPart` frames.
struct PartCount {
    std::int64_t parts = 0;
    std::int64_t framesPerPart = 10000;
};

struct ClusterOptions {
    ClusterCommand command = ClusterCommand::none;
    std::string input;
    std::string output;                      // join, submit
    std::vector<std::string> parts;          // join
    PartCount count;                         // plan, submit
    std::vector<std::string> sbatchOptions;  // submit: given to sbatch for every job
    bool wait = false;                       // submit
    std::vector<std::string> filterOptions;  // submit: given to every range run, as written
};

// Adds the subcommands to `app`; their options land in `options` when app parses.
void addClusterCommands(CLI::App& app, ClusterOptions& options);

// After app has parsed: which command was named and the arguments submit takes unparsed (INPUT,
// OUTPUT and the filter options after them). Throws UsageError when a cluster command is mixed
// with the options of a filter run before it.
void finishClusterCommands(const CLI::App& app, ClusterOptions& options);

}  // namespace cli
