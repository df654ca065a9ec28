/*
 * Runs child processes over pipes and collects their output and exit status. The one-shot
 * functions build a word list for run, which spawns the child, closes its own copies of the
 * child's pipe ends, feeds the input and reads both outputs in one poll loop, and waits for the
 * child only after both outputs have ended. RunningFlimmers shares spawn but keeps the input pipe
 * open between calls; feed and signal need a child that has not been waited for, as wait closes
 * the pipe and forgets the process.
 */
#include "flimmers_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <stdexcept>

// POSIX leaves this declaration to the program. Passing it to posix_spawn gives the child the
// environment as it is at that moment, a changed PATH included.
extern char** environ;

namespace cli_test {
namespace {

// An end of -1 is closed. The loop in run relies on this, as poll skips negative descriptors.
struct Pipe {
    int read = -1;
    int write = -1;
};

Pipe makePipe() {
    int fds[2];
    // Without close-on-exec the child would also inherit the writing end of its own standard
    // input, and would never see that input end.
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    return {fds[0], fds[1]};
}

// The pointers lead into the strings of `words`, which must outlive the result and stay unchanged;
// the null at the end is required by posix_spawn.
std::vector<char*> argvOf(std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return argv;
}

// An exit with 2 gives 2, and an end by SIGKILL, signal 9, gives 137.
int statusOf(int raw) {
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    return -1;
}

// Spawns the program words[0] with the three pipe ends as its standard streams (negative: inherit),
// in `dir` unless that is empty.
int spawn(std::vector<std::string> words, const std::string& dir, int in, int out, int err) {
    // The shell receives dir as $0 and the program with its arguments as "$@". Because of exec the
    // program takes over the shell's process, so the returned number is the program's own and
    // signals reach it directly. If cd fails, the program is not started.
    if (!dir.empty()) words.insert(words.begin(), {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", dir});
    std::vector<char*> argv = argvOf(words);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Copies made by dup2 do not carry the close-on-exec flag, so these survive into the program.
    posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
    if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    if (err >= 0) posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
    pid_t pid = -1;
    // posix_spawn returns the error number itself, and does not search PATH: words[0] must be a
    // path.
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) throw std::runtime_error("cannot start " + words[0]);
    return pid;
}

}  // namespace

std::string flimmersPath() { return FLIMMERS_CLI_PATH; }
std::string modulePath() { return FLIMMERS_MODULE_PATH; }

namespace {

// The command line with its arguments.
std::vector<std::string> flimmersWith(const std::vector<std::string>& args) {
    std::vector<std::string> words{flimmersPath()};
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

// Runs the program words[0] to the end; with `readerGone` its standard output is a pipe that nobody
// reads, closed before it starts.
ProcessResult run(const std::vector<std::string>& words, const std::string& input, const std::string& dir,
                  bool readerGone) {
    // A child may end before it has read all its input; the write then fails with an error instead
    // of killing the test process. The child inherits the ignored signal as well.
    std::signal(SIGPIPE, SIG_IGN);
    Pipe in = makePipe();
    Pipe out = makePipe();
    Pipe err = makePipe();
    // With -1 as the reading end, the loop below waits for standard error alone and result.out
    // stays empty.
    if (readerGone) {
        close(out.read);
        out.read = -1;
    }
    const int pid = spawn(words, dir, in.read, out.write, err.write);
    // While this process held a writing end of the outputs, read would never report their end and
    // the loop would not finish.
    close(in.read);
    close(out.write);
    close(err.write);

    // A write that does not block, so that the child's output is read while its input is fed.
    if (fcntl(in.write, F_SETFL, O_NONBLOCK) != 0) throw std::runtime_error("fcntl failed");
    ProcessResult result;
    std::size_t fed = 0;
    if (input.empty()) {
        close(in.write);
        in.write = -1;
    }
    char buffer[65536];
    while (out.read >= 0 || err.read >= 0) {
        pollfd fds[3] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}, {in.write, POLLOUT, 0}};
        if (poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("poll failed");
        }
        for (int i = 0; i < 2; ++i) {
            // A closed pipe may be reported as a hang-up without POLLIN; the read that follows
            // then returns 0, which closes this end.
            if (fds[i].revents == 0) continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                close(fds[i].fd);
                (i == 0 ? out.read : err.read) = -1;
            } else {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
            }
        }
        if (in.write >= 0 && fds[2].revents != 0) {
            const ssize_t n = (fds[2].revents & POLLOUT) != 0
                                  ? write(in.write, input.data() + fed, input.size() - fed)
                                  : -1;
            // A write may take only part of the input; `fed` marks where the next round goes on.
            if (n > 0) fed += static_cast<std::size_t>(n);
            if (n < 0 && errno == EAGAIN) continue;
            // A failed write ends the feeding but not the run, since the child's output and status
            // still count.
            if (n <= 0 || fed == input.size()) {
                close(in.write);
                in.write = -1;
            }
        }
    }
    // The child can close both outputs while it still reads, so its input must end before the
    // wait.
    if (in.write >= 0) close(in.write);
    int raw = 0;
    waitpid(pid, &raw, 0);
    result.status = statusOf(raw);
    return result;
}

}  // namespace

ProcessResult runFlimmers(const std::vector<std::string>& args, const std::string& input,
                          const std::string& dir) {
    return run(flimmersWith(args), input, dir, false);
}

ProcessResult runFlimmersIntoClosedPipe(const std::vector<std::string>& args, const std::string& input,
                                        const std::string& dir) {
    return run(flimmersWith(args), input, dir, true);
}

ProcessResult runShell(const std::string& script, const std::vector<std::string>& args) {
    std::vector<std::string> words{"/bin/sh", "-c", script};
    words.insert(words.end(), args.begin(), args.end());
    return run(words, {}, {}, false);
}

RunningFlimmers::RunningFlimmers(const std::vector<std::string>& args, const std::string& dir) {
    Pipe in = makePipe();
    // Nobody reads this child's output, and a pipe could fill up and block it.
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    pid_ = spawn(flimmersWith(args), dir, in.read, quiet, quiet);
    close(quiet);
    close(in.read);
    stdinFd_ = in.write;
}

RunningFlimmers::~RunningFlimmers() {
    // After wait() pid_ is -1, and kill with -1 would signal every process that this one is
    // allowed to signal.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        wait();
    }
}

// Blocks while the pipe is full. On return the bytes are in the pipe, but the child need not have
// read them yet.
void RunningFlimmers::feed(const std::string& bytes) {
    std::size_t put = 0;
    while (put < bytes.size()) {
        const ssize_t n = write(stdinFd_, bytes.data() + put, bytes.size() - put);
        if (n <= 0) throw std::runtime_error("cannot feed the running flimmers");
        put += static_cast<std::size_t>(n);
    }
}

void RunningFlimmers::signal(int number) { kill(pid_, number); }

int RunningFlimmers::wait() {
    // Closed before the wait, or a child that reads to the end of its input would never finish.
    if (stdinFd_ >= 0) close(stdinFd_);
    stdinFd_ = -1;
    int raw = 0;
    waitpid(pid_, &raw, 0);
    pid_ = -1;
    return statusOf(raw);
}

}  // namespace cli_test
