// Slurm's commands as small shell scripts, first on PATH while a FakeSlurm lives, for the tests of
// `flimmers submit` that need no cluster: sbatch runs an array's tasks and then a job at once, one
// after the other, on this machine (as a one-node cluster with no other work would), and records
// each call; squeue lists the jobs that it was told to hold pending, with their reason; sacct
// says how a job ended; scontrol gives MaxArraySize and knows one node.
#pragma once

#include <string>

#include "tests/cli/temp_dir.h"

namespace cli_test {

class FakeSlurm {
public:
    FakeSlurm();
    ~FakeSlurm();  // PATH as it was
    FakeSlurm(const FakeSlurm&) = delete;
    FakeSlurm& operator=(const FakeSlurm&) = delete;

    // Jobs submitted from now on run nothing and stay PENDING for `reason` ("" runs them again).
    void holdPending(const std::string& reason);
    // Task `n` of arrays submitted from now on is killed once its output exceeds 512 bytes
    // (SIGXFSZ, which nothing handles); 0 for none.
    void killTaskMidway(int n);
    void setMaxArraySize(int size);
    // Every sbatch call so far, one a line ("--array=1-3 ..."); empty when none was made.
    std::string calls() const;

private:
    TempDir dir_;
    std::string oldPath_;
};

}  // namespace cli_test
