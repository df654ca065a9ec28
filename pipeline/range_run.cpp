/*
 * Plans the reads from the filter's own lag, then has runFilter drop outputs outside the range.
 */
#include "pipeline/range_run.h"

namespace pipeline {

RunResult runRange(media::FrameSource& whole, const FrameRange& range, host::Instance& filter,
                   media::FrameSink& sink, bool countChanges) {
    const RangePlan plan = planRange(range, filter.lag());
    RangeSource source(whole, plan);
    RunRequest request;
    request.countChanges = countChanges;
    // Outputs are numbered from here, so keepFrom and keepTo can be whole-input frame numbers.
    request.firstFed = plan.firstFed;
    request.keepFrom = range.first;
    request.keepTo = range.last;
    Progress silent;
    return runFilter(source, sink, filter, nullptr, request, silent);
}

}  // namespace pipeline
