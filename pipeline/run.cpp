#include "pipeline/run.h"

#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "media/errors.h"
#include "pipeline/bounded_queue.h"

namespace pipeline {
namespace {

// Frames waiting between two threads. Each stage makes its next frame only once the queue after
// it has room, so a stage that waits holds no frame: behind the slowest stage the run holds one
// frame per queue, one per stage and the lag's inputs, besides the filter's own buffers. One
// frame is enough to overlap the stages, which take about the same time every frame.
constexpr std::size_t queuedFrames = 1;

// A source frame shared by the run's window of inputs and the output frames that show it; the
// last holder gives its BGRA frame back to the spares.
using HeldInput = std::shared_ptr<const media::SourceFrame>;

HeldInput hold(media::SourceFrame&& frame, SparePool<host::Frame>& spares) {
    return std::shared_ptr<media::SourceFrame>(new media::SourceFrame(std::move(frame)),
                                               [&spares](media::SourceFrame* held) {
                                                   spares.give(std::move(held->bgra));
                                                   delete held;
                                               });
}

// An output frame on its way to the writer, with the input frame it shows.
struct OutputFrame {
    host::Frame filtered;
    HeldInput shown;
};

// The first failure of any thread of a run; recording it stops the queues so every thread ends.
class RunFailure {
public:
    RunFailure(BoundedQueue<media::SourceFrame>& inputs, BoundedQueue<OutputFrame>& outputs)
        : inputs_(inputs), outputs_(outputs) {}

    void record(std::exception_ptr error) {
        {
            std::lock_guard lock(mutex_);
            if (!error_) error_ = std::move(error);
        }
        inputs_.abort();
        outputs_.abort();
    }
    bool failed() {
        std::lock_guard lock(mutex_);
        return error_ != nullptr;
    }
    void rethrow() {
        std::lock_guard lock(mutex_);
        if (error_) std::rethrow_exception(error_);
    }

private:
    BoundedQueue<media::SourceFrame>& inputs_;
    BoundedQueue<OutputFrame>& outputs_;
    std::mutex mutex_;
    std::exception_ptr error_;
};

// The last few input frames with their indices: enough to find the frame each output shows, and
// the last frame, which the flush feeds again.
class InputWindow {
public:
    explicit InputWindow(std::size_t size) : size_(size) {}

    const HeldInput& keep(std::int64_t index, HeldInput frame) {
        frames_.emplace_back(index, std::move(frame));
        if (frames_.size() > size_) frames_.pop_front();
        return frames_.back().second;
    }

    const HeldInput& input(std::int64_t index) const {
        for (const auto& [kept, frame] : frames_) {
            if (kept == index) return frame;
        }
        throw media::RunError("input frame " + std::to_string(index) + " is no longer held");
    }

private:
    std::size_t size_;
    std::deque<std::pair<std::int64_t, HeldInput>> frames_;
};

// The filtering thread's part: feeds the instances and hands each output frame to the writer.
class Run {
public:
    Run(BoundedQueue<OutputFrame>& outputs, SparePool<host::Frame>& outputSpares,
        SparePool<host::Frame>& inputSpares, host::Instance& filter, host::Instance* debugView,
        const RunRequest& request, Progress& progress)
        : outputs_(outputs),
          outputSpares_(outputSpares),
          inputSpares_(inputSpares),
          request_(request),
          progress_(progress),
          lag_(filter.lag()),
          stream_(filter, request.compensateLag),
          window_(static_cast<std::size_t>(lag_) + 1) {
        if (debugView != nullptr && request.compareFrame)
            debugStream_.emplace(*debugView, request.compensateLag);
    }

    // False when the writer has stopped. The output frame is taken only once the writer's queue
    // has room for it.
    bool feed(media::SourceFrame&& frame) {
        const host::Frame& input =
            window_.keep(request_.firstFed + result_.framesIn++, hold(std::move(frame), inputSpares_))->bgra;
        if (!outputs_.waitForRoom()) return false;
        takeOutput();
        const bool ready = stream_.pushHeld(input, output_);
        if (debugStream_) debugReady_ = debugStream_->pushHeld(input, debugOutput_);
        return !ready || emit();
    }

    void flush() {
        for (;;) {
            if (!outputs_.waitForRoom()) return;
            takeOutput();
            const bool ready = stream_.flush(output_);
            if (debugStream_) debugReady_ = debugStream_->flush(debugOutput_);
            if (!ready || !emit()) return;
        }
    }

    RunResult&& result() { return std::move(result_); }

private:
    // A frame for the next output, unless the last call's output, which showed no input, is still
    // there to be filled again.
    void takeOutput() {
        if (output_.bytes.empty()) output_ = outputSpares_.take();
    }

    bool emit() {
        const std::int64_t index = request_.firstFed + emitted_++;
        if (index < request_.keepFrom || (request_.keepTo && index > *request_.keepTo)) return true;
        const HeldInput& shown = window_.input(shownInput(index, request_.compensateLag, lag_));
        if (request_.countChanges) result_.changedPixels.push_back(changedPixels(shown->bgra, output_));
        if (debugStream_ && request_.compareFrame == index) {
            if (!debugReady_) throw media::RunError("the debug view fell out of step with the filter");
            result_.comparison = sideBySide(shown->bgra, output_, debugOutput_);
            debugStream_.reset();
        }
        if (!outputs_.push(OutputFrame{std::move(output_), shown})) return false;
        ++result_.framesOut;
        progress_.frameDone(result_.framesOut);
        return true;
    }

    BoundedQueue<OutputFrame>& outputs_;
    SparePool<host::Frame>& outputSpares_;
    SparePool<host::Frame>& inputSpares_;
    const RunRequest& request_;
    Progress& progress_;
    int lag_;
    host::FrameStream stream_;
    std::optional<host::FrameStream> debugStream_;
    InputWindow window_;
    host::Frame output_;
    host::Frame debugOutput_;
    bool debugReady_ = false;
    std::int64_t emitted_ = 0;
    RunResult result_;
};

}  // namespace

std::int64_t shownInput(std::int64_t output, bool compensateLag, int lag) {
    if (compensateLag || output < lag) return output;
    return output - lag;
}

std::int64_t changedPixels(const host::Frame& a, const host::Frame& b) {
    std::int64_t changed = 0;
    for (std::int32_t y = 0; y < a.h; ++y) {
        const std::uint8_t* p = a.row(y);
        const std::uint8_t* q = b.row(y);
        for (std::int32_t x = 0; x < a.w; ++x, p += 4, q += 4) {
            if (media::colourChanged(p, q)) ++changed;
        }
    }
    return changed;
}

host::Frame sideBySide(const host::Frame& left, const host::Frame& middle, const host::Frame& right) {
    host::Frame joined = host::Frame::blank(3 * left.w, left.h);
    const std::size_t rowBytes = 4 * static_cast<std::size_t>(left.w);
    for (std::int32_t y = 0; y < left.h; ++y) {
        std::memcpy(joined.row(y), left.row(y), rowBytes);
        std::memcpy(joined.row(y) + rowBytes, middle.row(y), rowBytes);
        std::memcpy(joined.row(y) + 2 * rowBytes, right.row(y), rowBytes);
    }
    return joined;
}

RunResult runFilter(media::FrameSource& source, media::FrameSink& sink, host::Instance& filter,
                    host::Instance* debugView, const RunRequest& request, Progress& progress) {
    // The spares outlive the queues and the run, whose frames go back to them as they are dropped.
    SparePool<host::Frame> inputSpares;
    SparePool<host::Frame> outputSpares;
    BoundedQueue<media::SourceFrame> inputs(queuedFrames);
    BoundedQueue<OutputFrame> outputs(queuedFrames);
    // The first input frame is made before the filter starts: a frame too large for memory fails
    // there, before the filter's own buffers are asked for.
    inputSpares.give(host::Frame::blank(source.width(), source.height()));

    filter.start(source.width(), source.height());
    if (debugView != nullptr && request.compareFrame) debugView->start(source.width(), source.height());

    RunFailure failure(inputs, outputs);

    std::thread reader([&] {
        try {
            for (;;) {
                if (!inputs.waitForRoom()) break;
                media::SourceFrame frame{inputSpares.take(), nullptr};
                if (!source.read(frame) || !inputs.push(std::move(frame))) break;
            }
            inputs.close();
        } catch (...) {
            failure.record(std::current_exception());
        }
    });
    std::thread writer([&] {
        try {
            while (std::optional<OutputFrame> frame = outputs.pop()) {
                sink.write(frame->filtered, *frame->shown);
                outputSpares.give(std::move(frame->filtered));
            }
            if (!failure.failed()) sink.finish();
        } catch (...) {
            failure.record(std::current_exception());
        }
    });

    std::optional<Run> run;
    try {
        run.emplace(outputs, outputSpares, inputSpares, filter, debugView, request, progress);
        bool writing = true;
        while (writing) {
            std::optional<media::SourceFrame> frame = inputs.pop();
            if (!frame) break;
            writing = run->feed(std::move(*frame));
        }
        if (writing && !failure.failed() && !source.cutShort()) run->flush();
        outputs.close();
    } catch (...) {
        failure.record(std::current_exception());
    }
    reader.join();
    writer.join();
    failure.rethrow();

    filter.end();
    if (debugView != nullptr && debugView->running()) debugView->end();
    progress.finish();
    return run->result();
}

}  // namespace pipeline
