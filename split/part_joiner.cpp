#include "split/part_joiner.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "media/av/errors.h"
#include "media/read/demuxed_file.h"
#include "split/part_manifest.h"

namespace split {
namespace {

PartEncoding encodingOf(const AVStream& stream) {
    const AVCodecParameters& par = *stream.codecpar;
    PartEncoding encoding;
    encoding.text = std::string(avcodec_get_name(par.codec_id)) + " " + std::to_string(par.width) + "x" +
                    std::to_string(par.height) + ", time base " + std::to_string(stream.time_base.num) + "/" +
                    std::to_string(stream.time_base.den);
    encoding.settings.assign(par.extradata, par.extradata + par.extradata_size);
    return encoding;
}

// The time to interleave a packet by: its decoding time, else its presentation time.
std::int64_t orderTime(const AVPacket& packet) {
    return packet.dts != AV_NOPTS_VALUE ? packet.dts : packet.pts;
}

// Whether the part's container keeps each frame's place rather than its time (AVI).
bool keepsPlaces(const media::DemuxedFile& part) {
    return std::strcmp(part.container->iformat->name, "avi") == 0;
}

// Reads the whole of `part`, adding each packet of its video to `digest` and then handing it to
// `take`, in file order.
template <typename Take>
void readVideoPackets(media::DemuxedFile& part, PacketDigest& digest, Take take) {
    media::PacketPtr packet = media::allocatePacket();
    while (part.read(*packet)) {
        if (packet->stream_index == part.video) {
            digest.add(*packet);
            take(std::as_const(*packet));
        }
        av_packet_unref(packet.get());
    }
}

// A part in a container of frame places: its frames are those of the range its manifest declares,
// each standing alone (a key frame), so that they can be given the whole run's times in order.
PartVideo placedPart(media::DemuxedFile& part, const std::optional<pipeline::FrameRange>& declared) {
    if (!declared)
        throw media::RunError(part.name + ": its frames are placed by its manifest's range, and it has none");
    PacketDigest digest;
    std::int64_t frames = 0;
    readVideoPackets(part, digest, [&](const AVPacket& packet) {
        if ((packet.flags & AV_PKT_FLAG_KEY) == 0) {
            throw media::RunError(part.name + ": frame " + std::to_string(frames) +
                                  " depends on others; parts in AVI are joined only when every frame stands "
                                  "alone, as the default FFV1 writes them");
        }
        ++frames;
    });
    if (frames != declared->last - declared->first + 1) {
        throw media::RunError(part.name + ": holds " + std::to_string(frames) + " frames, not the " +
                              std::to_string(declared->last - declared->first + 1) + " of its range " +
                              std::to_string(declared->first) + ":" + std::to_string(declared->last));
    }
    PartVideo video;
    video.path = part.name;
    video.first = declared->first;
    video.frames = frames;
    video.encoding = encodingOf(part.videoStream());
    video.packets = digest.hex();
    video.placed = true;
    return video;
}

// The times a whole run gives the input's frames in `timeBase`, one a frame: each input frame's
// time, rounded, and at least one more than the one before, as the writer gives them.
std::vector<std::int64_t> wholeRunTimes(const media::FrameIndex& input, AVRational timeBase) {
    std::vector<std::int64_t> times;
    times.reserve(input.pts.size());
    for (const std::int64_t pts : input.pts) {
        const std::int64_t time = av_rescale_q(pts, input.timeBase, timeBase);
        times.push_back(times.empty() ? time : std::max(time, times.back() + 1));
    }
    return times;
}

}  // namespace

PartVideo readPart(const std::string& path, const media::FrameIndex& input,
                   const std::optional<pipeline::FrameRange>& declared) {
    media::DemuxedFile part(path, false);
    const AVStream& stream = part.videoStream();
    part.keepVideoOnly();
    if (keepsPlaces(part)) return placedPart(part, declared);
    std::vector<std::int64_t> times;
    PacketDigest digest;
    readVideoPackets(part, digest, [&](const AVPacket& packet) {
        if (packet.pts == AV_NOPTS_VALUE) throw UntimedPart(path);
        times.push_back(packet.pts);
    });
    if (times.empty()) throw media::RunError(path + ": holds no video frames");
    std::sort(times.begin(), times.end());

    // The input's frame times as this part's time base holds them, the way the writer rounds them.
    std::vector<std::int64_t> inputTimes;
    inputTimes.reserve(input.pts.size());
    for (const std::int64_t pts : input.pts)
        inputTimes.push_back(av_rescale_q(pts, input.timeBase, stream.time_base));
    const auto at = std::lower_bound(inputTimes.begin(), inputTimes.end(), times.front());
    const auto first = static_cast<std::size_t>(at - inputTimes.begin());
    const bool consecutive =
        first + times.size() <= inputTimes.size() &&
        std::equal(times.begin(), times.end(), inputTimes.begin() + static_cast<std::ptrdiff_t>(first));
    if (!consecutive) {
        throw media::RunError(path +
                              ": its frame times are not those of consecutive frames of the input; "
                              "is it a part of another video?");
    }
    PartVideo video;
    video.path = path;
    video.first = static_cast<std::int64_t>(first);
    video.frames = static_cast<std::int64_t>(times.size());
    video.encoding = encodingOf(stream);
    video.packets = digest.hex();
    return video;
}

void joinParts(const std::string& input, const media::FrameIndex& index, const std::vector<PartVideo>& parts,
               const media::VideoOutput& output) {
    media::DemuxedFile source(input, true);
    AVStream& sourceVideo = *source.container->streams[source.video];
    sourceVideo.discard = AVDISCARD_ALL;  // its frames come from the parts
    const media::VideoFormat format = media::streamFormat(*source.container, sourceVideo);

    std::optional<media::DemuxedFile> part(std::in_place, parts.front().path, false);
    media::VideoWriter writer(output, part->videoStream(), format, source.container.get(), source.video);

    // The input's packets are copied as the parts' video reaches their time, so that the muxer's
    // interleaving holds few of either.
    // Each packet is read into one of these two and handed to the muxer, which takes its data.
    media::MuxPacket other{media::allocatePacket(), media::MuxPacket::Kind::sourceStream};
    media::MuxPacket video{media::allocatePacket(), media::MuxPacket::Kind::video};
    bool otherPending = source.read(*other.packet);
    const auto copyOthersBefore = [&](const AVPacket* next, AVRational videoTimeBase) {
        while (otherPending) {
            const AVPacket& copy = *other.packet;
            const AVRational otherTimeBase = source.container->streams[copy.stream_index]->time_base;
            if (next != nullptr && orderTime(copy) != AV_NOPTS_VALUE && orderTime(*next) != AV_NOPTS_VALUE &&
                av_compare_ts(orderTime(copy), otherTimeBase, orderTime(*next), videoTimeBase) > 0) {
                return;
            }
            writer.mux(other);
            av_packet_unref(other.packet.get());
            otherPending = source.read(*other.packet);
        }
    };

    // The whole run's times of placed parts, made once for the time base they are in.
    std::vector<std::int64_t> times;
    AVRational timesBase{0, 1};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) part.emplace(parts[i].path, false);
        const AVRational timeBase = part->videoStream().time_base;
        if (parts[i].placed && av_cmp_q(timeBase, timesBase) != 0) {
            times = wholeRunTimes(index, timeBase);
            timesBase = timeBase;
        }
        auto frame = static_cast<std::size_t>(parts[i].first);
        while (part->read(*video.packet)) {
            if (video.packet->stream_index == part->video) {
                if (parts[i].placed) video.packet->pts = video.packet->dts = times[frame++];
                copyOthersBefore(video.packet.get(), timeBase);
                writer.mux(video);
            }
            av_packet_unref(video.packet.get());
        }
    }
    copyOthersBefore(nullptr, AVRational{1, 1});
    writer.close();
}

}  // namespace split
