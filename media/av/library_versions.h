// The versions of FFmpeg's libraries this process has loaded, which may be newer than those it
// was built on: "FFmpeg 5.1.4: libavformat 59.27.100, libavcodec 59.37.100, ...".
#pragma once

#include <string>

namespace media {

std::string libraryVersions();

}  // namespace media
