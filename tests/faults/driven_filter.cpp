/*
 * Plays the host's part for a single filter: the constructor wires one record and two bitmaps into
 * an activation, and start, run and end hand that same activation to the stored callbacks. A
 * reshape refills the bitmap structs in place, so the pointers held by the activation stay valid.
 * Until the first reshape both bitmaps are empty.
 */
#include "tests/faults/driven_filter.h"

#include <algorithm>

#include "engine/run_proc.h"
#include "host/host.h"
#include "module/lifecycle.h"

FilterCallbacks linkedCallbacks() {
    return {"linked", static_cast<std::int32_t>(sizeof(InstanceData)), initProc, startProc, runProc, endProc};
}

FilterCallbacks moduleCallbacks() {
    // The static keeps the module object alive until the program exits, so the callbacks copied
    // out of it outlast this call.
    static const host::Module module(FLIMMERS_MODULE_PATH);
    const FilterDefinition& d = module.definition();
    return {"module", d.inst_data_size, d.initProc, d.startProc, d.runProc, d.endProc};
}

FrameGeometry hostGeometry(std::int32_t w, std::int32_t h) {
    // Integer division rounds up to a multiple of 16: w = 5 needs 20 bytes, 35 / 16 * 16 gives 32,
    // and the modulo is 12.
    const std::int32_t pitch = (4 * w + 15) / 16 * 16;
    return {w, h, pitch, pitch - 4 * w};
}

// The record is zero-filled and given its defaults, as the host creates an instance.
DrivenFilter::DrivenFilter(const FilterCallbacks& callbacks)
    : callbacks_(callbacks), recordBytes_(static_cast<std::size_t>(callbacks.recordSize), 0) {
    activation_.filter_data = recordBytes_.data();
    activation_.src = &src_.bitmap;
    activation_.dst = &dst_.bitmap;
    callbacks_.initProc(&activation_, nullptr);
}

void DrivenFilter::reshape(const FrameGeometry& g) {
    src_.reshape(g.w, g.h, g.pitch, g.modulo);
    dst_.reshape(g.w, g.h, g.pitch, g.modulo);
}

int DrivenFilter::start() { return callbacks_.startProc(&activation_, nullptr); }
int DrivenFilter::end() { return callbacks_.endProc(&activation_, nullptr); }

std::vector<std::uint8_t> DrivenFilter::run(std::uint8_t seed) {
    std::uint8_t* p = src_.pixels.data();
    // Cut to a byte, two different seeds differ at every position, so a stale frame cannot pass
    // for the current one.
    for (std::size_t i = 0; i < src_.pixels.size(); ++i) p[i] = static_cast<std::uint8_t>(seed + 7 * i);
    // Copied before the call, so a filter that writes to its source is found out by comparing the
    // two.
    const std::vector<std::uint8_t> input = source();
    callbacks_.runProc(&activation_, nullptr);
    return input;
}

InstanceData& DrivenFilter::record() { return *reinterpret_cast<InstanceData*>(recordBytes_.data()); }

bool DrivenFilter::hasNoBuffers() {
    const InstanceData& r = record();
    return !r.previousFrame && !r.delayedFrame && !r.lumaHistory && !r.columnCounts && !r.spareFrame;
}

bool DrivenFilter::hasAllBuffers() {
    const InstanceData& r = record();
    return r.previousFrame && r.delayedFrame && r.lumaHistory && r.columnCounts && r.spareFrame;
}

bool DrivenFilter::guardsIntact() { return src_.pixels.guardsIntact() && dst_.pixels.guardsIntact(); }

std::vector<std::uint8_t> DrivenFilter::source() {
    return {src_.pixels.data(), src_.pixels.data() + src_.pixels.size()};
}

std::vector<std::uint8_t> DrivenFilter::output() {
    return {dst_.pixels.data(), dst_.pixels.data() + dst_.pixels.size()};
}
