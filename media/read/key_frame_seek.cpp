#include "media/read/key_frame_seek.h"

#include <algorithm>

#include "media/av/av_handles.h"

namespace media {

std::optional<SeekPoint> findSeekPoint(const std::string& path, int stream, std::int64_t frame) {
    if (path == "-" || frame <= 0) return std::nullopt;
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, path.c_str(), nullptr, nullptr) < 0) return std::nullopt;
    InputContext container(opened);
    if (stream < 0 || static_cast<unsigned>(stream) >= container->nb_streams) return std::nullopt;

    const std::vector<PacketTime> packets = readPacketTimes(*container, stream, frame + reorderMargin);
    const std::vector<PacketTime> frames = decodedFrames(packets);
    if (static_cast<std::int64_t>(frames.size()) <= frame || !distinctlyTimed(frames)) return std::nullopt;
    SeekPoint point;
    point.framePts = frames[static_cast<std::size_t>(frame)].pts;
    const auto key = std::find_if(packets.rbegin(), packets.rend(),
                                  [&point](const PacketTime& p) { return p.key && p.pts <= point.framePts; });
    if (key == packets.rend()) return std::nullopt;
    point.key = *key;
    point.keyFrame = std::lower_bound(frames.begin(), frames.end(), key->pts,
                                      [](const PacketTime& p, std::int64_t pts) { return p.pts < pts; }) -
                     frames.begin();
    const PacketTime& before = frames[static_cast<std::size_t>(frame - 1)];
    point.before = {before.pts, before.duration};
    return point;
}

}  // namespace media
