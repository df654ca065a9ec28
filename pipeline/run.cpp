#include "pipeline/run.h"

#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "pipeline/bounded_queue.h"
#include "media/errors.h"

namespace pipeline {
namespace {

// Frames waiting between two threads: enough to smooth out uneven stages, few enough to keep the
// run's memory at a handful of frames.
constexpr std::size_t queuedFrames = 3;

// The first failure of any thread of a run; recording it stops the queues so every thread ends.
class RunFailure {
public:
    RunFailure(BoundedQueue<host::Frame>& inputs, BoundedQueue<host::Frame>& outputs)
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
    BoundedQueue<host::Frame>& inputs_;
    BoundedQueue<host::Frame>& outputs_;
    std::mutex mutex_;
    std::exception_ptr error_;
};

// The last few input frames with their indices: enough to find the frame each output shows, and
// the last frame, which the flush feeds again. A frame that leaves the window goes to the spares.
class InputWindow {
public:
    InputWindow(std::size_t size, SparePool<host::Frame>& spares) : size_(size), spares_(spares) {}

    const host::Frame& keep(std::int64_t index, host::Frame&& frame) {
        frames_.emplace_back(index, std::move(frame));
        if (frames_.size() > size_) {
            spares_.give(std::move(frames_.front().second));
            frames_.pop_front();
        }
        return frames_.back().second;
    }

    const host::Frame& input(std::int64_t index) const {
        for (const auto& [kept, frame] : frames_) {
            if (kept == index) return frame;
        }
        throw media::RunError("input frame " + std::to_string(index) + " is no longer held");
    }

private:
    std::size_t size_;
    SparePool<host::Frame>& spares_;
    std::deque<std::pair<std::int64_t, host::Frame>> frames_;
};

// The filtering thread's part: feeds the instances and hands each output frame to the writer.
class Run {
public:
    Run(BoundedQueue<host::Frame>& outputs, SparePool<host::Frame>& outputSpares, SparePool<host::Frame>& inputSpares,
        host::Instance& filter, host::Instance* debugView, const RunRequest& request, Progress& progress)
        : outputs_(outputs), outputSpares_(outputSpares), request_(request), progress_(progress), lag_(filter.lag()),
          stream_(filter, request.compensateLag), window_(static_cast<std::size_t>(lag_) + 1, inputSpares) {
        if (debugView != nullptr && request.compareFrame) debugStream_.emplace(*debugView, request.compensateLag);
        output_ = outputSpares_.take();
    }

    // False when the writer has stopped.
    bool feed(host::Frame&& frame) {
        const host::Frame& input = window_.keep(request_.firstFed + result_.framesIn++, std::move(frame));
        const bool ready = stream_.pushHeld(input, output_);
        if (debugStream_) debugReady_ = debugStream_->pushHeld(input, debugOutput_);
        return !ready || emit();
    }

    void flush() {
        for (;;) {
            const bool ready = stream_.flush(output_);
            if (debugStream_) debugReady_ = debugStream_->flush(debugOutput_);
            if (!ready || !emit()) return;
        }
    }

    RunResult&& result() { return std::move(result_); }

private:
    bool emit() {
        const std::int64_t index = request_.firstFed + emitted_++;
        if (index < request_.keepFrom || (request_.keepTo && index > *request_.keepTo)) return true;
        if (request_.countChanges || (debugStream_ && request_.compareFrame == index)) {
            const host::Frame& shown = window_.input(shownInput(index, request_.compensateLag, lag_));
            if (request_.countChanges) result_.changedPixels.push_back(changedPixels(shown, output_));
            if (debugStream_ && request_.compareFrame == index) {
                if (!debugReady_) throw media::RunError("the debug view fell out of step with the filter");
                result_.comparison = sideBySide(shown, output_, debugOutput_);
                debugStream_.reset();
            }
        }
        if (!outputs_.push(std::move(output_))) return false;
        output_ = outputSpares_.take();
        ++result_.framesOut;
        progress_.frameDone(result_.framesOut);
        return true;
    }

    BoundedQueue<host::Frame>& outputs_;
    SparePool<host::Frame>& outputSpares_;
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
            if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]) ++changed;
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

RunResult runFilter(media::FrameSource& source, media::FrameSink& sink, host::Instance& filter, host::Instance* debugView,
                    const RunRequest& request, Progress& progress) {
    BoundedQueue<host::Frame> inputs(queuedFrames);
    BoundedQueue<host::Frame> outputs(queuedFrames);
    SparePool<host::Frame> inputSpares;
    SparePool<host::Frame> outputSpares;
    // The first input frame is made before the filter starts: a frame too large for memory fails
    // there, before the filter's own buffers are asked for.
    inputSpares.give(host::Frame::blank(source.width(), source.height()));

    filter.start(source.width(), source.height());
    if (debugView != nullptr && request.compareFrame) debugView->start(source.width(), source.height());

    RunFailure failure(inputs, outputs);

    std::thread reader([&] {
        try {
            for (;;) {
                host::Frame frame = inputSpares.take();
                if (!source.read(frame) || !inputs.push(std::move(frame))) break;
            }
            inputs.close();
        } catch (...) {
            failure.record(std::current_exception());
        }
    });
    std::thread writer([&] {
        try {
            while (std::optional<host::Frame> frame = outputs.pop()) {
                sink.write(*frame);
                outputSpares.give(std::move(*frame));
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
            std::optional<host::Frame> frame = inputs.pop();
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
