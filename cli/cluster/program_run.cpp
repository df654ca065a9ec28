/*
 * Starts a program with its output and error streams on two pipes, drains both until they end,
 * then reaps the child and turns its wait status into one number. The order matters: the parent
 * drops its write ends before reading, and reads before waiting, or either step could block
 * forever. Failures of the system calls are thrown, while a program that ran and failed is
 * reported through its status.
 */
#include "cli/cluster/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <array>
#include <cerrno>
#include <cstring>

#include "media/av/errors.h"
#include "media/files/file_descriptor.h"

extern char** environ;

namespace cli {
namespace {

// Both ends of a pipe, each closed when it goes unless closed before.
class Pipe {
public:
    Pipe() {
        std::array<int, 2> ends{};
        // Close-on-exec keeps the original descriptors out of the child; the copies dup2 makes on
        // 1 and 2 lack the flag and survive the exec.
        if (pipe2(ends.data(), O_CLOEXEC) != 0)
            throw media::RunError(std::string("pipe: ") + std::strerror(errno));
        read_ = media::FileDescriptor(ends[0]);
        write_ = media::FileDescriptor(ends[1]);
    }
    int readEnd() const { return read_.fd(); }
    int writeEnd() const { return write_.fd(); }
    void closeWriteEnd() { write_.close(); }

private:
    media::FileDescriptor read_;
    media::FileDescriptor write_;
};

// Reads both pipes to their ends, whichever has data, so that neither fills up and blocks the child.
void collect(Pipe& out, Pipe& err, ProgramResult& result) {
    std::array<pollfd, 2> fds{pollfd{out.readEnd(), POLLIN, 0}, pollfd{err.readEnd(), POLLIN, 0}};
    std::array<std::string*, 2> texts{&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            throw media::RunError(std::string("poll: ") + std::strerror(errno));
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            // A pipe that has ended has fd -1, which poll ignores. Any other event, a hangup
            // included, leads to a read, which then returns the remaining data or 0.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                texts[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

}  // namespace

ProgramResult runProgram(const std::vector<std::string>& argv) {
    Pipe out;
    Pipe err;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.writeEnd(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.writeEnd(), STDERR_FILENO);
    // The pointers borrow argv's strings, which outlive the spawn. argv must not be empty, as
    // args[0] names the program.
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned == ENOENT)
        throw media::RunError(argv[0] + ": not found; is Slurm installed on this machine?");
    if (spawned != 0) throw media::RunError(argv[0] + ": " + std::strerror(spawned));
    // While the parent held a write end, read would never report the end of the pipe and collect
    // would not return.
    out.closeWriteEnd();
    err.closeWriteEnd();

    ProgramResult result;
    collect(out, err, result);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw media::RunError(argv[0] + ": " + std::strerror(errno));
    }
    // A child ended by signal 15 gives 143, one that exits with 2 gives 2.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

}  // namespace cli
