#include "split/part_plan.h"

#include <algorithm>

namespace split {
namespace {

// The start just after a key frame's lead-in nearest to `ideal`, or `ideal` when there is none. A
// range that starts within the lead-in's length of frame 0 decodes from frame 0 anyway.
std::int64_t nearestGoodStart(std::int64_t ideal, const std::vector<std::int64_t>& keyFrames) {
    if (ideal <= pipeline::rangeLeadIn) return ideal;
    const auto after = std::lower_bound(keyFrames.begin(), keyFrames.end(), ideal - pipeline::rangeLeadIn);
    std::int64_t best = ideal;
    std::int64_t bestDistance = -1;
    for (auto key = after == keyFrames.begin() ? after : after - 1; key != keyFrames.end() && key <= after;
         ++key) {
        const std::int64_t start = *key + pipeline::rangeLeadIn;
        const std::int64_t distance = start > ideal ? start - ideal : ideal - start;
        if (bestDistance < 0 || distance < bestDistance) {
            best = start;
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace

std::vector<pipeline::FrameRange> planParts(std::int64_t frames, std::int64_t parts,
                                            const std::vector<std::int64_t>& keyFrames) {
    parts = std::clamp<std::int64_t>(parts, 1, frames);
    const std::int64_t tolerance = frames / parts / 10;
    std::vector<pipeline::FrameRange> ranges;
    std::int64_t start = 0;
    for (std::int64_t j = 1; j <= parts; ++j) {
        std::int64_t end = frames;  // the next part's start
        if (j < parts) {
            const std::int64_t ideal = (j * frames + parts / 2) / parts;
            const std::int64_t good = nearestGoodStart(ideal, keyFrames);
            end = good - ideal <= tolerance && ideal - good <= tolerance ? good : ideal;
            // Every part keeps at least one frame, and leaves one for each part after it.
            end = std::clamp(end, start + 1, frames - (parts - j));
        }
        ranges.push_back({start, end - 1});
        start = end;
    }
    return ranges;
}

std::int64_t partsOfSize(std::int64_t frames, std::int64_t framesPerPart) {
    return std::max<std::int64_t>(1, (frames + framesPerPart - 1) / framesPerPart);
}

}  // namespace split
