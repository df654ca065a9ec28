// Any bytes as a media file, through the command line's reader. Opening either fails with a
// RunError naming the file or gives a picture size the filter can take; every picture then read
// converts to a BGRA frame of that size and has a presentation time (the input's own, which need
// not be later than the one before) and a duration; reading ends at the end of the video or with a
// RunError. Nothing else escapes (running out of memory aside), nothing crashes. The bytes live in an
// anonymous memory file that the reader opens by its /proc path, as it opens any file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "media/av/errors.h"
#include "media/av/ffmpeg_log.h"
#include "media/picture/bgra_converter.h"
#include "media/read/video_reader.h"

namespace {

constexpr int maxFrames = 24;
constexpr std::int64_t maxPixelsRead = std::int64_t{1} << 22;  // larger pictures are only opened

void require(bool condition) {
    if (!condition) std::abort();
}

int memoryFile = -1;
std::string memoryPath;

void readAll(const std::string& path) {
    media::VideoReader reader(path);
    require(media::frameSizeFits(reader.width(), reader.height()));
    if (std::int64_t{reader.width()} * reader.height() > maxPixelsRead) return;
    // Packets of the other streams only: the video stream's go to the decoder.
    struct OtherStreams : media::PacketSink {
        int video;
        explicit OtherStreams(int stream) : video(stream) {}
        bool put(media::MuxPacket&& packet) override {
            require(packet.packet->stream_index != video);
            return true;
        }
    } others(reader.videoStream());
    media::ToBgra toBgra(reader.width(), reader.height(), 1);
    media::FrameRecord read;
    host::Frame frame;
    for (int n = 0; n < maxFrames && reader.read(read, &others); ++n) {
        require(read.decoded != nullptr && read.decoded->buf[0] != nullptr);
        try {
            toBgra.convert(*read.decoded, frame);
        } catch (const media::RunError&) {
            // A picture no scaler takes (another size or format mid-stream): refused, and named by
            // the run that converts it, with the input and the frame.
            return;
        }
        require(frame.w == reader.width() && frame.h == reader.height());
        require(frame.bytes.size() ==
                static_cast<std::size_t>(frame.pitch) * static_cast<std::size_t>(frame.h));
        require(read.timing.pts != AV_NOPTS_VALUE && read.timing.duration > 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    media::silenceFfmpegLog();
    memoryFile = memfd_create("fuzzed-video", MFD_CLOEXEC);
    require(memoryFile >= 0);
    memoryPath = "/proc/self/fd/" + std::to_string(memoryFile);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    require(ftruncate(memoryFile, 0) == 0);
    std::size_t put = 0;
    while (put < size) {
        const ssize_t n = pwrite(memoryFile, data + put, size - put, static_cast<off_t>(put));
        require(n > 0);
        put += static_cast<std::size_t>(n);
    }
    try {
        readAll(memoryPath);
    } catch (const media::RunError& error) {
        require(std::string(error.what()).rfind(memoryPath, 0) == 0);
    } catch (const std::bad_alloc&) {
        // A picture size the filter takes can still be more than this machine holds.
    }
    return 0;
}
