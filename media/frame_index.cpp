#include "media/frame_index.h"

#include <algorithm>
#include <limits>

#include "media/av_error.h"
#include "media/errors.h"
#include "media/ffmpeg_log.h"
#include "media/video_reader.h"

namespace media {

std::vector<PacketTime> readPacketTimes(AVFormatContext& container, int stream, std::int64_t limit) {
    std::vector<PacketTime> packets;
    PacketPtr packet = allocatePacket();
    while (static_cast<std::int64_t>(packets.size()) < limit && av_read_frame(&container, packet.get()) >= 0) {
        if (packet->stream_index == stream) {
            packets.push_back({packet->pts, packet->duration, (packet->flags & AV_PKT_FLAG_KEY) != 0});
        }
        av_packet_unref(packet.get());
    }
    return packets;
}

FrameIndex indexFrames(const std::string& path) {
    AVFormatContext* opened = nullptr;
    if (const int ret = avformat_open_input(&opened, path.c_str(), nullptr, nullptr); ret < 0) throwAvError(path, ret);
    InputContext container(opened);
    const DemuxerErrors damage(*container);
    if (const int ret = avformat_find_stream_info(container.get(), nullptr); ret < 0) throwAvError(path, ret);
    FrameIndex index;
    index.stream = firstVideoStream(*container);
    if (index.stream < 0) throw RunError(path + ": no video stream");
    index.timeBase = container->streams[index.stream]->time_base;
    // Only this stream's packets are wanted; the demuxer skips the others' payloads.
    for (unsigned i = 0; i < container->nb_streams; ++i) {
        if (static_cast<int>(i) != index.stream) container->streams[i]->discard = AVDISCARD_ALL;
    }

    const std::vector<PacketTime> packets =
        readPacketTimes(*container, index.stream, std::numeric_limits<std::int64_t>::max());
    if (const std::string error = damage.first(); !error.empty()) throw RunError(path + ": damaged file (" + error + ")");
    index.frames = static_cast<std::int64_t>(packets.size());

    const bool timed = std::none_of(packets.begin(), packets.end(), [](const PacketTime& p) { return p.pts == AV_NOPTS_VALUE; });
    if (timed) {
        for (const PacketTime& p : packets) index.pts.push_back(p.pts);
        std::sort(index.pts.begin(), index.pts.end());
        if (std::adjacent_find(index.pts.begin(), index.pts.end()) != index.pts.end()) index.pts.clear();
    }
    for (std::size_t i = 0; i < packets.size(); ++i) {
        if (!packets[i].key) continue;
        if (index.pts.empty()) {
            index.keyFrames.push_back(static_cast<std::int64_t>(i));
        } else {
            const auto at = std::lower_bound(index.pts.begin(), index.pts.end(), packets[i].pts);
            index.keyFrames.push_back(at - index.pts.begin());
        }
    }
    std::sort(index.keyFrames.begin(), index.keyFrames.end());
    return index;
}

}  // namespace media
