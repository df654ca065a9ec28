// The repair timeline: in the background, the whole video run through the filter with one set of
// settings, in chunks on several threads at once, each chunk a range run of its own (exact for any
// split, see pipeline/range_source.h), and each frame's count of changed pixels kept as it comes.
// A new set of settings cancels the run under way (within a frame per thread) and starts again.
// Its threads run at a lower priority than the page's requests.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/instance_data.h"
#include "tune/frame_service.h"

namespace tune {

struct TimelineState {
    SettingsSnapshot settings{};
    std::vector<std::int64_t> counts;  // one per frame; -1 while not known
    std::int64_t known = 0;            // counts known so far
    std::string failure;               // why the run stopped, when it failed
};

class Timeline {
public:
    // Frames per chunk: each chunk's run is fed historyDepth frames of lead-in more.
    static constexpr std::int64_t chunkFrames = 48;

    // `index` is the input's (FrameService::index()), where each chunk's reader seeks.
    Timeline(std::string path, std::shared_ptr<const media::FrameIndex> index, std::int64_t frames,
             InstanceMaker makeInstance, int jobs);
    ~Timeline();  // cancels the run and waits for its threads
    Timeline(const Timeline&) = delete;
    Timeline& operator=(const Timeline&) = delete;

    // Cancels the run under way and starts one with `settings` (debug off).
    void restart(const SettingsSnapshot& settings);
    TimelineState state() const;

private:
    void stopWorkers();
    void work(std::uint64_t generation);
    void runChunk(host::Instance& filter, std::int64_t chunk, std::uint64_t generation);

    std::string path_;
    std::shared_ptr<const media::FrameIndex> index_;
    std::int64_t frames_;
    std::int64_t chunks_;  // of chunkFrames each, the last one maybe shorter
    InstanceMaker makeInstance_;
    int jobs_;
    std::mutex restarting_;  // one restart at a time: the workers are stopped and made under it
    mutable std::mutex mutex_;
    TimelineState state_;
    std::atomic<std::uint64_t> generation_{0};
    std::atomic<std::int64_t> nextChunk_{0};
    std::vector<std::thread> workers_;
};

}  // namespace tune
