// The command line's cluster commands, subcommands of flimmers: `plan` prints the ranges of a split
// run, `join` joins the parts into the file a whole run writes, `submit` runs the ranges and the
// join on Slurm.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace CLI {
class App;
}

namespace cli {

// How many parts: `parts` when not 0, else parts of about `framesPerPart` frames.
struct PartCount {
    std::int64_t parts = 0;
    std::int64_t framesPerPart = 10000;
};

struct PlanCommand {
    std::string input;
    PartCount count;
};

struct JoinCommand {
    std::string input;
    std::string output;
    std::vector<std::string> parts;
};

struct SubmitCommand {
    std::string input;
    std::string output;
    PartCount count;
    std::vector<std::string> sbatchOptions;  // given to sbatch for every job
    bool wait = false;
    std::vector<std::string> filterOptions;  // given to every range run, as written
};

using ClusterCommand = std::variant<PlanCommand, JoinCommand, SubmitCommand>;

// What the subcommands' options fill when the app parses.
struct ClusterValues {
    std::string input;
    std::string output;              // join, submit
    std::vector<std::string> parts;  // join
    PartCount planCount;
    SubmitCommand submit;  // but for input and output, and the filter options that follow unparsed
};

// Adds the subcommands to `app`; their options land in `values` when app parses.
void addClusterCommands(CLI::App& app, ClusterValues& values);

// After app has parsed: the cluster command named, if any, with the arguments submit takes
// unparsed (INPUT, OUTPUT and the filter options after them). Throws UsageError when a cluster
// command is mixed with the options of a filter run before it.
std::optional<ClusterCommand> clusterCommand(const CLI::App& app, const ClusterValues& values);

}  // namespace cli
