// flimmers submit: a split run on Slurm. The ranges of the input go to one job array, each task
// writing its part into the job folder (job_folder.h); the join follows as a job that depends on
// the whole array with afterany, so that it runs however the tasks end and names any part that is
// missing. Run again, the same command submits only the ranges whose part is missing, then the join.
#pragma once

#include "cli/cluster/cluster_options.h"

namespace cli {

// Submits the jobs and prints their ids and how to follow them on standard output. With --wait,
// follows them (squeue, at growing intervals up to half a minute) and returns the join's exit
// status; else returns 0. Throws UsageError for filter options a range run cannot take, or for a
// job folder made by another command; RunError when Slurm refuses.
int runSubmit(const SubmitCommand& command);

}  // namespace cli
