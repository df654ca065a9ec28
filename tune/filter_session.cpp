/*
 * Runs one filter on its own thread and lets callers take its outputs by number. The run pulls
 * input through OnDemand::read() and pushes results through Handover::write(), while output()
 * raises the limit on input and sleeps until its result is made. Both sides share one mutex and
 * one condition variable, so each waiter tests its own condition on waking. The destructor sets
 * closing_, which ends a waiting read, and then joins the thread.
 */
#include "tune/filter_session.h"

#include <algorithm>

#include "media/av/errors.h"
#include "pipeline/range_source.h"
#include "pipeline/run.h"

namespace tune {

// The input frames in order from firstFed, each given only once the session allows it.
class FilterSession::OnDemand : public media::FrameSource {
public:
    OnDemand(FilterSession& session, std::int32_t w, std::int32_t h, std::int64_t frames)
        : session_(session), w_(w), h_(h), frames_(frames) {}

    const std::string& name() const override {
        static const std::string cached = "the page's cached input frames";
        return cached;
    }
    std::int32_t width() const override { return w_; }
    std::int32_t height() const override { return h_; }
    std::optional<std::int64_t> expectedFrames() const override { return frames_; }
    bool decodes() const override { return false; }
    bool cutShort() const override { return cut_; }
    std::int64_t skip(std::int64_t count) override {
        // Stops at the input's end: with 100 frames and next_ at 0, a count of 150 passes 100.
        const std::int64_t passed = std::clamp<std::int64_t>(frames_ - next_, 0, count);
        next_ += passed;
        return passed;
    }
    bool read(media::FrameRecord& frame, media::PacketSink*) override {
        {
            std::unique_lock lock(session_.mutex_);
            // With output 10 asked for and a lag of 2, allowed_ is 12: frames up to 12 go through
            // and the read of 13 waits here.
            session_.changed_.wait(lock, [&] { return session_.closing_ || session_.allowed_ >= next_; });
            if (session_.closing_) {
                cut_ = true;
                return false;
            }
        }
        // The lock is released by now, so a slow decode does not block callers of outputsBefore().
        const FrameWindow kept{pipeline::firstFedFor(next_), next_};
        const std::shared_ptr<const host::Frame> input = session_.input_(next_, kept);
        // The real end of the input leaves cut_ false, unlike closing above.
        if (!input) return false;
        frame.bgra.w = input->w;
        frame.bgra.h = input->h;
        frame.bgra.pitch = input->pitch;
        // The frame is shared and const, so the record gets its own copy of the pixels.
        frame.bgra.bytes.assign(input->bytes.begin(), input->bytes.end());
        ++next_;
        return true;
    }

private:
    FilterSession& session_;
    std::int32_t w_;
    std::int32_t h_;
    std::int64_t frames_;
    std::int64_t next_ = 0;
    bool cut_ = false;
};

// Hands each output of the run to the session, which keeps those from the one asked for on.
class FilterSession::Handover : public media::FrameSink {
public:
    explicit Handover(FilterSession& session) : session_(session) {}

    void write(media::FrameRecord& frame, media::PacketSink&) override {
        const std::lock_guard lock(session_.mutex_);
        ++session_.made_;
        // Outputs before wanted_ are dropped but still counted, because first_ + made_ has to stay
        // the number of the next output.
        if (frame.index >= session_.wanted_)
            session_.kept_[frame.index] = SessionOutput{std::move(frame.filtered), frame.changedPixels};
        session_.changed_.notify_all();
    }
    void finish(media::PacketSink&) override {}

private:
    FilterSession& session_;
};

FilterSession::FilterSession(std::unique_ptr<host::Instance> filter, InputFrames input, std::int32_t w,
                             std::int32_t h, std::int64_t frames, std::int64_t first)
    : filter_(std::move(filter)),
      input_(std::move(input)),
      first_(first),
      firstFed_(pipeline::firstFedFor(first)),
      lag_(filter_->lag()),
      source_(std::make_unique<OnDemand>(*this, w, h, frames)),
      sink_(std::make_unique<Handover>(*this)) {
    // Set before the thread starts. allowed_ is still -1, so the run blocks at its first read
    // until output() is called.
    wanted_ = first;
    run_ = std::thread([this, first] {
        std::exception_ptr failure;
        try {
            source_->skip(firstFed_);
            pipeline::RunRequest request;
            request.firstFed = firstFed_;
            request.keepFrom = first;
            pipeline::Progress progress;
            pipeline::runFilter(*source_, *sink_, *filter_, nullptr, request, progress);
        } catch (...) {
            failure = std::current_exception();
        }
        // The failure and the end are set under one lock, so a waiter that sees ended_ also sees
        // why.
        const std::lock_guard lock(mutex_);
        failure_ = failure;
        ended_ = true;
        changed_.notify_all();
    });
}

FilterSession::~FilterSession() {
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
        changed_.notify_all();
    }
    // The thread uses the filter, source and sink, so it must be over before the members are
    // destroyed.
    run_.join();
}

std::optional<std::int64_t> FilterSession::outputsBefore(std::int64_t n) const {
    const std::lock_guard lock(mutex_);
    if (kept_.count(n) > 0) return 0;
    // With first_ 10 and 3 outputs made, next is 13: asking about 15 gives 2, and about 12, when
    // it is not kept, gives nothing.
    const std::int64_t next = first_ + made_;
    if (n < wanted_ || n < next || ended_) return std::nullopt;
    return n - next;
}

SessionOutput FilterSession::output(std::int64_t n) {
    std::unique_lock lock(mutex_);
    wanted_ = n;
    kept_.erase(kept_.begin(), kept_.lower_bound(n));
    // The limit never moves back, even when a kept output is asked for again.
    allowed_ = std::max(allowed_, n + lag_);
    changed_.notify_all();
    changed_.wait(lock, [&] { return ended_ || first_ + made_ > n; });
    // Looked up before the failure, so an output made before the run failed is still returned. It
    // stays in kept_ for a repeated request.
    if (const auto found = kept_.find(n); found != kept_.end()) return found->second;
    if (failure_) std::rethrow_exception(failure_);
    throw media::RunError("frame " + std::to_string(n) + ": the filter gave no such output");
}

}  // namespace tune
