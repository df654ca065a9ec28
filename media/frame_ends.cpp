/*
 * Default behaviour for the two ends of a run: skipping by reading and dropping frames, and a sink
 * that builds no picture.
 */
#include "media/frame_ends.h"

namespace media {

bool frameSizeFits(std::int32_t w, std::int32_t h) {
    return w >= 1 && h >= 1 && host::Frame::sizeFault(w, h).empty();
}

std::int64_t FrameSource::skip(std::int64_t count) {
    FrameRecord dropped;
    std::int64_t passed = 0;
    while (passed < count && read(dropped, nullptr)) ++passed;
    return passed;
}

bool FrameSink::build(FrameRecord&, const host::Frame&) { return false; }

}  // namespace media
