// Runs the cluster command the options name: plan, join or submit.
#pragma once

#include "cli/cluster/cluster_options.h"

namespace cli {

// The command's exit status.
int runClusterCommand(const ClusterOptions& options);

}  // namespace cli
