#include "media/frame_ends.h"

namespace media {

void FrameSource::skip(std::int64_t count) {
    SourceFrame dropped;
    for (std::int64_t i = 0; i < count && read(dropped); ++i) {
    }
}

}  // namespace media
