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
    // A controller that runs, or one stopped (SIGSTOP) as soon as it starts, which never answers.
    enum class Controller { running, stopped };

    // Starts the daemons in `dir` and waits until the node takes jobs, 15 s at most. When that
    // cannot be done (not root, a daemon missing, exiting or not coming up), whyNot() says why,
    // quoting the daemon's log line that tells, and nothing runs.
    explicit OneMachineSlurm(const std::string& dir, Controller controller = Controller::running);
    // Stops each daemon started and still there, with whatever it started: SIGTERM, and SIGKILL
    // after a grace period of 3 s.
    ~OneMachineSlurm();
    OneMachineSlurm(const OneMachineSlurm&) = delete;
    OneMachineSlurm& operator=(const OneMachineSlurm&) = delete;

    const std::string& whyNot() const { return whyNot_; }
    std::vector<int> pids() const;  // of the daemons started and still there

private:
    struct Daemon {
        int pid;
        std::string name;
        std::vector<std::string> logs;  // its standard output and error first, then its log file
    };

    bool start(const std::vector<std::string>& argv, const std::vector<std::string>& logs);
    std::string exitedDaemon();
    std::string bringUp();

    std::string dir_;
    Controller controller_;
    std::vector<Daemon> daemons_;  // started and still running, stopped in reverse order
    std::string whyNot_;
};

}  // namespace cluster_test
