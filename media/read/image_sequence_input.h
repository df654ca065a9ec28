// An input named as an image sequence, found as its user numbered it: a name with a frame number
// ("scan/%07d.dpx", numbered from whatever its lowest number in the folder is, e.g. 0086400) or a
// glob ("scan/*.png", its files in name order). FFmpeg's image demuxer by itself looks for a first
// number from 0 to 4 only and ends a sequence silently at its first gap; here a gap is an error
// unless gaps are allowed, and then the files there are read in order as consecutive frames.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace media {

struct ImageSequenceInput {
    std::string url;           // what the image demuxer opens
    std::string patternType;   // its pattern_type: "sequence" or "glob"
    std::int64_t firstNumber;  // the lowest number of a numbered sequence; 1 for a glob
};

// How to open `path` as a sequence, or nothing when it names none: a file of that very name, no
// frame number or glob in the file name, or a numbered name that no file matches. Throws SequenceGap naming
// the first missing file when the numbers have a gap and `allowGaps` is false, RunError when gaps are allowed
// but the numbers are not all of one width (their name order is not their number order).
std::optional<ImageSequenceInput> findImageSequence(const std::string& path, bool allowGaps);

}  // namespace media
