// The parts of a split run joined into the file a whole run writes. A part is the output of a
// range run of the same input: that range's video alone, each frame with the time the
// whole run gives it. The parts' video packets are copied as they are, part after part, and the
// input's other streams, metadata and stream order are copied by the same writer a whole run uses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "media/av/errors.h"
#include "media/read/frame_index.h"
#include "media/write/video_writer.h"
#include "pipeline/range_source.h"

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
    bool placed = false;  // its container keeps frame places, not times (AVI): the join gives the times
};

// Finds the frames of the input (indexed by `input`, whose frame times must be known) that the
// part file holds, by the times of its video packets; in AVI, which keeps frame places and no
// times, they are the `declared` range (its manifest's), each frame a key frame. Throws UntimedPart
// for a packet without a time, media::RunError naming the part when it cannot be read, holds no
// video frames, or its times are not those of consecutive input frames (an AVI part: no range
// declared, a frame that is no key frame, another count of frames than the range's).
PartVideo readPart(const std::string& path, const media::FrameIndex& input,
                   const std::optional<pipeline::FrameRange>& declared);

// Writes `input`'s streams (indexed by `index`) into `output`, the video taken from `parts`: one
// encoding, in frame order, together holding every frame once. Throws media::RunError naming the
// file at fault.
void joinParts(const std::string& input, const media::FrameIndex& index, const std::vector<PartVideo>& parts,
               const media::VideoOutput& output);

}  // namespace split
