/*
 * Cuts a frame range into chunks, filters them on several threads and joins the results in chunk
 * order. Each worker makes its own filter instance, takes chunk numbers from the shared board and
 * hands back each result there. The calling thread awaits the chunks in order, writes the frames
 * that were kept and adds up the counts. A failure on either side is recorded on the board, which
 * stops both; the error leaves runInParallel only after every worker has been joined.
 */
#include "pipeline/parallel_ranges.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <limits>
#include <map>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

#include "media/av/first_error.h"
#include "pipeline/bounded_queue.h"
#include "pipeline/range_run.h"

namespace pipeline {
namespace {

constexpr std::int64_t chunkBudgetBytes = std::int64_t{1} << 30;  // all workers' chunks together
constexpr std::int64_t fewestChunkFrames = 32;
constexpr std::int64_t mostChunkFrames = 512;

// A chunk's output frames: written in place into a regular file from `first` on, or else kept,
// in order, in frames that earlier chunks have given back.
class ChunkSink : public media::FrameSink {
public:
    ChunkSink(SparePool<host::Frame>& spares, const media::RawWriter& output, std::int64_t first)
        : spares_(spares), output_(output), next_(first) {}
    void write(media::FrameRecord& output, media::PacketSink&) override {
        const host::Frame& frame = output.filtered;
        // The worker writes straight to the frame's final place; chunks cover separate index
        // ranges, so their order of completion does not matter.
        if (output_.seekable()) {
            output_.writeAt(next_++, frame);
            return;
        }
        host::Frame kept = spares_.take();
        // A spare of the same size is filled without a new allocation. A new, empty frame from the
        // pool normally takes the other branch and gets its storage from the copy.
        if (kept.bytes.size() == frame.bytes.size()) {
            kept.w = frame.w;
            kept.h = frame.h;
            kept.pitch = frame.pitch;
            std::copy(frame.bytes.begin(), frame.bytes.end(), kept.bytes.begin());
        } else {
            kept = frame;
        }
        frames.push_back(std::move(kept));
    }
    void finish(media::PacketSink&) override {}
    std::vector<host::Frame> frames;

private:
    SparePool<host::Frame>& spares_;
    const media::RawWriter& output_;
    std::int64_t next_;
};

struct ChunkResult {
    // Counted separately because frames stays empty for output written in place.
    std::int64_t frameCount = 0;
    std::vector<host::Frame> frames;  // empty when written in place
    std::vector<std::int64_t> changedPixels;
};

// The chunks between the workers and the writing thread, and the first failure.
class ChunkBoard {
public:
    ChunkBoard(std::int64_t chunks, int jobs) : chunks_(chunks), jobs_(jobs) {}

    // The next chunk to run, or -1 when none is left or the run failed. Waits while `jobs` chunks
    // are already running or waiting to be written.
    std::int64_t take() {
        std::unique_lock lock(mutex_);
        // With 3 jobs and chunks 0 and 1 written, chunks 2 to 4 may start; chunk 5 waits until
        // chunk 2 is written. This bounds the kept frames even when one early chunk is slow.
        changed_.wait(lock, [&] { return error_.failed() || next_ >= chunks_ || next_ < written_ + jobs_; });
        if (error_.failed() || next_ >= chunks_) return -1;
        return next_++;
    }
    void done(std::int64_t chunk, ChunkResult&& result) {
        std::lock_guard lock(mutex_);
        finished_.emplace(chunk, std::move(result));
        changed_.notify_all();
    }
    // Wakes the workers in take() and the writer in await(), which then give up. A worker in the
    // middle of a chunk finishes it before it notices.
    void fail(std::exception_ptr error) {
        std::lock_guard lock(mutex_);
        error_.record(std::move(error));
        changed_.notify_all();
    }
    // The chunk to write next, once it is done; false when the run failed.
    bool await(std::int64_t chunk, ChunkResult& result) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return error_.failed() || finished_.count(chunk) > 0; });
        // Checked before the result, so after a failure even a finished chunk is no longer handed
        // out.
        if (error_.failed()) return false;
        result = std::move(finished_.at(chunk));
        finished_.erase(chunk);
        return true;
    }
    void written(std::int64_t chunk) {
        std::lock_guard lock(mutex_);
        written_ = chunk + 1;
        changed_.notify_all();
    }
    void rethrow() const { error_.rethrow(); }

private:
    std::mutex mutex_;
    // Workers and writer wait on this one variable for different conditions, hence notify_all: a
    // single wake-up could reach a thread that still has to wait.
    std::condition_variable changed_;
    std::int64_t chunks_;
    int jobs_;
    std::int64_t next_ = 0;
    std::int64_t written_ = 0;
    std::map<std::int64_t, ChunkResult> finished_;
    media::FirstError error_;
};

}  // namespace

// Shares the budget among the jobs: 4 jobs with frames of 8000000 bytes give 1073741824 / 32000000
// = 33 frames. With 8 jobs the quotient is 16 and the lower limit of 32 wins, so large frames can
// exceed the budget. The two max calls keep the divisor above zero.
std::int64_t chunkFramesFor(std::int32_t w, std::int32_t h, int jobs) {
    const std::int64_t frameBytes = std::int64_t{host::Frame::pitchFor(w)} * h;
    const std::int64_t fit = chunkBudgetBytes / (std::max(1, jobs) * std::max<std::int64_t>(1, frameBytes));
    return std::clamp(fit, fewestChunkFrames, mostChunkFrames);
}

RunResult runInParallel(int fd, const std::string& name, std::int32_t w, std::int32_t h,
                        const InstanceMaker& makeInstance, const ParallelRequest& request,
                        media::RawWriter& sink, Progress& progress) {
    // Both ends of the range are included: 10 to 109 is 100 frames, and chunks of 32 make (100 +
    // 31) / 32 = 4 of them. The last covers only 106 to 109. A range that ends before it begins
    // gives no chunks.
    const std::int64_t frames = std::max<std::int64_t>(0, request.range.last - request.range.first + 1);
    const std::int64_t chunks = (frames + request.chunkFrames - 1) / request.chunkFrames;
    // In place, chunks wait for nothing: any number may be under way.
    ChunkBoard board(chunks, sink.seekable() ? std::numeric_limits<int>::max() : request.jobs);
    SparePool<host::Frame> written;

    const auto work = [&] {
        // An exception leaving a thread function would end the program, so even a failure to make
        // the instance goes to the board.
        try {
            const std::unique_ptr<host::Instance> filter = makeInstance();
            for (std::int64_t chunk = board.take(); chunk >= 0; chunk = board.take()) {
                FrameRange range;
                range.first = request.range.first + chunk * request.chunkFrames;
                range.last = std::min(request.range.last, range.first + request.chunkFrames - 1);
                media::RawReader whole(fd, name, w, h);
                // Output positions count from the start of the request: input frame 106 of a range
                // starting at 10 is output frame 96.
                ChunkSink kept(written, sink, range.first - request.range.first);
                RunResult result = runRange(whole, range, *filter, kept, request.countChanges);
                board.done(chunk, ChunkResult{result.framesOut, std::move(kept.frames),
                                              std::move(result.changedPixels)});
            }
        } catch (...) {
            board.fail(std::current_exception());
        }
    };
    std::vector<std::thread> workers;
    // Needs at least one job when there are chunks; without a worker, await() below would never
    // return.
    const auto workerCount = static_cast<std::int64_t>(std::min<std::int64_t>(request.jobs, chunks));
    for (std::int64_t i = 0; i < workerCount; ++i) workers.emplace_back(work);

    RunResult result;
    std::int64_t changedSoFar = 0;
    try {
        ChunkResult chunk;
        for (std::int64_t c = 0; c < chunks && board.await(c, chunk); ++c) {
            for (host::Frame& frame : chunk.frames) {
                sink.write(frame);
                written.give(std::move(frame));
            }
            result.framesOut += chunk.frameCount;
            result.changedPixels.insert(result.changedPixels.end(), chunk.changedPixels.begin(),
                                        chunk.changedPixels.end());
            changedSoFar =
                std::accumulate(chunk.changedPixels.begin(), chunk.changedPixels.end(), changedSoFar);
            progress.framesDone(result.framesOut, changedSoFar);
            chunk = ChunkResult{};
            // Comes after the frames are written and given back, since it lets a waiting worker
            // start another chunk.
            board.written(c);
        }
        board.rethrow();
    } catch (...) {
        // Held on the board instead of leaving here: destroying threads that are not joined would
        // end the program, and the workers need the signal to stop.
        board.fail(std::current_exception());
    }
    for (std::thread& worker : workers) worker.join();
    board.rethrow();
    progress.finish();
    // Taken from the range itself, as the chunk results carry no input count.
    result.framesIn = frames;
    return result;
}

}  // namespace pipeline
