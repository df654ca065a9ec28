// The two kinds of failure the command line reports. Each message already names the file or the
// option at fault; main prefixes "flimmers: " and maps the kind to the exit status.
#pragma once

#include <stdexcept>
#include <string>

namespace media {

// The run failed: input, output or filter. Exit status 1.
class RunError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The command line asks for something that cannot be done. Exit status 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How a message names a path given as an input or as an output: "-" is standard input, or
// standard output.
inline std::string inputName(const std::string& path) { return path == "-" ? "standard input" : path; }
inline std::string outputName(const std::string& path) { return path == "-" ? "standard output" : path; }

}  // namespace media
