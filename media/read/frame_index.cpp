#include "media/read/frame_index.h"

#include <algorithm>
#include <limits>

#include "media/read/demuxed_file.h"

namespace media {

std::vector<PacketTime> readPacketTimes(AVFormatContext& container, int stream, std::int64_t limit) {
    std::vector<PacketTime> packets;
    PacketPtr packet = allocatePacket();
    while (static_cast<std::int64_t>(packets.size()) < limit &&
           av_read_frame(&container, packet.get()) >= 0) {
        if (packet->stream_index == stream) {
            packets.push_back({packet->pts, packet->duration, (packet->flags & AV_PKT_FLAG_KEY) != 0,
                               (packet->flags & AV_PKT_FLAG_DISCARD) == 0});
        }
        av_packet_unref(packet.get());
    }
    return packets;
}

FrameIndex indexFrames(const std::string& path) {
    DemuxedFile file(path, true);
    FrameIndex index;
    index.stream = file.video;
    index.timeBase = file.videoStream().time_base;
    file.keepVideoOnly();

    const std::vector<PacketTime> packets =
        readPacketTimes(*file.container, index.stream, std::numeric_limits<std::int64_t>::max());
    file.checkUndamaged();
    const bool timed = std::none_of(packets.begin(), packets.end(),
                                    [](const PacketTime& p) { return p.pts == AV_NOPTS_VALUE; });
    for (const PacketTime& p : packets) {
        if (!p.shown) continue;
        ++index.frames;
        if (timed) index.pts.push_back(p.pts);
    }
    std::sort(index.pts.begin(), index.pts.end());
    if (std::adjacent_find(index.pts.begin(), index.pts.end()) != index.pts.end()) index.pts.clear();

    // A key frame is where decoding can start: the frame it is, or for one that is not shown, the
    // first shown frame after it. Without times, packets are taken in file order.
    std::int64_t shownBefore = 0;
    for (const PacketTime& p : packets) {
        if (p.key) {
            const auto at = std::lower_bound(index.pts.begin(), index.pts.end(), p.pts);
            index.keyFrames.push_back(index.pts.empty() ? shownBefore : at - index.pts.begin());
        }
        if (p.shown) ++shownBefore;
    }
    std::sort(index.keyFrames.begin(), index.keyFrames.end());
    index.keyFrames.erase(std::unique(index.keyFrames.begin(), index.keyFrames.end()), index.keyFrames.end());
    return index;
}

}  // namespace media
