// The frames of a video stream found by demuxing alone, without decoding: the stream's packets in
// file order, each with its presentation time and key-frame flag. Sorted by time the packets that
// are shown give the frames in display order, since every packet holds one frame; a packet the
// container marks to be decoded but not shown (outside an MP4 edit list) is no frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "media/av/av_handles.h"

namespace media {

struct PacketTime {
    std::int64_t pts = 0;  // AV_NOPTS_VALUE when the packet has no time
    std::int64_t duration = 0;
    bool key = false;
    bool shown = true;
};

// The packets of `stream` from the container's current position, in file order, at most `limit`.
std::vector<PacketTime> readPacketTimes(AVFormatContext& container, int stream, std::int64_t limit);

struct FrameIndex {
    int stream = -1;  // the first video stream, as the video reader takes it
    AVRational timeBase{0, 1};
    std::int64_t frames = 0;              // one per shown packet
    std::vector<std::int64_t> pts;        // frame times in display order; empty when the packets carry
                                          // none, or two the same, so that times cannot tell frames apart
    std::vector<std::int64_t> keyFrames;  // frame numbers of the key frames, ascending
};

// Reads every packet of the first video stream of the file at `path`. Throws RunError naming the
// file when it cannot be opened or holds no video.
FrameIndex indexFrames(const std::string& path);

}  // namespace media
