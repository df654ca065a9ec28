/*
 * Turns a range into the stretch of input to read, and holds a source to it.
 */
#include "pipeline/range_source.h"

#include <algorithm>

namespace pipeline {

std::int64_t firstFedFor(std::int64_t first) { return std::max<std::int64_t>(0, first - rangeLeadIn); }

RangePlan planRange(const FrameRange& range, int lag) {
    RangePlan plan;
    plan.firstFed = firstFedFor(range.first);
    // Range 100 to 109 with lag 2, fed from 90, gives 109 + 2 - 90 + 1 = 22 frames.
    plan.fedCount = range.last + lag - plan.firstFed + 1;
    return plan;
}

RangeSource::RangeSource(media::FrameSource& whole, const RangePlan& plan)
    : whole_(whole), plan_(plan), skipped_(whole_.skip(plan_.firstFed)) {}

std::optional<std::int64_t> RangeSource::expectedFrames() const {
    const std::optional<std::int64_t> whole = whole_.expectedFrames();
    if (!whole) return std::nullopt;
    return std::clamp<std::int64_t>(*whole - plan_.firstFed, 0, plan_.fedCount);
}

bool RangeSource::read(media::FrameRecord& frame, media::PacketSink* copies) {
    // Tested before reading, so an input ending exactly here still counts as cut short and
    // runFilter skips the flush.
    if (given_ == plan_.fedCount) {
        cut_ = true;
        return false;
    }
    if (!whole_.read(frame, copies)) return false;
    ++given_;
    return true;
}

}  // namespace pipeline
