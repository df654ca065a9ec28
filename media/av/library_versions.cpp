/*
 * Builds one line of text from the version numbers that the loaded libraries report through calls,
 * not from the macros of their headers.
 */
#include "media/av/library_versions.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswscale/swscale.h>
}

namespace media {
namespace {

std::string libraryVersion(const char* name, unsigned version) {
    // The major number starts at bit 16 and the minor at bit 8: 3876196 is 59 * 65536 + 37 * 256 +
    // 100, hence 59.37.100.
    return std::string(name) + " " + std::to_string(AV_VERSION_MAJOR(version)) + "." +
           std::to_string(AV_VERSION_MINOR(version)) + "." + std::to_string(AV_VERSION_MICRO(version));
}

}  // namespace

std::string libraryVersions() {
    return std::string("FFmpeg ") + av_version_info() + ": " +
           libraryVersion("libavformat", avformat_version()) + ", " +
           libraryVersion("libavcodec", avcodec_version()) + ", " +
           libraryVersion("libavutil", avutil_version()) + ", " +
           libraryVersion("libswscale", swscale_version());
}

}  // namespace media
