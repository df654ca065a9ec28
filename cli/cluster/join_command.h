// flimmers join: the parts of a split run into the file a whole run writes, after checking that
// they hold every frame of the input once.
#pragma once

#include "cli/cluster/cluster_options.h"

namespace cli {

// Joins command.parts into command.output. Before writing anything, reads every part and throws
// RunError naming each part that cannot be read, each range of frames no part holds and each one
// two parts hold. Prints a summary on standard error. Returns 0.
int runJoin(const JoinCommand& command);

}  // namespace cli
