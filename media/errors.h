// The two kinds of failure the command line reports. Each message already names the file or the
// option at fault; main prefixes "flimmers: " and maps the kind to the exit status.
#pragma once

#include <stdexcept>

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

}  // namespace media
