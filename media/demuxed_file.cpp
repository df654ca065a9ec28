#include "media/demuxed_file.h"

#include <vector>

#include "media/av_error.h"
#include "media/errors.h"
#include "media/video_reader.h"

namespace media {

DemuxedFile::DemuxedFile(const std::string& filePath, bool probe) : path(filePath) {
    AVFormatContext* opened = nullptr;
    if (const int ret = avformat_open_input(&opened, path.c_str(), nullptr, nullptr); ret < 0) throwAvError(path, ret);
    container.reset(opened);
    damage = std::make_unique<LoggedErrors>(std::vector<const void*>{container.get(), container->pb});
    if (probe) {
        if (const int ret = avformat_find_stream_info(container.get(), nullptr); ret < 0) throwAvError(path, ret);
    }
    video = firstVideoStream(*container);
    if (video < 0) throw RunError(path + ": no video stream");
}

bool DemuxedFile::read(AVPacket& packet) {
    const int ret = av_read_frame(container.get(), &packet);
    checkUndamaged();
    if (ret == AVERROR_EOF) return false;
    if (ret < 0) throwAvError(path, ret);
    return true;
}

void DemuxedFile::checkUndamaged() const {
    if (const std::string error = damage->first(); !error.empty()) throw RunError(path + ": damaged file (" + error + ")");
}

void DemuxedFile::keepVideoOnly() {
    for (unsigned i = 0; i < container->nb_streams; ++i) {
        if (static_cast<int>(i) != video) container->streams[i]->discard = AVDISCARD_ALL;
    }
}

}  // namespace media
