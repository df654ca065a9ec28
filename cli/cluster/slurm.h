// Slurm's commands as submit calls them: sbatch to submit a job, squeue to follow jobs, sacct for
// how a job ended (scontrol where the cluster keeps no accounting), scontrol for the cluster's
// limits and nodes. Each is run with an
// argument vector; SLURM_CONF and the rest of the environment pass on to them.
#pragma once

#include <string>
#include <vector>

namespace cli {

// Runs sbatch --parsable with `arguments` (options, then the script) and returns the job id.
// Throws RunError with sbatch's own message when it refuses.
std::string submitJob(const std::vector<std::string>& arguments);

struct JobState {
    std::string id;      // "123" or an array task's "123_4"
    std::string state;   // PENDING, RUNNING, COMPLETED, FAILED ...
    std::string reason;  // why a pending job waits ("Resources", "PartitionTimeLimit"); empty for none
};

// The jobs among `ids` that Slurm still lists, array tasks one by one, ended ones included while
// the controller keeps them.
std::vector<JobState> jobStates(const std::vector<std::string>& ids);

// Whether a pending job waiting for `reason` (as squeue gives it) will never start however long it
// waits: it asks for more than its partition, account or QOS allows, or for a node that does not
// exist (scontrol knows no such node).
bool reasonNeverClears(const std::string& reason);

// The cluster's MaxArraySize (scontrol show config): array task numbers go up to one less. Throws
// RunError when scontrol fails or does not say.
std::int64_t maxArraySize();

// Whether a job in `state` may still run or is running.
bool stillActive(const std::string& state);

struct JobEnd {
    std::string state;  // COMPLETED, FAILED, CANCELLED, TIMEOUT ...
    int status = 1;     // the job script's exit status, 128 + signal, or 1 when it never ran to an end
};

// How the job ended. Throws RunError when neither sacct nor scontrol can tell.
JobEnd jobEnd(const std::string& id);

}  // namespace cli
