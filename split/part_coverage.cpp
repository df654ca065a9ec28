/*
 * Sorts the parts by range and sweeps them once, carrying the furthest frame reached so far, to
 * report gaps, overlaps and frames past the end. A part is compared with that one reach, not with
 * each earlier part. The two small helpers word a range and its verb for the messages.
 */
#include "split/part_coverage.h"

#include <algorithm>

namespace split {
namespace {

// "frame 7" or "frames 7 to 9".
std::string framesText(const pipeline::FrameRange& range) {
    if (range.first == range.last) return "frame " + std::to_string(range.first);
    return "frames " + std::to_string(range.first) + " to " + std::to_string(range.last);
}

std::string isOrAre(const pipeline::FrameRange& range) { return range.first == range.last ? " is" : " are"; }

}  // namespace

std::vector<std::string> coverageProblems(std::int64_t frames, std::vector<NamedPart> parts) {
    std::sort(parts.begin(), parts.end(), [](const NamedPart& a, const NamedPart& b) {
        return a.frames.first != b.frames.first ? a.frames.first < b.frames.first
                                                : a.frames.last < b.frames.last;
    });
    std::vector<std::string> problems;
    const auto missing = [&problems](pipeline::FrameRange range) {
        problems.push_back(framesText(range) + isOrAre(range) + " in no part");
    };
    std::int64_t reach = -1;  // the last frame the parts so far hold
    const NamedPart* reacher = nullptr;
    for (const NamedPart& part : parts) {
        // With 10 frames, a reach of 4 and a next part 12 to 14, the gap is cut to 5 to 9; the
        // part itself is reported below.
        if (part.frames.first > reach + 1 && reach + 1 < frames)
            missing({reach + 1, std::min(part.frames.first, frames) - 1});
        if (part.frames.first <= reach) {
            const pipeline::FrameRange both{part.frames.first, std::min(part.frames.last, reach)};
            problems.push_back(framesText(both) + isOrAre(both) + " in both " + reacher->name + " and " +
                               part.name);
        }
        const pipeline::FrameRange past{std::max(part.frames.first, frames), part.frames.last};
        if (past.first <= past.last) {
            problems.push_back(framesText(past) + " of " + part.name + isOrAre(past) +
                               " past the input's last frame, " + std::to_string(frames - 1));
        }
        // A part lying inside an earlier one leaves the reach alone, so a later overlap is still
        // named against the part that reaches furthest.
        if (part.frames.last > reach) {
            reach = part.frames.last;
            reacher = &part;
        }
    }
    if (reach + 1 < frames) missing({reach + 1, frames - 1});
    return problems;
}

}  // namespace split
