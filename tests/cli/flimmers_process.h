// Runs the built flimmers command line, or a shell script around it, as a child process: arguments,
// bytes for its standard input, and what it wrote to standard output and standard error, with its
// exit status.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cli_test {

struct ProcessResult {
    int status = -1;  // exit status, or 128 + signal when a signal ended it
    std::string out;  // standard output, bytes as written
    std::string err;  // standard error
};

// Runs flimmers with `args` in the working directory `dir` (empty: the current one), feeding
// `input` to its standard input and closing it.
ProcessResult runFlimmers(const std::vector<std::string>& args, const std::string& input = {},
                          const std::string& dir = {});

// Runs flimmers with a standard output that nobody reads any more (a pipe whose reading end was
// closed before it started, as when the next command of a shell pipeline has ended).
ProcessResult runFlimmersIntoClosedPipe(const std::vector<std::string>& args, const std::string& input = {},
                                        const std::string& dir = {});

// Runs a /bin/sh script for the cases that need a shell around the command line (a resource limit,
// a private mount): the script gets `args` as $0, $1, ...; its standard input is empty.
ProcessResult runShell(const std::string& script, const std::vector<std::string>& args);

// Starts flimmers with a standard input that stays open until stop(): for a run that must still be
// under way when the test signals it.
class RunningFlimmers {
public:
    RunningFlimmers(const std::vector<std::string>& args, const std::string& dir);
    ~RunningFlimmers();
    RunningFlimmers(const RunningFlimmers&) = delete;
    RunningFlimmers& operator=(const RunningFlimmers&) = delete;

    void feed(const std::string& bytes);  // writes to the child's standard input
    void signal(int number);
    int wait();  // closes standard input, waits, returns the status

private:
    int pid_ = -1;
    int stdinFd_ = -1;
};

std::string flimmersPath();
std::string modulePath();

}  // namespace cli_test
