/*
 * The constructor opens the container, starts watching its log, optionally probes the streams and
 * picks the video stream, so a constructed object has a valid `video` index. read() then delivers
 * packets one by one.
 */
#include "media/demuxed_file.h"

#include <utility>
#include <vector>

#include "media/av_error.h"
#include "media/errors.h"
#include "media/video_reader.h"

namespace media {

DemuxedFile::DemuxedFile(const std::string& url, std::string fileName, bool probe)
    : name(std::move(fileName)) {
    AVFormatContext* opened = nullptr;
    if (const int ret = avformat_open_input(&opened, url.c_str(), nullptr, nullptr); ret < 0)
        throwAvError(name, ret);
    container.reset(opened);
    // The I/O context is watched as well as the container, since FFmpeg logs under either address.
    damage = std::make_unique<LoggedErrors>(std::vector<const void*>{container.get(), container->pb});
    if (probe) {
        if (const int ret = avformat_find_stream_info(container.get(), nullptr); ret < 0)
            throwAvError(name, ret);
    }
    video = firstVideoStream(*container);
    if (video < 0) throw RunError(name + ": no video stream");
}

bool DemuxedFile::read(AVPacket& packet) {
    const int ret = av_read_frame(container.get(), &packet);
    // Logged damage is checked before the return code, so that a broken file whose demuxer just
    // reports the end is not taken for a complete one.
    checkUndamaged();
    if (ret == AVERROR_EOF) return false;
    if (ret < 0) throwAvError(name, ret);
    return true;
}

void DemuxedFile::checkUndamaged() const {
    if (const std::string error = damage->first(); !error.empty())
        throw RunError(name + ": damaged file (" + error + ")");
}

void DemuxedFile::keepVideoOnly() {
    for (unsigned i = 0; i < container->nb_streams; ++i) {
        if (static_cast<int>(i) != video) container->streams[i]->discard = AVDISCARD_ALL;
    }
}

}  // namespace media
