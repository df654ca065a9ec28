// The frames a run over part of the input reads. The filter keeps no frame numbers, and the output
// for frame F depends only on inputs F - 5 ... F + 2 once its warm-up (at most historyDepth calls)
// is over. So a fresh instance fed from up to historyDepth frames before the range's first frame
// (or from frame 0) gives every frame of the range bit for bit as a run over the whole input does,
// provided it also gets the real frames after the range's last one that its lag needs; only at
// the input's real end is the last frame fed again, as the whole run does.
#pragma once

#include <cstdint>

#include "engine/history_depth.h"
#include "media/frame_ends.h"

namespace pipeline {

// Frames first ... last of the input, both included, counted from 0.
struct FrameRange {
    std::int64_t first = 0;
    std::int64_t last = 0;
};

// Frames fed before a range's first frame: the depth of the filter's luma history.
constexpr std::int64_t rangeLeadIn = historyDepth;

struct RangePlan {
    std::int64_t firstFed = 0;  // the first frame read
    std::int64_t fedCount = 0;  // frames read at most: lead-in, range, and `lag` frames after it
};

RangePlan planRange(const FrameRange& range, int lag);

// The first frame fed for a range that starts at frame `first`: its lead-in, or frame 0.
std::int64_t firstFedFor(std::int64_t first);

// A source limited to a range plan: skips to plan.firstFed, then gives at most plan.fedCount
// frames; cutShort() tells whether the limit, not the input's end, stopped it.
class RangeSource : public media::FrameSource {
public:
    RangeSource(media::FrameSource& whole, const RangePlan& plan);

    const std::string& name() const override { return whole_.name(); }
    std::int32_t width() const override { return whole_.width(); }
    std::int32_t height() const override { return whole_.height(); }
    std::optional<std::int64_t> expectedFrames() const override;
    bool decodes() const override { return whole_.decodes(); }
    bool read(media::FrameRecord& frame, media::PacketSink* copies) override;
    bool cutShort() const override { return cut_; }
    // The frames of the whole input passed over and read so far: all of them once read() has
    // given false without cutShort().
    std::int64_t inputFramesMet() const { return skipped_ + given_; }

private:
    media::FrameSource& whole_;
    RangePlan plan_;
    std::int64_t skipped_ = 0;
    std::int64_t given_ = 0;
    bool cut_ = false;
};

}  // namespace pipeline
