/*
 * Keeps frames in a map ordered by index, so the candidates for dropping are always at its two
 * ends.
 */
#include "tune/frame_cache.h"

namespace tune {

std::shared_ptr<const host::Frame> FrameCache::find(std::int64_t index) const {
    const auto found = frames_.find(index);
    return found == frames_.end() ? nullptr : found->second;
}

void FrameCache::put(std::int64_t index, std::shared_ptr<const host::Frame> frame, const FrameWindow& inUse) {
    const auto [place, added] = frames_.try_emplace(index, frame);
    // An index already held keeps its old frame, and its bytes are not counted twice.
    if (!added) return;
    bytes_ += frame->bytes.size();
    while (bytes_ > budget_ && !frames_.empty()) {
        // The farthest frame outside the window: the first one held or the last one held.
        const auto first = frames_.begin();
        const auto last = std::prev(frames_.end());
        // With frames 4 to 15 held and 10 to 12 in use, before is 6 and after is 3, so frame 4
        // goes.
        const std::int64_t before = inUse.first - first->first;
        const std::int64_t after = last->first - inUse.last;
        if (before <= 0 && after <= 0) return;
        const auto dropped = before >= after ? first : last;
        bytes_ -= dropped->second->bytes.size();
        frames_.erase(dropped);
    }
}

}  // namespace tune
