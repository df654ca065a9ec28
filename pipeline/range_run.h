// One range of the input filtered on its own: a filter fed from the range's lead-in (range_source.h)
// writes to the sink only the range's frames, which are those a run over the whole input gives
// there. The parallel chunks of a raw file and the tuning page's timeline run ranges so.
#pragma once

#include "host/host.h"
#include "media/frame_ends.h"
#include "pipeline/range_source.h"
#include "pipeline/run.h"

namespace pipeline {

// Runs `filter` (fresh, or having ended its last run) over `range` of `whole`, which is read from
// its start; `countChanges` as RunRequest's. No progress is reported.
RunResult runRange(media::FrameSource& whole, const FrameRange& range, host::Instance& filter,
                   media::FrameSink& sink, bool countChanges);

}  // namespace pipeline
