// A command line that cannot be run as written: exit status 2, with a hint to see --help. The
// message is complete; it names the option or argument at fault.
#pragma once

#include <stdexcept>

namespace cli {

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace cli
