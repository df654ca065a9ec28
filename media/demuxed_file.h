// A file opened for demuxing alone, without a decoder: its first video stream found and the
// errors its demuxer logs watched, for the frame index and the joiner of a split run's parts.
#pragma once

#include <memory>
#include <string>

#include "media/av_handles.h"
#include "media/ffmpeg_log.h"

namespace media {

struct DemuxedFile {
    // Opens the file; with `probe` its streams are probed (decoding a little of each) as the video
    // reader does, else its header alone describes them. Throws RunError naming the file when it
    // cannot be opened or holds no video.
    DemuxedFile(const std::string& filePath, bool probe);

    // The next packet into `packet`; false at the end of the file. Throws RunError naming the file
    // when the read fails or the demuxer has logged damage.
    bool read(AVPacket& packet);

    // Throws RunError naming the file when its demuxer has logged damage.
    void checkUndamaged() const;

    // The demuxer skips the payloads of every stream but the video.
    void keepVideoOnly();

    const AVStream& videoStream() const { return *container->streams[video]; }

    std::string path;
    InputContext container;
    std::unique_ptr<LoggedErrors> damage;  // of container, which outlives it
    int video = -1;
};

}  // namespace media
