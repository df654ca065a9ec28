// One filter instance driven directly through its callbacks, with bitmaps of any geometry between
// guards: what a host may do wrong or ask for that cannot be served. The callbacks come either
// from the engine linked into the test or from the shipped module loaded by our host library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/frame_geometry.h"
#include "engine/instance_data.h"
#include "module/host_interface.h"
#include "tests/faults/guarded_bytes.h"

struct FilterCallbacks {
    std::string source;  // names the origin in test names
    std::int32_t recordSize;
    FilterInitProc initProc;
    FilterStartProc startProc;
    FilterRunProc runProc;
    FilterEndProc endProc;
};

FilterCallbacks linkedCallbacks();
FilterCallbacks moduleCallbacks();  // the shipped module, loaded once for the whole test program

class DrivenFilter {
public:
    explicit DrivenFilter(const FilterCallbacks& callbacks);

    // New bitmaps of this geometry for src and dst, zero-filled; the record is not told.
    void reshape(const FrameGeometry& g);
    int start();
    int end();
    // Fills the source with a pattern of `seed`, runs one call, and returns the source as it was.
    std::vector<std::uint8_t> run(std::uint8_t seed);

    InstanceData& record();
    bool hasNoBuffers();
    bool hasAllBuffers();
    bool guardsIntact();
    std::vector<std::uint8_t> source();
    std::vector<std::uint8_t> output();

private:
    FilterCallbacks callbacks_;
    std::vector<std::uint8_t> recordBytes_;
    FilterActivation activation_{};
    GuardedBitmap src_;
    GuardedBitmap dst_;
};

// Geometry of a frame as a host lays it out: pitch rounded up to 16 bytes.
FrameGeometry hostGeometry(std::int32_t w, std::int32_t h);
