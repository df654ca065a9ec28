/*
 * Works out a video's frames and key frames from its packets. indexFrames() opens the file and
 * collects the packets, decodedFrames() reduces them to the frames in display order, and indexOf()
 * places the key frames among these. Times are used for that only when each frame has one of its
 * own; otherwise shown packets are counted in file order.
 */
#include "media/read/frame_index.h"

#include <algorithm>
#include <limits>

#include "media/read/demuxed_file.h"

namespace media {
namespace {

bool untimed(const PacketTime& p) { return p.pts == AV_NOPTS_VALUE; }

}  // namespace

std::vector<PacketTime> readPacketTimes(AVFormatContext& container, int stream, std::int64_t limit) {
    std::vector<PacketTime> packets;
    // Stays 0 until the first key frame, so packets before it do not use up the limit: with limit
    // 2, the packets P, K, P, P give the first three.
    std::int64_t fromKey = 0;
    PacketPtr packet = allocatePacket();
    while (fromKey < limit && av_read_frame(&container, packet.get()) >= 0) {
        if (packet->stream_index == stream) {
            const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
            packets.push_back({packet->pts, packet->dts, packet->pos, packet->duration, key,
                               (packet->flags & AV_PKT_FLAG_DISCARD) == 0});
            if (key || fromKey > 0) ++fromKey;
        }
        // Each packet is released before the next read reuses it, those of other streams included.
        av_packet_unref(packet.get());
    }
    return packets;
}

std::vector<PacketTime> decodedFrames(const std::vector<PacketTime>& packets) {
    const auto firstKey =
        std::find_if(packets.begin(), packets.end(), [](const PacketTime& p) { return p.key; });
    const bool keyed = firstKey != packets.end();
    const auto from = keyed ? firstKey : packets.begin();
    const bool timed = std::none_of(from, packets.end(), untimed);
    std::vector<PacketTime> frames;
    for (auto p = from; p != packets.end(); ++p) {
        // After a key frame at 10, packets at 8, 9 and 13 leave the frames 10 and 13: the earlier
        // two are leading pictures.
        if (!p->shown || (keyed && timed && p->pts < from->pts)) continue;
        frames.push_back(*p);
    }
    if (timed) {
        std::stable_sort(frames.begin(), frames.end(),
                         [](const PacketTime& a, const PacketTime& b) { return a.pts < b.pts; });
    }
    return frames;
}

bool distinctlyTimed(const std::vector<PacketTime>& frames) {
    if (std::any_of(frames.begin(), frames.end(), untimed)) return false;
    // Comparing neighbours finds all repeats only because decodedFrames() has sorted the timed
    // frames.
    return std::adjacent_find(frames.begin(), frames.end(), [](const PacketTime& a, const PacketTime& b) {
               return a.pts == b.pts;
           }) == frames.end();
}

FrameIndex indexOf(const std::vector<PacketTime>& packets, int stream, AVRational timeBase) {
    FrameIndex index;
    index.stream = stream;
    index.timeBase = timeBase;
    const std::vector<PacketTime> frames = decodedFrames(packets);
    index.frames = static_cast<std::int64_t>(frames.size());
    const bool timed = distinctlyTimed(frames);
    if (timed) {
        for (const PacketTime& p : frames) {
            index.pts.push_back(p.pts);
            index.durations.push_back(p.duration);
        }
    }

    // A key frame is where decoding can start: the frame it is, or for one that is not shown, the
    // first shown frame after it. Without times, packets are taken in file order.
    const auto firstKey =
        std::find_if(packets.begin(), packets.end(), [](const PacketTime& p) { return p.key; });
    // Counts from the first key frame, as decodedFrames() does. With no key frame the loop does
    // not run, and the key lists stay empty though there may be frames.
    std::int64_t shownBefore = 0;
    for (auto p = firstKey; p != packets.end(); ++p) {
        if (p->key) {
            // For frames at 10, 12 and 14, a hidden key packet at 11 gives 1, the frame at 12.
            // Without distinct times `pts` is empty and this result is not used.
            const auto at = std::lower_bound(index.pts.begin(), index.pts.end(), p->pts);
            index.keyFrames.push_back(timed ? at - index.pts.begin() : shownBefore);
            index.keyPackets.push_back(*p);
        }
        if (p->shown) ++shownBefore;
    }
    std::sort(index.keyFrames.begin(), index.keyFrames.end());
    // A hidden key frame and the shown one after it can give the same number. keyPackets keeps
    // both, so the two lists may differ in length.
    index.keyFrames.erase(std::unique(index.keyFrames.begin(), index.keyFrames.end()), index.keyFrames.end());
    return index;
}

FrameIndex indexFrames(const std::string& path) {
    DemuxedFile file(path, true);
    file.keepVideoOnly();
    const std::vector<PacketTime> packets =
        readPacketTimes(*file.container, file.video, std::numeric_limits<std::int64_t>::max());
    // readPacketTimes() ends at a failed read just as at the end of the file, so logged damage is
    // looked for before the index is built.
    file.checkUndamaged();
    return indexOf(packets, file.video, file.videoStream().time_base);
}

}  // namespace media
