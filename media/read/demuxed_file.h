// A file opened for demuxing: its first video stream found and the errors its demuxer logs
// watched, for the video reader (which adds a decoder), the frame index and the joiner of a split
// run's parts.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "media/av/av_handles.h"
#include "media/av/ffmpeg_log.h"
#include "media/av/video_format.h"

namespace media {

struct DemuxedFile {
    // Opens the file; with `probe` its streams are probed (decoding a little of each), else its
    // header alone describes them, where it has one (an MPEG program stream has none and is probed
    // whatever `probe` says). Throws RunError naming the file when it cannot be opened or holds no
    // video.
    DemuxedFile(const std::string& filePath, bool probe) : DemuxedFile(filePath, filePath, probe) {}
    // The same for what FFmpeg opens as `url` ("pipe:0" for standard input), named `fileName` in
    // messages. A url that names an image sequence opens it as image_sequence_input.h finds it.
    DemuxedFile(const std::string& url, std::string fileName, bool probe, bool allowGaps = false);

    // The next packet into `packet`; false at the end of the file. Throws RunError naming the file
    // when the read fails or the demuxer has logged damage.
    bool read(AVPacket& packet);

    // Throws RunError naming the file when its demuxer has logged damage.
    void checkUndamaged() const;

    // The demuxer skips the payloads of every stream but the video.
    void keepVideoOnly();

    const AVStream& videoStream() const { return *container->streams[video]; }

    std::string name;  // as messages give it
    InputContext container;
    std::unique_ptr<LoggedErrors> damage;  // of container, which outlives it
    int video = -1;
    std::optional<std::int64_t> firstNumber;  // of an image sequence: the number of its first file
};

// What `stream` of `container` says of its pictures, without decoding: everything in VideoFormat
// but the source's pixel format.
VideoFormat streamFormat(AVFormatContext& container, AVStream& stream);

// The first video stream that is a picture sequence (cover art in a music file is not), or -1.
int firstVideoStream(const AVFormatContext& container);

}  // namespace media
