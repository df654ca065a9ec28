#include "host/host.h"

namespace host {

FrameStream::FrameStream(Instance& instance, bool compensateLag)
    : instance_(instance), compensate_(compensateLag), lag_(compensateLag ? instance.lag() : 0) {}

bool FrameStream::push(const Frame& in, Frame& out) {
    const bool ready = pushHeld(in, out);
    if (compensate_) {
        lastCopy_ = in;
        last_ = &lastCopy_;
    }
    return ready;
}

bool FrameStream::pushHeld(const Frame& in, Frame& out) {
    if (flushing_) throw Error("frame stream: no input frame can follow the flush");
    last_ = &in;
    ++inputs_;
    return feed(in, out);
}

bool FrameStream::flush(Frame& out) {
    if (!compensate_ || inputs_ == 0) return false;
    flushing_ = true;
    while (calls_ - lag_ < inputs_) {
        if (feed(*last_, out)) return true;
    }
    return false;
}

// The output of call k belongs to input frame k - lag; the first lag calls' outputs belong to no
// input and only pass through `out`, which the caller gets back as not filled.
bool FrameStream::feed(const Frame& in, Frame& out) {
    const bool ready = calls_ >= lag_;
    instance_.run(in, out);
    ++calls_;
    return ready;
}

}  // namespace host
