// The input frames of one video as BGRA, by index, within a budget of bytes. A frame is shared
// with whoever holds it, so dropping it from the cache never pulls it from under a reader. When a
// new frame would pass the budget, the frames farthest from the position being worked on go
// first; those of the window in use are never dropped, so a window larger than the budget is
// held whole for as long as it is in use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

#include "host/frame.h"

namespace tune {

// Frames first ... last, both included, that a request needs at once.
struct FrameWindow {
    std::int64_t first = 0;
    std::int64_t last = 0;
};

class FrameCache {
public:
    explicit FrameCache(std::size_t budgetBytes) : budget_(budgetBytes) {}

    // The frame of `index`, or null when it is not held.
    std::shared_ptr<const host::Frame> find(std::int64_t index) const;
    // Holds `frame` as frame `index`, then drops frames outside `inUse`, farthest from its first
    // frame first, while the frames held pass the budget.
    void put(std::int64_t index, std::shared_ptr<const host::Frame> frame, const FrameWindow& inUse);

    std::size_t bytes() const { return bytes_; }

private:
    std::size_t budget_;
    std::size_t bytes_ = 0;
    std::map<std::int64_t, std::shared_ptr<const host::Frame>> frames_;
};

}  // namespace tune
