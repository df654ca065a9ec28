// The parts of a split run joined into the file a whole run writes. A part is the output of a
// range run of the same input: that range's video alone, each frame with the time the
// whole run gives it. The parts' video packets are copied as they are, part after part, and the
// input's other streams, metadata and stream order are copied by the same writer a whole run uses.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "media/av/errors.h"
#include "media/read/frame_index.h"
#include "media/write/video_writer.h"

namespace split {

// How a part's video is encoded; parts are joined only when theirs are the same.
struct PartEncoding {
    std::string text;                    // codec, picture size and time base, for messages
    std::vector<std::uint8_t> settings;  // the codec's extra data: its settings as the decoder needs them
    bool operator==(const PartEncoding& other) const = default;
};

// A video packet of the part has no time: the part is no range run's output.
struct UntimedPart : media::RunError {
    explicit UntimedPart(std::string partPath)
        : media::RunError(partPath + ": a video packet without a time; not the output of a range run"),
          path(std::move(partPath)) {}
    std::string path;
};

struct PartVideo {
    std::string path;
    std::int64_t first = 0;   // the input frame its first frame is
    std::int64_t frames = 0;  // how many consecutive input frames it holds
    PartEncoding encoding;
    std::string packets;  // the digest of its video packets (part_manifest.h)
};

// Finds the frames of the input (indexed by `input`, whose frame times must be known) that the
// part file holds, by the times of its video packets. Throws UntimedPart for a packet without a
// time, media::RunError naming the part when it cannot be read, holds no video frames, or its
// times are not those of consecutive input frames.
PartVideo readPart(const std::string& path, const media::FrameIndex& input);

// Writes `input`'s streams into `output`, the video taken from `parts`: one encoding, in frame
// order, together holding every frame once. Throws media::RunError naming the file at fault.
void joinParts(const std::string& input, const std::vector<PartVideo>& parts,
               const media::VideoOutput& output);

}  // namespace split
