/*
 * Routes a parsed command line to the one function that runs the chosen cluster command and
 * returns that function's status, or 0 when none was chosen.
 */
#include "cli/cluster/cluster_commands.h"

#include "cli/cluster/join_command.h"
#include "cli/cluster/plan_command.h"
#include "cli/cluster/submit_command.h"

namespace cli {

int runClusterCommand(const ClusterOptions& options) {
    switch (options.command) {
        case ClusterCommand::plan: return runPlan(options);
        case ClusterCommand::join: return runJoin(options);
        case ClusterCommand::submit: return runSubmit(options);
        case ClusterCommand::none: break;
    }
    return 0;
}

}  // namespace cli
