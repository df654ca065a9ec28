// A Slurm cluster of this one machine for a test, brought up without systemd: munged on a private
// socket with a fresh key, slurmctld (state cleared) and slurmd on free ports, the node named as
// `hostname -s`, every file in a fresh folder. SLURM_CONF points at its configuration while it
// runs, so that sbatch, squeue and the jobs' own commands find it. Every daemon is stopped by its
// pid when it goes.
#pragma once

#include <string>
#include <vector>

namespace cluster_test {

class OneMachineSlurm {
public:
    // Starts the daemons in `dir` and waits until the node takes jobs, a minute at most. When that
    // cannot be done (not root, a daemon missing, exiting or not coming up), whyNot() says why and
    // nothing runs.
    explicit OneMachineSlurm(const std::string& dir);
    ~OneMachineSlurm();
    OneMachineSlurm(const OneMachineSlurm&) = delete;
    OneMachineSlurm& operator=(const OneMachineSlurm&) = delete;

    const std::string& whyNot() const { return whyNot_; }

private:
    struct Daemon {
        int pid;
        std::string name;
        std::string log;  // its standard output and error
    };

    bool start(const std::vector<std::string>& argv, const std::string& log);
    std::string exitedDaemon();
    std::string bringUp();

    std::string dir_;
    std::vector<Daemon> daemons_;  // started and still running, stopped in reverse order
    std::string whyNot_;
};

}  // namespace cluster_test
