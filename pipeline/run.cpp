#include "pipeline/run.h"

#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "media/av/errors.h"
#include "media/picture/bgra_converter.h"
#include "media/picture/scaler_setup.h"
#include "pipeline/bounded_queue.h"

namespace pipeline {
namespace {

// Frames waiting between two threads. Each stage makes its next frame only once the queue after
// it has room, so a stage that waits holds no frame: behind the slowest stage the run holds one
// frame per queue, one per stage and the lag's inputs, besides the filter's own buffers. One
// frame is enough to overlap the stages, which take about the same time every frame.
constexpr std::size_t queuedFrames = 1;

// The first failure of any thread of a run; recording it stops the queues so every thread ends.
class RunFailure {
public:
    RunFailure(BoundedQueue<media::SourceFrame>& inputs, BoundedQueue<media::OutputFrame>& outputs)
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
    BoundedQueue<media::OutputFrame>& outputs_;
    std::mutex mutex_;
    std::exception_ptr error_;
};

// The last few input frames with their indices: enough to find the frame each output shows, and
// the last frame, which the flush feeds again. A frame stays in place while it is kept; a BGRA
// frame that leaves goes back to the spares.
class InputWindow {
public:
    InputWindow(std::size_t size, SparePool<host::Frame>& spares) : size_(size), spares_(spares) {}

    media::SourceFrame& keep(std::int64_t index, media::SourceFrame&& frame) {
        frames_.emplace_back(index, std::move(frame));
        if (frames_.size() > size_) {
            if (!frames_.front().second.bgra.bytes.empty())
                spares_.give(std::move(frames_.front().second.bgra));
            frames_.pop_front();
        }
        return frames_.back().second;
    }

    // The last frame kept; null before the first.
    const media::SourceFrame* newest() const { return frames_.empty() ? nullptr : &frames_.back().second; }

    media::SourceFrame& input(std::int64_t index) {
        for (auto& [kept, frame] : frames_) {
            if (kept == index) return frame;
        }
        throw media::RunError("input frame " + std::to_string(index) + " is no longer held");
    }

private:
    std::size_t size_;
    SparePool<host::Frame>& spares_;
    std::deque<std::pair<std::int64_t, media::SourceFrame>> frames_;
};

// The filtering thread's part: feeds the instances and hands each output frame to the writer. A
// decoded input is converted to BGRA just before the filter's call, into the one frame `fed_`;
// once the filter has taken its pixels, the input that the output shows is converted into the
// same frame again for its compare (the conversion gives the same bytes every time), and the
// sink builds its picture here. So from a video the inputs held for the lag and every frame in
// the queues are decoded pictures, and the BGRA frames besides the filter's own are the one fed,
// the filter's output and, for a comparison image, the debug view's output.
class Run {
public:
    struct Ends {
        BoundedQueue<media::OutputFrame>& outputs;
        SparePool<host::Frame>& outputSpares;
        SparePool<host::Frame>& inputSpares;
        media::FrameSink& sink;
    };

    // `fed`: the frame that decoded inputs are converted into, of the source's size; empty (and
    // the converter unused) for a source of BGRA frames.
    Run(const Ends& ends, host::Frame fed, host::Instance& filter, host::Instance* debugView,
        const RunRequest& request, Progress& progress)
        : ends_(ends),
          request_(request),
          progress_(progress),
          lag_(filter.lag()),
          stream_(filter, request.compensateLag),
          window_(static_cast<std::size_t>(lag_) + 1, ends.inputSpares),
          toBgra_(fed.w, fed.h, media::pictureThreads()),
          fed_(std::move(fed)) {
        if (debugView != nullptr && request.compareFrame)
            debugStream_.emplace(*debugView, request.compensateLag);
    }

    // False when the writer has stopped. The caller feeds a frame only once the writer's queue
    // has room for its output.
    bool feed(media::SourceFrame&& frame) {
        const media::SourceFrame& kept =
            window_.keep(request_.firstFed + result_.framesIn++, std::move(frame));
        const host::Frame& input = kept.decoded ? converted(*kept.decoded) : kept.bgra;
        takeOutput();
        const bool ready = stream_.pushHeld(input, output_);
        if (debugStream_) debugReady_ = debugStream_->pushHeld(input, debugOutput_);
        return !ready || emit();
    }

    void flush() {
        for (;;) {
            if (!ends_.outputs.waitForRoom()) return;
            takeOutput();
            refillLast();
            const bool ready = stream_.flush(output_);
            if (debugStream_) debugReady_ = debugStream_->flush(debugOutput_);
            if (!ready || !emit()) return;
        }
    }

    RunResult&& result() { return std::move(result_); }

private:
    const host::Frame& converted(const AVFrame& picture) {
        toBgra_.convert(picture, fed_);
        return fed_;
    }

    // The flush feeds the last input again from `fed_`, where the compares have put other inputs
    // since: it is converted once more while its picture is held, that is until the output that
    // shows it is built, after which nothing is fed.
    void refillLast() {
        const media::SourceFrame* last = window_.newest();
        if (last != nullptr && last->decoded) toBgra_.convert(*last->decoded, fed_);
    }

    // A frame for the next output, unless the last call's output, which showed no input, or the
    // BGRA frame of the last output the sink built a picture of, is still there to be filled again.
    void takeOutput() {
        if (output_.bytes.empty()) output_ = ends_.outputSpares.take();
    }

    bool emit() {
        const std::int64_t index = request_.firstFed + emitted_++;
        if (index < request_.keepFrom || (request_.keepTo && index > *request_.keepTo)) return true;
        media::SourceFrame& shown = window_.input(shownInput(index, request_.compensateLag, lag_));
        const host::Frame& given = shown.decoded ? converted(*shown.decoded) : shown.bgra;
        if (request_.countChanges) result_.changedPixels.push_back(changedPixels(given, output_));
        if (debugStream_ && request_.compareFrame == index) {
            if (!debugReady_) throw media::RunError("the debug view fell out of step with the filter");
            result_.comparison = sideBySide(given, output_, debugOutput_);
            debugStream_.reset();
        }
        media::OutputFrame frame{std::move(output_), nullptr};
        if (shown.decoded) {
            // Without lag compensation the first outputs' inputs are shown once more, later.
            const bool shownAgain = !request_.compensateLag && index < lag_;
            ends_.sink.build(
                frame, shownAgain ? media::referenceTo(*shown.decoded) : std::move(shown.decoded), given);
        }
        if (frame.picture) output_ = std::move(frame.filtered);
        if (!ends_.outputs.push(std::move(frame))) return false;
        ++result_.framesOut;
        progress_.frameDone(result_.framesOut);
        return true;
    }

    Ends ends_;
    const RunRequest& request_;
    Progress& progress_;
    int lag_;
    host::FrameStream stream_;
    std::optional<host::FrameStream> debugStream_;
    InputWindow window_;
    media::ToBgra toBgra_;
    host::Frame fed_;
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
    BoundedQueue<media::OutputFrame> outputs(queuedFrames);
    // The first BGRA input frame is made before the filter starts: a frame too large for memory
    // fails there, before the filter's own buffers are asked for. A decoding source's pictures are
    // converted into it; a source of BGRA frames reads into it first.
    host::Frame fed = host::Frame::blank(source.width(), source.height());
    if (!source.decodes()) inputSpares.give(std::exchange(fed, host::Frame{}));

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
            while (std::optional<media::OutputFrame> frame = outputs.pop()) {
                sink.write(*frame);
                if (!frame->filtered.bytes.empty()) outputSpares.give(std::move(frame->filtered));
            }
            if (!failure.failed()) sink.finish();
        } catch (...) {
            failure.record(std::current_exception());
        }
    });

    std::optional<Run> run;
    try {
        const Run::Ends ends{outputs, outputSpares, inputSpares, sink};
        run.emplace(ends, std::move(fed), filter, debugView, request, progress);
        bool writing = true;
        while (writing) {
            // The next input leaves its queue only once the writer's queue has room for its output.
            writing = outputs.waitForRoom();
            std::optional<media::SourceFrame> frame;
            if (writing) frame = inputs.pop();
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
