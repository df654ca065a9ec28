// The frames of a video stream found by demuxing alone, without decoding: the stream's packets in
// file order, each with its times, place and key-frame flag. A decoder gives frames from the first
// key frame on: the packets before it (a stream cut mid-GOP) and the pictures shown before it but
// decoded after it (an open GOP's leading pictures) give none. Sorted by time, the packets from
// there that are shown give the frames in display order, since every packet holds one frame; a
// packet the container marks to be decoded but not shown (outside an MP4 edit list) is no frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "media/av/av_handles.h"

namespace media {

struct PacketTime {
    std::int64_t pts = 0;   // AV_NOPTS_VALUE when the packet has no time
    std::int64_t dts = 0;   // likewise
    std::int64_t pos = -1;  // byte position in the file; -1 when the demuxer does not say
    std::int64_t duration = 0;
    bool key = false;
    bool shown = true;
};

// The packets of `stream` from the container's current position, in file order: all of them up to
// the first key frame, and at most `limit` from it on.
std::vector<PacketTime> readPacketTimes(AVFormatContext& container, int stream, std::int64_t limit);

// The frames a decoder gives of `packets` (in file order, as read from the start): the shown
// packets from the first key frame on (from the first packet when none is a key frame), less those
// timed before that key frame; sorted by time when every one has a time, else in file order.
std::vector<PacketTime> decodedFrames(const std::vector<PacketTime>& packets);

// Whether every frame has a time and no two the same, so that times tell frames apart.
bool distinctlyTimed(const std::vector<PacketTime>& frames);

struct FrameIndex {
    int stream = -1;  // the first video stream, as the video reader takes it
    AVRational timeBase{0, 1};
    std::int64_t frames = 0;              // as decodedFrames() gives them
    std::vector<std::int64_t> pts;        // frame times in display order; empty when the packets carry
                                          // none, or two the same, so that times cannot tell frames apart
    std::vector<std::int64_t> durations;  // of the frames of `pts`, likewise
    std::vector<std::int64_t> keyFrames;  // frame numbers of the key frames, ascending
    std::vector<PacketTime> keyPackets;   // the key frames' packets in file order, where decoding starts
};

// The index of `packets` (of stream `stream`, in file order, as read from the start).
FrameIndex indexOf(const std::vector<PacketTime>& packets, int stream, AVRational timeBase);

// Reads every packet of the first video stream of the file at `path`. Throws RunError naming the
// file when it cannot be opened or holds no video.
FrameIndex indexFrames(const std::string& path);

}  // namespace media
