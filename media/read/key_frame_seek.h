// Finding where to start decoding for frame N of a video file without decoding what comes
// before it, from the frame index (frame_index.h: the frames a decoder gives, with their times):
// frame N is the N-th of them, and decoding may start at the last key frame, in file order, whose
// time is not after it. The index is one made once for the whole file, or one of the packets up
// to frame N read from the start with a second demuxer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "media/av/video_format.h"
#include "media/read/frame_index.h"

namespace media {

struct SeekPoint {
    PacketTime key;                     // the key frame's packet, where decoding starts
    std::int64_t keyFrame = 0;          // the frame number of the first frame decoded from it
    std::int64_t framePts = 0;          // presentation time of frame N
    std::optional<FrameTiming> before;  // timing of frame N - 1, which the reader's next times follow
};

// Packets read past frame N before its time is taken as known: more than any decoder holds back
// to reorder frames.
constexpr std::int64_t reorderMargin = 32;

// The seek point for frame `frame` (0 <= frame) of `index`, or nothing when its times cannot tell
// the frames apart or it has fewer frames than that.
std::optional<SeekPoint> seekPoint(const FrameIndex& index, std::int64_t frame);

// The seek point for frame `frame` of stream `stream` of the file at `path`, found from the packets
// up to it, or nothing when the file cannot be read that way (standard input, packets without
// times, fewer frames than that) or frame is the first: the caller then decodes from the start.
std::optional<SeekPoint> findSeekPoint(const std::string& path, int stream, std::int64_t frame);

}  // namespace media
