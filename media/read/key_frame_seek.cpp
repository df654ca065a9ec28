/*
 * Turns a frame number into the place where decoding can start, by times alone: the frame's time
 * picks the key packet, and the key packet's time gives back a frame number. The path variant
 * opens a demuxer of its own, indexes the packets read with it and passes that index to the same
 * search.
 */
#include "media/read/key_frame_seek.h"

#include <algorithm>

#include "media/av/av_handles.h"

namespace media {

std::optional<SeekPoint> seekPoint(const FrameIndex& index, std::int64_t frame) {
    if (frame < 0 || frame >= static_cast<std::int64_t>(index.pts.size())) return std::nullopt;
    SeekPoint point;
    point.framePts = index.pts[static_cast<std::size_t>(frame)];
    const auto key = std::find_if(index.keyPackets.rbegin(), index.keyPackets.rend(),
                                  [&point](const PacketTime& p) { return p.pts <= point.framePts; });
    if (key == index.keyPackets.rend()) return std::nullopt;
    point.key = *key;
    // Needs index.pts in ascending order: with times 0, 40, 80, 120 and a key packet at 80 this
    // gives frame 2.
    point.keyFrame = std::lower_bound(index.pts.begin(), index.pts.end(), key->pts) - index.pts.begin();
    if (frame > 0) {
        const auto before = static_cast<std::size_t>(frame - 1);
        point.before = FrameTiming{index.pts[before], index.durations[before]};
    }
    return point;
}

std::optional<SeekPoint> findSeekPoint(const std::string& path, int stream, std::int64_t frame) {
    if (path == "-" || frame <= 0) return std::nullopt;
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, path.c_str(), nullptr, nullptr) < 0) return std::nullopt;
    InputContext container(opened);
    if (stream < 0 || static_cast<unsigned>(stream) >= container->nb_streams) return std::nullopt;

    const std::vector<PacketTime> packets = readPacketTimes(*container, stream, frame + reorderMargin);
    return seekPoint(indexOf(packets, stream, container->streams[stream]->time_base), frame);
}

}  // namespace media
