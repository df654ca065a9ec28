// Finding where to start decoding for frame N of a video file without decoding what comes
// before it: the packets of the video stream are read (not decoded) from the start with a second
// demuxer, which gives every frame's presentation time (frame_index.h: the frames a decoder gives);
// frame N is the N-th of them, and decoding may start at the last key frame, in file order, whose
// time is not after it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "media/av/video_format.h"
#include "media/read/frame_index.h"

namespace media {

struct SeekPoint {
    PacketTime key;             // the key frame's packet, where decoding starts
    std::int64_t keyFrame = 0;  // the frame number of the first frame decoded from it
    std::int64_t framePts = 0;  // presentation time of frame N
    FrameTiming before;         // timing of frame N - 1, which the reader's next times follow
};

// Packets read past frame N before its time is taken as known: more than any decoder holds back
// to reorder frames.
constexpr std::int64_t reorderMargin = 32;

// The seek point for frame `frame` of stream `stream` of the file at `path`, or nothing when the
// file cannot be read that way (standard input, packets without times, fewer frames than that):
// the caller then decodes from the start.
std::optional<SeekPoint> findSeekPoint(const std::string& path, int stream, std::int64_t frame);

}  // namespace media
