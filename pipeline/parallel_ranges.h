// Filtering a raw input file in chunks on several threads at once. Each worker takes the next
// chunk of frames and runs it as a range (its lead-in and the frames after it, see
// range_source.h) through its own filter instance. Into a regular output file each worker writes
// its frames in place as they come; for any other output it keeps the chunk's frames and the
// calling thread writes the chunks in order as they complete. A worker then starts a chunk only
// while fewer than `jobs` chunks wait to be written, so the memory held is about jobs x chunk
// frames.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "media/raw/raw_io.h"
#include "pipeline/range_source.h"
#include "pipeline/run.h"

namespace pipeline {

struct ParallelRequest {
    FrameRange range;  // the frames to write, within the input
    int jobs = 1;
    std::int64_t chunkFrames;  // frames per chunk
    bool countChanges = true;
};

// Makes a started-to-be instance with the run's settings, one per worker.
using InstanceMaker = std::function<std::unique_ptr<host::Instance>()>;

// Frames per chunk for a frame size and a number of workers: what a memory budget allows, never
// so few that the lead-in dominates.
std::int64_t chunkFramesFor(std::int32_t w, std::int32_t h, int jobs);

// Reads the file behind `fd` (a regular file of packed frames), filters request.range and writes
// it to `sink`. A failure of any worker stops the others and is thrown once all have ended.
RunResult runInParallel(int fd, const std::string& name, std::int32_t w, std::int32_t h,
                        const InstanceMaker& makeInstance, const ParallelRequest& request,
                        media::RawWriter& sink, Progress& progress);

}  // namespace pipeline
