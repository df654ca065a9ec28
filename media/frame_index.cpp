/*
 * Builds an index of a video's shown frames and the places where decoding can start, from packets
 * alone, without decoding a picture. indexFrames() opens the container, has readPacketTimes() read
 * the chosen stream to its end, and then goes over that list twice: once for the sorted times,
 * once for the key frames, which are numbered by their place among those times. The packets stay
 * in file order, which may differ from the order of showing.
 */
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
    // The limit counts the wanted stream's packets alone; packets of other streams are read and
    // passed over.
    while (static_cast<std::int64_t>(packets.size()) < limit && av_read_frame(&container, packet.get()) >= 0) {
        if (packet->stream_index == stream) {
            packets.push_back({packet->pts, packet->duration, (packet->flags & AV_PKT_FLAG_KEY) != 0,
                               (packet->flags & AV_PKT_FLAG_DISCARD) == 0});
        }
        av_packet_unref(packet.get());
    }
    return packets;
}

FrameIndex indexFrames(const std::string& path) {
    AVFormatContext* opened = nullptr;
    if (const int ret = avformat_open_input(&opened, path.c_str(), nullptr, nullptr); ret < 0) throwAvError(path, ret);
    // Takes ownership before anything below can throw, so each error path closes the input.
    InputContext container(opened);
    const LoggedErrors damage({container.get(), container->pb});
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
    // The reading loop stops alike at the end of the file and on a read error, so the logged
    // errors are what turns a damaged file into a RunError instead of a short index.
    if (const std::string error = damage.first(); !error.empty()) throw RunError(path + ": damaged file (" + error + ")");
    const bool timed = std::none_of(packets.begin(), packets.end(), [](const PacketTime& p) { return p.pts == AV_NOPTS_VALUE; });
    for (const PacketTime& p : packets) {
        if (!p.shown) continue;
        ++index.frames;
        if (timed) index.pts.push_back(p.pts);
    }
    std::sort(index.pts.begin(), index.pts.end());
    // Two shown frames with one time could not be told apart by it, so the times are dropped
    // altogether and key frames are counted in file order, as when a packet has no time.
    if (std::adjacent_find(index.pts.begin(), index.pts.end()) != index.pts.end()) index.pts.clear();

    // A key frame is where decoding can start: the frame it is, or for one that is not shown, the
    // first shown frame after it. Without times, packets are taken in file order.
    std::int64_t shownBefore = 0;
    for (const PacketTime& p : packets) {
        if (p.key) {
            const auto at = std::lower_bound(index.pts.begin(), index.pts.end(), p.pts);
            // With shown times 0, 10, 20, 30, a key packet at 20 gives frame 2, and so does a
            // hidden one at 15.
            index.keyFrames.push_back(index.pts.empty() ? shownBefore : at - index.pts.begin());
        }
        if (p.shown) ++shownBefore;
    }
    std::sort(index.keyFrames.begin(), index.keyFrames.end());
    index.keyFrames.erase(std::unique(index.keyFrames.begin(), index.keyFrames.end()), index.keyFrames.end());
    return index;
}

}  // namespace media
