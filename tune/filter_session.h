// A range run kept going: pipeline::runFilter on a thread of its own, fed from frame `first` -
// historyDepth (or 0) as a range run is, over a source that gives the next input frame only once
// an output that needs it is asked for. Output N is therefore the frame `flimmers IN --frames
// N:N` writes, and so is every output after it (a range run from the same lead-in): a step forward
// feeds the filter only the frames it has not had yet. At the input's real end the run flushes as
// a whole run does. Closing the session ends its source early (cut short: no flush) and joins it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "host/host.h"
#include "tune/frame_cache.h"

namespace tune {

// Gives input frame `index` (null past the input's end), keeping `inUse` cached.
using InputFrames = std::function<std::shared_ptr<const host::Frame>(std::int64_t, const FrameWindow&)>;

struct SessionOutput {
    host::Frame image;
    std::int64_t changedPixels = 0;
};

class FilterSession {
public:
    // Starts the run of `filter` (set up, not started) for outputs from `first` on, over `frames`
    // frames of w x h.
    FilterSession(std::unique_ptr<host::Instance> filter, InputFrames input, std::int32_t w, std::int32_t h,
                  std::int64_t frames, std::int64_t first);
    ~FilterSession();
    FilterSession(const FilterSession&) = delete;
    FilterSession& operator=(const FilterSession&) = delete;

    // The first input frame the filter was fed.
    std::int64_t firstFed() const { return firstFed_; }
    // Whether output `n` can still come from this session (the outputs before the last one asked
    // for have gone by), and how many outputs lie before it that the filter has not made yet.
    std::optional<std::int64_t> outputsBefore(std::int64_t n) const;
    // Output `n` (outputsBefore(n) has a value), once the filter has been fed what it needs.
    // Throws what the run threw.
    SessionOutput output(std::int64_t n);

private:
    class OnDemand;
    class Handover;

    std::unique_ptr<host::Instance> filter_;
    InputFrames input_;
    std::int64_t first_;
    std::int64_t firstFed_;
    int lag_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::int64_t allowed_ = -1;  // the last input frame the source may give
    bool closing_ = false;
    bool ended_ = false;
    std::exception_ptr failure_;
    std::int64_t wanted_ = 0;                     // the output asked for last
    std::int64_t made_ = 0;                       // outputs made: the next one is first_ + made_
    std::map<std::int64_t, SessionOutput> kept_;  // outputs from wanted_ on, made ahead at the end
    std::unique_ptr<OnDemand> source_;
    std::unique_ptr<Handover> sink_;
    std::thread run_;
};

}  // namespace tune
