// One filter instance driven directly through its callbacks, as a host would: created with the
// default settings, started on host-like frames of one size, fed one frame per call.
#pragma once

#include <cstdint>

#include "engine/instance_data.h"
#include "engine/run_proc.h"
#include "host/host.h"
#include "module/lifecycle.h"

namespace bench {

class EngineRun {
public:
    // cpuRequest as the record holds it: cpuAuto for the best level, else cpuRequestFor(level).
    EngineRun(std::int32_t w, std::int32_t h, std::uint8_t cpuRequest = 0)
        : output_(host::Frame::blank(w, h)) {
        host::Frame shape = host::Frame::blank(w, h);
        src_ = host::bitmapOf(shape);
        dst_ = host::bitmapOf(output_);
        activation_.filter_data = &record_;
        activation_.src = &src_;
        activation_.dst = &dst_;
        initProc(&activation_, nullptr);
        record_.cpuRequest = cpuRequest;
        started_ = startProc(&activation_, nullptr) == 0;
    }
    ~EngineRun() { endProc(&activation_, nullptr); }
    EngineRun(const EngineRun&) = delete;
    EngineRun& operator=(const EngineRun&) = delete;

    bool started() const { return started_; }
    InstanceData& record() { return record_; }

    void feed(host::Frame& in) {
        src_ = host::bitmapOf(in);
        runProc(&activation_, nullptr);
    }

private:
    InstanceData record_{};
    FilterActivation activation_{};
    VFBitmap src_{};
    VFBitmap dst_{};
    host::Frame output_;
    bool started_ = false;
};

}  // namespace bench
