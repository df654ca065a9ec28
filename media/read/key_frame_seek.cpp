#include "media/read/key_frame_seek.h"

#include <algorithm>
#include <iterator>

#include "media/av/av_handles.h"
#include "media/read/frame_index.h"

namespace media {

std::optional<SeekPoint> findSeekPoint(const std::string& path, int stream, std::int64_t frame) {
    if (path == "-" || frame <= 0) return std::nullopt;
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, path.c_str(), nullptr, nullptr) < 0) return std::nullopt;
    InputContext container(opened);
    if (stream < 0 || static_cast<unsigned>(stream) >= container->nb_streams) return std::nullopt;

    const std::vector<PacketTime> packets = readPacketTimes(*container, stream, frame + reorderMargin);
    if (std::any_of(packets.begin(), packets.end(),
                    [](const PacketTime& p) { return p.pts == AV_NOPTS_VALUE; })) {
        return std::nullopt;
    }
    std::vector<PacketTime> shown;
    std::copy_if(packets.begin(), packets.end(), std::back_inserter(shown),
                 [](const PacketTime& p) { return p.shown; });
    if (static_cast<std::int64_t>(shown.size()) <= frame) return std::nullopt;
    std::sort(shown.begin(), shown.end(),
              [](const PacketTime& a, const PacketTime& b) { return a.pts < b.pts; });
    if (std::adjacent_find(shown.begin(), shown.end(), [](const PacketTime& a, const PacketTime& b) {
            return a.pts == b.pts;
        }) != shown.end()) {
        return std::nullopt;
    }
    SeekPoint point;
    point.framePts = shown[static_cast<std::size_t>(frame)].pts;
    std::optional<std::int64_t> key;
    for (const PacketTime& p : packets) {
        if (p.key && p.pts <= point.framePts) key = p.pts;
    }
    if (!key) return std::nullopt;
    point.keyFramePts = *key;
    const PacketTime& before = shown[static_cast<std::size_t>(frame - 1)];
    point.before = {before.pts, before.duration};
    return point;
}

}  // namespace media
