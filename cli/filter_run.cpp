/*
 * Drives frames from a source through the filter to a sink and measures what the filter changed.
 * runFilter starts the instances, then Run feeds each input to the filter stream and, until the
 * comparison is made, to the debug stream. Whenever an output is ready, emit pairs it with the
 * input it shows, counts the differences and writes it. InputWindow holds just enough past inputs
 * for that pairing and recycles the frames it drops. After the last input, flush drains the
 * delayed outputs before the sink is finished.
 */
#include "cli/filter_run.h"

#include <cstring>
#include <deque>
#include <utility>

#include "cli/errors.h"

namespace cli {
namespace {

// The last few input frames with their indices: enough to find the frame each output shows.
class InputWindow {
public:
    explicit InputWindow(std::size_t size) : size_(size) {}

    // Keeps `frame` as input `index`; returns a frame the caller may reuse for the next read.
    host::Frame& keep(std::int64_t index, host::Frame&& frame) {
        frames_.emplace_back(index, std::move(frame));
        if (frames_.size() > size_) {
            spare_ = std::move(frames_.front().second);
            frames_.pop_front();
        }
        // This is the frame just stored, not the spare one. Dropping the oldest entry of the deque
        // leaves the reference valid until this frame is itself dropped.
        return frames_.back().second;
    }
    // Gives up the frame last pushed out of the window. Until the window has overflowed once, this
    // is a default-constructed frame.
    host::Frame takeSpare() { return std::move(spare_); }

    const host::Frame& input(std::int64_t index) const {
        for (const auto& [kept, frame] : frames_) {
            if (kept == index) return frame;
        }
        throw RunError("input frame " + std::to_string(index) + " is no longer held");
    }

private:
    std::size_t size_;
    std::deque<std::pair<std::int64_t, host::Frame>> frames_;
    host::Frame spare_;
};

class Run {
public:
    // The window holds lag + 1 inputs: with a lag of 2, inputs 3, 4 and 5 are held once input 5 is
    // fed, so an output showing input 3 still finds it. lag_ is declared before window_ and so is
    // set by the time it is used.
    Run(FrameSink& sink, host::Instance& filter, host::Instance* debugView, const RunRequest& request,
        Progress& progress)
        : sink_(sink), request_(request), progress_(progress), lag_(filter.lag()),
          stream_(filter, request.compensateLag), window_(static_cast<std::size_t>(lag_) + 1) {
        if (debugView != nullptr && request.compareFrame) debugStream_.emplace(*debugView, request.compensateLag);
    }

    void feed(host::Frame&& frame) {
        const host::Frame& input = window_.keep(result_.framesIn++, std::move(frame));
        const bool ready = stream_.push(input, output_);
        // Both streams take the input before emit runs, because emit may need the debug output of
        // the same step.
        if (debugStream_) debugReady_ = debugStream_->push(input, debugOutput_);
        if (ready) emit();
    }

    void flush() {
        for (;;) {
            const bool ready = stream_.flush(output_);
            if (debugStream_) debugReady_ = debugStream_->flush(debugOutput_);
            if (!ready) return;
            emit();
        }
    }

    host::Frame spareFrame() { return window_.takeSpare(); }
    RunResult&& result() { return std::move(result_); }

private:
    void emit() {
        // The counts gathered so far give this output's index, so it must be read before the push
        // below.
        const auto index = static_cast<std::int64_t>(result_.changedPixels.size());
        const host::Frame& shown = window_.input(shownInput(index, request_.compensateLag, lag_));
        result_.changedPixels.push_back(changedPixels(shown, output_));
        if (debugStream_ && request_.compareFrame == index) {
            if (!debugReady_) throw RunError("the debug view fell out of step with the filter");
            result_.comparison = sideBySide(shown, output_, debugOutput_);
            // The debug view is needed for one frame only; from here feed and flush skip it.
            debugStream_.reset();
        }
        sink_.write(output_);
        progress_.frameDone(index + 1);
    }

    FrameSink& sink_;
    const RunRequest& request_;
    Progress& progress_;
    int lag_;
    host::FrameStream stream_;
    std::optional<host::FrameStream> debugStream_;
    InputWindow window_;
    host::Frame output_;
    host::Frame debugOutput_;
    bool debugReady_ = false;
    RunResult result_;
};

}  // namespace

// With a lag of 2 and no compensation, output 5 shows input 3, while outputs 0 and 1 are paired
// with inputs 0 and 1.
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
            // A pixel counts once however many of its bytes differ; the fourth byte is ignored.
            if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]) ++changed;
        }
    }
    return changed;
}

host::Frame sideBySide(const host::Frame& left, const host::Frame& middle, const host::Frame& right) {
    host::Frame joined = host::Frame::blank(3 * left.w, left.h);
    // At a width of 320 a row takes 1280 bytes, so the middle frame starts at byte 1280 of the
    // joined row and the right one at 2560.
    const std::size_t rowBytes = 4 * static_cast<std::size_t>(left.w);
    for (std::int32_t y = 0; y < left.h; ++y) {
        std::memcpy(joined.row(y), left.row(y), rowBytes);
        std::memcpy(joined.row(y) + rowBytes, middle.row(y), rowBytes);
        std::memcpy(joined.row(y) + 2 * rowBytes, right.row(y), rowBytes);
    }
    return joined;
}

RunResult runFilter(FrameSource& source, FrameSink& sink, host::Instance& filter, host::Instance* debugView,
                    const RunRequest& request, Progress& progress) {
    // Starting comes before Run is built, since its constructor reads the lag and sets up the
    // streams.
    filter.start(source.width(), source.height());
    if (debugView != nullptr && request.compareFrame) debugView->start(source.width(), source.height());
    Run run(sink, filter, debugView, request, progress);
    host::Frame frame;
    while (source.read(frame)) {
        run.feed(std::move(frame));
        // The frame was moved away by feed, so the one the window dropped takes its place for the
        // next read.
        frame = run.spareFrame();
    }
    run.flush();
    sink.finish();
    filter.end();
    if (debugView != nullptr && debugView->running()) debugView->end();
    progress.finish();
    return run.result();
}

}  // namespace cli
