/*
 * Counts the changed pixels of each frame in the background, chunk by chunk. restart() ends the
 * old workers, clears the state and starts new ones, which draw chunk numbers from nextChunk_ and
 * run each chunk as a range run into a CountingSink. The counts gather in state_ under mutex_, and
 * state() hands out a copy. A change of generation_ tells workers to stop.
 */
#include "tune/timeline.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <exception>

#include "media/av/errors.h"
#include "media/read/video_reader.h"
#include "pipeline/range_run.h"

namespace tune {
namespace {

// Nice value of the timeline's threads: the page's own requests come first.
constexpr int backgroundNice = 10;

// Thrown by the counting sink once its run has been superseded: ends the run like a failure.
struct Superseded {};

// Hands each frame's count to the timeline; ends the run once it is no longer wanted.
class CountingSink : public media::FrameSink {
public:
    CountingSink(const std::atomic<std::uint64_t>& current, std::uint64_t generation,
                 std::function<void(std::int64_t, std::int64_t)> count)
        : current_(current), generation_(generation), count_(std::move(count)) {}

    void write(media::FrameRecord& frame, media::PacketSink&) override {
        // Tested at every output, so a superseded run ends at its next frame, not at the end of
        // its chunk.
        if (current_.load() != generation_) throw Superseded{};
        count_(frame.index, frame.changedPixels);
    }
    void finish(media::PacketSink&) override {}

private:
    const std::atomic<std::uint64_t>& current_;
    std::uint64_t generation_;
    std::function<void(std::int64_t, std::int64_t)> count_;
};

}  // namespace

// The division rounds up: at 100 frames a chunk, 250 frames would make 3 chunks.
Timeline::Timeline(std::string path, std::shared_ptr<const media::FrameIndex> index, std::int64_t frames,
                   InstanceMaker makeInstance, int jobs)
    : path_(std::move(path)),
      index_(std::move(index)),
      frames_(frames),
      chunks_((frames + chunkFrames - 1) / chunkFrames),
      makeInstance_(std::move(makeInstance)),
      jobs_(std::max(1, jobs)) {}

Timeline::~Timeline() {
    const std::lock_guard lock(restarting_);
    stopWorkers();
}

void Timeline::stopWorkers() {
    // Raised before joining, or the join would wait for the work left. The caller must not hold
    // mutex_, which workers take to store their counts.
    ++generation_;
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
}

void Timeline::restart(const SettingsSnapshot& settings) {
    const std::lock_guard restarting(restarting_);
    stopWorkers();
    {
        const std::lock_guard lock(mutex_);
        state_ = TimelineState{};
        state_.settings = settings;
        state_.settings.debug = 0;
        // -1 marks a frame not counted yet, as 0 is a real count.
        state_.counts.assign(static_cast<std::size_t>(frames_), -1);
    }
    nextChunk_ = 0;
    const std::uint64_t generation = generation_.load();
    // No more threads than chunks: 8 jobs for 2 chunks start 2.
    const int threads = static_cast<int>(std::min<std::int64_t>(jobs_, std::max<std::int64_t>(1, chunks_)));
    for (int i = 0; i < threads; ++i) workers_.emplace_back([this, generation] { work(generation); });
}

TimelineState Timeline::state() const {
    const std::lock_guard lock(mutex_);
    return state_;
}

void Timeline::work(std::uint64_t generation) {
    // Linux keeps nice values per thread, so this slows the worker alone.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), backgroundNice);
    try {
        SettingsSnapshot settings;
        {
            const std::lock_guard lock(mutex_);
            settings = state_.settings;
        }
        const std::unique_ptr<host::Instance> filter = makeInstance_(settings);
        for (std::int64_t chunk = nextChunk_++; chunk < chunks_ && generation_.load() == generation;
             chunk = nextChunk_++) {
            runChunk(*filter, chunk, generation);
        }
    } catch (const Superseded&) {
    } catch (const std::exception& e) {
        const std::lock_guard lock(mutex_);
        // Only the first failure of the current generation is kept. The increment then stops the
        // other workers; restart() reads the number after joining, so a late increment cannot stop
        // its new ones.
        if (generation_.load() == generation && state_.failure.empty()) state_.failure = e.what();
        ++generation_;
    }
}

void Timeline::runChunk(host::Instance& filter, std::int64_t chunk, std::uint64_t generation) {
    // Both ends are included, and the last chunk is cut short: chunk 2 of those 250 frames is 200
    // to 249.
    const pipeline::FrameRange range{chunk * chunkFrames, std::min(frames_, (chunk + 1) * chunkFrames) - 1};
    media::VideoReader reader(path_, {}, index_);
    CountingSink sink(generation_, generation, [this](std::int64_t index, std::int64_t changed) {
        const std::lock_guard lock(mutex_);
        // A frame already counted is passed over, so known rises once per frame.
        if (index < 0 || index >= frames_ || state_.counts[static_cast<std::size_t>(index)] >= 0) return;
        state_.counts[static_cast<std::size_t>(index)] = changed;
        ++state_.known;
    });
    pipeline::runRange(reader, range, filter, sink, true);
}

}  // namespace tune
