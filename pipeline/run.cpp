#include "pipeline/run.h"

#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <string>
#include <thread>
#include <utility>

#include "media/av/errors.h"
#include "media/av/first_error.h"
#include "media/picture/band_pool.h"
#include "media/picture/bgra_converter.h"
#include "media/picture/frame_changes.h"
#include "media/picture/scaler_setup.h"
#include "media/picture/spare_bytes.h"
#include "pipeline/bounded_queue.h"

namespace pipeline {
namespace {

// Frames waiting between two stages. Each stage makes its next frame only once the queue after
// it has room, so a stage that waits holds no frame: behind the slowest stage the run holds one
// frame per queue, one per stage and the lag's inputs, besides the filter's own buffers. One
// frame is enough to overlap the stages, which take about the same time every frame.
constexpr std::size_t queuedFrames = 1;
// Packets waiting for the muxer: the encoder's, and the copies of the other streams that the
// reading stage meets between two video frames (a few audio packets a frame).
constexpr std::size_t queuedPackets = 64;

// The queues between the stages and the run's first failure, whose record stops every queue, and
// the wait for a spare input frame, so that each stage ends. The packet queue has two producers
// when the other streams are copied: the reading and the encoding stage.
struct Queues {
    Queues(bool copiesStreams, SparePool<host::Frame>& inputSpares)
        : packets(queuedPackets, copiesStreams ? 2 : 1), failure([this, &inputSpares] {
              inputs.abort();
              outputs.abort();
              packets.abort();
              inputSpares.abort();
          }) {}

    BoundedQueue<media::FrameRecord> inputs{queuedFrames};
    BoundedQueue<media::FrameRecord> outputs{queuedFrames};
    BoundedQueue<media::MuxPacket> packets;
    media::FirstError failure;
};

// Packets into the muxing stage's queue.
class QueuedPackets : public media::PacketSink {
public:
    explicit QueuedPackets(BoundedQueue<media::MuxPacket>& queue) : queue_(queue) {}
    bool put(media::MuxPacket&& packet) override { return queue_.push(std::move(packet)); }

private:
    BoundedQueue<media::MuxPacket>& queue_;
};

// The last few input frames: enough to find the frame each output shows and whose time it takes,
// and the last frame, which the flush feeds again. A frame stays in place while it is kept; the
// BGRA frame of one that leaves goes back to the spares.
class InputWindow {
public:
    InputWindow(std::size_t size, SparePool<host::Frame>& spares) : size_(size), spares_(spares) {}

    media::FrameRecord& keep(media::FrameRecord&& frame) {
        frames_.push_back(std::move(frame));
        if (frames_.size() > size_) {
            if (!frames_.front().bgra.bytes.empty()) spares_.give(std::move(frames_.front().bgra));
            frames_.pop_front();
        }
        return frames_.back();
    }

    media::FrameRecord& input(std::int64_t index) {
        for (media::FrameRecord& frame : frames_) {
            if (frame.index == index) return frame;
        }
        throw media::RunError("input frame " + std::to_string(index) + " is no longer held");
    }

private:
    std::size_t size_;
    SparePool<host::Frame>& spares_;
    std::deque<media::FrameRecord> frames_;
};

// The filtering stage: converts each decoded input to BGRA once, into the frame the window
// keeps for the lag, feeds the instances, and hands each output frame to the encoding stage with
// the picture the sink built of it and its count of changed pixels, both from one compare of the
// output with the input it shows; or, for a sink that builds no picture, with that input, which
// the encoding stage compares.
class Run {
public:
    struct Ends {
        BoundedQueue<media::FrameRecord>& outputs;
        SparePool<host::Frame>& outputSpares;
        SparePool<host::Frame>& inputSpares;
        media::FrameSink& sink;
    };

    Run(const Ends& ends, const media::FrameSource& source, host::Instance& filter, host::Instance* debugView,
        const RunRequest& request)
        : ends_(ends),
          inputName_(source.name()),
          request_(request),
          lag_(filter.lag()),
          stream_(filter, request.compensateLag),
          window_(static_cast<std::size_t>(lag_) + 1, ends.inputSpares),
          toBgra_(source.width(), source.height(), media::pictureThreads()) {
        if (debugView != nullptr && request.compareFrame)
            debugStream_.emplace(*debugView, request.compensateLag);
    }

    // False when the encoding stage has stopped. The caller feeds a frame only once the
    // encoding stage's queue has room for its output.
    bool feed(media::FrameRecord&& frame) {
        media::FrameRecord& kept = window_.keep(std::move(frame));
        ++result_.framesIn;
        if (kept.decoded) {
            if (kept.bgra.bytes.empty()) kept.bgra = ends_.inputSpares.take();
            try {
                toBgra_.convert(*kept.decoded, kept.bgra);
            } catch (const media::RunError& e) {
                // A picture of another size or format than those before it, that no scaler takes.
                throw media::RunError(inputName_ + ": frame " + std::to_string(kept.index) + ": " + e.what());
            }
        }
        takeOutput();
        const bool ready = stream_.pushHeld(kept.bgra, output_);
        if (debugStream_) debugReady_ = debugStream_->pushHeld(kept.bgra, debugOutput_);
        return !ready || emit();
    }

    void flush() {
        for (;;) {
            if (!ends_.outputs.waitForRoom()) return;
            takeOutput();
            const bool ready = stream_.flush(output_);
            if (debugStream_) debugReady_ = debugStream_->flush(debugOutput_);
            if (!ready || !emit()) return;
        }
    }

    RunResult&& result() { return std::move(result_); }

private:
    // A frame for the next output, unless the last call's output, which showed no input, or the
    // BGRA frame of the last output the sink built a picture of, is still there to be filled again.
    void takeOutput() {
        if (output_.bytes.empty()) output_ = ends_.outputSpares.take();
    }

    bool emit() {
        const std::int64_t index = request_.firstFed + emitted_++;
        if (index < request_.keepFrom || (request_.keepTo && index > *request_.keepTo)) return true;
        media::FrameRecord& shown = window_.input(shownInput(index, request_.compensateLag, lag_));
        media::FrameRecord output;
        output.index = index;
        output.timing = window_.input(index).timing;
        output.filtered = std::move(output_);
        if (shown.decoded) {
            // Without lag compensation the first outputs' inputs are shown once more, later.
            const bool shownAgain = !request_.compensateLag && index < lag_;
            output.decoded = shownAgain ? media::referenceTo(*shown.decoded) : std::move(shown.decoded);
        }
        const bool built = output.decoded && ends_.sink.build(output, shown.bgra);
        output.decoded.reset();
        // A sink that writes the filtered frame itself gets the input's fourth bytes in it.
        if (!built) media::keepSpareBytes(shown.bgra, output.filtered);
        if (debugStream_ && request_.compareFrame == index) {
            if (!debugReady_) throw media::RunError("the debug view fell out of step with the filter");
            result_.comparison = sideBySide(shown.bgra, output.filtered, debugOutput_);
            debugStream_.reset();
        }
        if (!built && request_.countChanges) output.shown = shownForCount(index, shown);
        if (output.picture) output_ = std::move(output.filtered);
        if (!ends_.outputs.push(std::move(output))) return false;
        ++result_.framesOut;
        return true;
    }

    // The input's BGRA frame for the writing stage's count. An input shown for the last time is
    // fed no more (the flushes, the debug view's too, feed only the last input, and before the
    // output that shows it): it leaves the window with its output and goes back to the spares once
    // counted. The first `lag` outputs without lag compensation show inputs that a later output
    // shows again: those get a copy.
    host::Frame shownForCount(std::int64_t index, media::FrameRecord& shown) {
        if (!request_.compensateLag && index < lag_) return shown.bgra;
        return std::move(shown.bgra);
    }

    Ends ends_;
    std::string inputName_;
    const RunRequest& request_;
    int lag_;
    host::FrameStream stream_;
    std::optional<host::FrameStream> debugStream_;
    InputWindow window_;
    media::ToBgra toBgra_;
    host::Frame output_;
    host::Frame debugOutput_;
    bool debugReady_ = false;
    std::int64_t emitted_ = 0;
    RunResult result_;
};

// The writing stage's side of the count: the changed pixels of each output, counted here when the
// filtering stage handed on the input it shows (which then goes back to the spares), and the
// progress after each frame written. The count runs on the writing thread alone: it is off the
// filtering thread's path there, and threads of its own would only take cores from the filter.
class WrittenFrames {
public:
    WrittenFrames(const RunRequest& request, Progress& progress, SparePool<host::Frame>& inputSpares)
        : request_(request), progress_(progress), inputSpares_(inputSpares) {}

    void count(media::FrameRecord& frame) {
        if (frame.shown.bytes.empty()) return;
        changes_.compare(frame.filtered, frame.shown, onThisThread_);
        frame.changedPixels = changes_.pixels();
        inputSpares_.give(std::move(frame.shown));
    }

    void written(const media::FrameRecord& frame) {
        ++frames_;
        if (request_.countChanges) {
            changedPixels_.push_back(frame.changedPixels);
            changedSoFar_ += frame.changedPixels;
        }
        progress_.framesDone(frames_, changedSoFar_);
    }

    std::vector<std::int64_t>&& changedPixels() { return std::move(changedPixels_); }

private:
    const RunRequest& request_;
    Progress& progress_;
    SparePool<host::Frame>& inputSpares_;
    media::BandPool onThisThread_{1};
    media::FrameChanges changes_;
    std::int64_t frames_ = 0;
    std::int64_t changedSoFar_ = 0;
    std::vector<std::int64_t> changedPixels_;
};

}  // namespace

std::int64_t shownInput(std::int64_t output, bool compensateLag, int lag) {
    if (compensateLag || output < lag) return output;
    return output - lag;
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
    // A source of BGRA frames reads into frames of its own: the lag's inputs and the one being read
    // keep every stage going (a frame queued for the filter waits only while it filters, and an
    // input shown goes back once counted), so no more are made and the reader waits for one.
    SparePool<host::Frame> inputSpares(source.decodes() ? std::numeric_limits<std::size_t>::max()
                                                        : static_cast<std::size_t>(filter.lag()) + 1);
    SparePool<host::Frame> outputSpares;
    media::PacketMuxer* muxer = sink.muxer();
    const bool copiesStreams = muxer != nullptr && muxer->copiesSourceStreams();
    Queues queues(copiesStreams, inputSpares);
    // The first BGRA input frame is made before the filter starts: a frame too large for memory
    // fails there, before the filter's own buffers are asked for. A source of BGRA frames reads
    // into it, a decoding source's first picture is converted into it.
    inputSpares.give(host::Frame::blank(source.width(), source.height()));

    filter.start(source.width(), source.height());
    if (debugView != nullptr && request.compareFrame) debugView->start(source.width(), source.height());

    const auto stage = [&queues](auto&& work) {
        return std::thread([&queues, work] {
            try {
                work();
            } catch (...) {
                queues.failure.record(std::current_exception());
            }
        });
    };
    std::thread reader = stage([&] {
        QueuedPackets copies(queues.packets);
        for (std::int64_t read = 0;; ++read) {
            if (!queues.inputs.waitForRoom()) break;
            media::FrameRecord frame;
            if (!source.decodes()) frame.bgra = inputSpares.take();
            if (!source.read(frame, copiesStreams ? &copies : nullptr)) break;
            frame.index = request.firstFed + read;
            if (!queues.inputs.push(std::move(frame))) break;
        }
        queues.inputs.close();
        if (copiesStreams) queues.packets.close();
    });
    WrittenFrames written(request, progress, inputSpares);
    std::thread encoder = stage([&] {
        QueuedPackets packets(queues.packets);
        while (std::optional<media::FrameRecord> frame = queues.outputs.pop()) {
            written.count(*frame);
            sink.write(*frame, packets);
            written.written(*frame);
            if (!frame->filtered.bytes.empty()) outputSpares.give(std::move(frame->filtered));
        }
        if (!queues.failure.failed()) sink.finish(packets);
        queues.packets.close();
    });
    std::thread muxing;
    if (muxer != nullptr) {
        muxing = stage([&] {
            while (std::optional<media::MuxPacket> packet = queues.packets.pop()) muxer->mux(*packet);
            if (!queues.failure.failed()) muxer->close();
        });
    }

    std::optional<Run> run;
    try {
        const Run::Ends ends{queues.outputs, outputSpares, inputSpares, sink};
        run.emplace(ends, source, filter, debugView, request);
        bool writing = true;
        while (writing) {
            // The next input leaves its queue only once the encoder's queue has room for its output.
            writing = queues.outputs.waitForRoom();
            std::optional<media::FrameRecord> frame;
            if (writing) frame = queues.inputs.pop();
            if (!frame) break;
            writing = run->feed(std::move(*frame));
        }
        if (writing && !queues.failure.failed() && !source.cutShort()) run->flush();
        queues.outputs.close();
    } catch (...) {
        queues.failure.record(std::current_exception());
    }
    reader.join();
    encoder.join();
    if (muxing.joinable()) muxing.join();
    queues.failure.rethrow();

    filter.end();
    if (debugView != nullptr && debugView->running()) debugView->end();
    progress.finish();
    RunResult result = run->result();
    result.changedPixels = written.changedPixels();
    return result;
}

}  // namespace pipeline
