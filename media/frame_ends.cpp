#include "media/frame_ends.h"

namespace media {

bool frameSizeFits(std::int32_t w, std::int32_t h) { return w >= 1 && h >= 1 && host::Frame::sizeFault(w, h).empty(); }

void FrameSource::skip(std::int64_t count) {
    SourceFrame dropped;
    for (std::int64_t i = 0; i < count && read(dropped); ++i) {
    }
}

}  // namespace media
