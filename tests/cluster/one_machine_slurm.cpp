#include "tests/cluster/one_machine_slurm.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "tests/cli/flimmers_process.h"
#include "tests/cli/temp_dir.h"

extern char** environ;

namespace cluster_test {
namespace {

// A TCP port no one listens on now (the kernel's choice for port 0).
int freePort() {
    // Binding to port 0 makes the kernel assign a port, and getsockname reads it back. The socket
    // is closed again so that a daemon can bind the port itself. The result is 0 if either call
    // fails.
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    socklen_t size = sizeof address;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        port = ntohs(address.sin_port);
    }
    close(s);
    return port;
}

std::string shortHostName() {
    // One byte is held back so that the name ends in a zero even when gethostname truncates it. A
    // name like node1.lan gives node1; without a dot, find returns npos and the whole name is
    // kept.
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    const std::string full = name;
    return full.substr(0, full.find('.'));
}

// The last line of the logs that says an error or a fatal one, else their last line, for a message.
std::string telling(const std::vector<std::string>& logs) {
    std::string last;
    std::string error;
    for (const std::string& log : logs) {
        std::istringstream lines(cli_test::readFile(log));
        for (std::string line; std::getline(lines, line);) {
            if (line.empty()) continue;
            last = line;
            if (line.find("error") != std::string::npos || line.find("fatal") != std::string::npos)
                error = line;
        }
    }
    const std::string& line = error.empty() ? last : error;
    return line.empty() ? "its log is empty" : "\"" + line + "\"";
}

// Whether the cluster's one node takes jobs. sinfo retries for seconds while the controller does
// not answer: it gets two.
bool nodeIdle() {
    const cli_test::ProcessResult sinfo =
        cli_test::runShell("exec timeout -s KILL 2 sinfo --noheader --format=%T", {});
    return sinfo.status == 0 && sinfo.out.rfind("idle", 0) == 0;
}

// Ends the daemon's process group (the daemon and what it started): SIGTERM, then SIGKILL for what
// is still there after the grace period.
void stop(int pid) {
    kill(-pid, SIGTERM);
    kill(-pid, SIGCONT);  // a stopped daemon takes its SIGTERM too
    int status = 0;
    bool reaped = false;
    const auto grace = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!reaped && std::chrono::steady_clock::now() < grace) {
        reaped = waitpid(pid, &status, WNOHANG) == pid;
        if (!reaped) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(-pid, SIGKILL);
    if (!reaped) waitpid(pid, &status, 0);
}

}  // namespace

OneMachineSlurm::OneMachineSlurm(const std::string& dir, Controller controller)
    : dir_(dir), controller_(controller), whyNot_(bringUp()) {}

OneMachineSlurm::~OneMachineSlurm() {
    for (auto daemon = daemons_.rbegin(); daemon != daemons_.rend(); ++daemon) stop(daemon->pid);
    unsetenv("SLURM_CONF");
}

std::vector<int> OneMachineSlurm::pids() const {
    std::vector<int> running;
    for (const Daemon& daemon : daemons_) running.push_back(daemon.pid);
    return running;
}

bool OneMachineSlurm::start(const std::vector<std::string>& words, const std::vector<std::string>& logs) {
    const std::string& log = logs.front();
    std::vector<char*> argv;
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // A process group of its own, so that what it starts is stopped with it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0) return false;
    daemons_.push_back({pid, words[0], logs});
    return true;
}

// The first started daemon that has exited, with the end of its log; empty while all run. It is
// reaped and forgotten, so that the destructor never signals a pid that may have been reused.
std::string OneMachineSlurm::exitedDaemon() {
    for (auto daemon = daemons_.begin(); daemon != daemons_.end(); ++daemon) {
        int status = 0;
        if (waitpid(daemon->pid, &status, WNOHANG) != daemon->pid) continue;
        const std::string why = daemon->name + " exited: " + telling(daemon->logs);
        daemons_.erase(daemon);
        return why;
    }
    return "";
}

std::string OneMachineSlurm::bringUp() {
    if (geteuid() != 0) return "a one-machine Slurm needs root (slurmd runs the jobs as their user)";
    const std::string munge = dir_ + "/munge";
    mkdir(munge.c_str(), 0755);
    {
        std::random_device random;
        std::ofstream key(munge + "/munge.key", std::ios::binary);
        for (int i = 0; i < 1024; ++i) key.put(static_cast<char>(random()));
    }
    chmod((munge + "/munge.key").c_str(), 0400);
    const std::string socket = munge + "/socket";
    if (!start({"munged", "--foreground", "--force", "--socket=" + socket,
                "--key-file=" + munge + "/munge.key", "--pid-file=" + munge + "/munged.pid",
                "--seed-file=" + munge + "/seed", "--log-file=" + munge + "/log"},
               {munge + "/out", munge + "/log"})) {
        return "munged cannot be started (is the munge package installed?)";
    }

    for (const char* sub : {"/state", "/spool", "/log"}) mkdir((dir_ + sub).c_str(), 0755);
    const std::string host = shortHostName();
    const unsigned cpus = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    const std::string conf = dir_ + "/slurm.conf";
    std::ofstream(conf)
        << "ClusterName=flimmerstest\n"
        << "SlurmctldHost=" << host << "(127.0.0.1)\n"
        << "SlurmctldPort=" << freePort() << "\n"
        << "SlurmdPort=" << freePort() << "\n"
        << "AuthType=auth/munge\nCredType=cred/munge\n"
        << "AuthInfo=socket=" << socket << "\n"
        << "SlurmUser=root\nSlurmdUser=root\n"
        << "StateSaveLocation=" << dir_ << "/state\n"
        << "SlurmdSpoolDir=" << dir_ << "/spool\n"
        << "SlurmctldPidFile=" << dir_ << "/slurmctld.pid\n"
        << "SlurmdPidFile=" << dir_ << "/slurmd.pid\n"
        << "SlurmctldLogFile=" << dir_ << "/log/slurmctld.log\n"
        << "SlurmdLogFile=" << dir_ << "/log/slurmd.log\n"
        << "ProctrackType=proctrack/linuxproc\nTaskPlugin=task/none\n"
        << "JobAcctGatherType=jobacct_gather/none\nAccountingStorageType=accounting_storage/none\n"
        << "SchedulerType=sched/builtin\nSelectType=select/cons_tres\nSelectTypeParameters=CR_CPU\n"
        << "MpiDefault=none\nReturnToService=2\n"
        << "NodeName=" << host << " NodeAddr=127.0.0.1 CPUs=" << cpus << " State=UNKNOWN\n"
        << "PartitionName=flimmers Nodes=" << host << " Default=YES MaxTime=INFINITE State=UP\n";
    setenv("SLURM_CONF", conf.c_str(), 1);

    // munged makes its socket once it is ready.
    struct stat made {};
    for (int i = 0; i < 100 && stat(socket.c_str(), &made) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (stat(socket.c_str(), &made) != 0)
        return "munged did not come up: " + telling({munge + "/out", munge + "/log"});
    const std::vector<std::string> controllerLogs{dir_ + "/log/slurmctld.out", dir_ + "/log/slurmctld.log"};
    if (!start({"slurmctld", "-D", "-c", "-f", conf}, controllerLogs)) {
        return "slurmctld cannot be started (is the slurm-wlm package installed?)";
    }
    if (controller_ == Controller::stopped) kill(daemons_.back().pid, SIGSTOP);
    if (!start({"slurmd", "-D", "-f", conf}, {dir_ + "/log/slurmd.out", dir_ + "/log/slurmd.log"})) {
        return "slurmd cannot be started (is the slurm-wlm package installed?)";
    }
    // The wait is bounded by time, each sinfo by its own timeout, and ends at once when a daemon
    // has exited.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        if (const std::string exited = exitedDaemon(); !exited.empty()) return exited;
        if (nodeIdle()) return "";
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "the Slurm node did not become idle within 15 s; slurmctld: " + telling(controllerLogs) +
           "; slurmd: " + telling({dir_ + "/log/slurmd.out", dir_ + "/log/slurmd.log"});
}

}  // namespace cluster_test
