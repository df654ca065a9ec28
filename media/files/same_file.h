// An output must never be the file the run reads: writing it would destroy the input before it
// has been read. One file may have many names (other paths, symbolic and hard links), so files
// are compared by device and inode.
#pragma once

#include <string>

namespace media {

// Throws RunError "<output>: is the input file <input>" when both name one regular file. "-" is
// standard input as the input and standard output as the output.
void refuseOutputThatIsInput(const std::string& output, const std::string& input);

}  // namespace media
