// Where the filter changed a frame: for each picture row, how many pixels of the filter's output
// differ from the frame it was given in their blue, green or red byte (the spare fourth byte
// carries nothing the filter decides). Each row is read once, a vector of pixels at a time, changed
// or not. The rows are shared out in bands among a pool's threads; each band
// writes only its own rows' counts, so the result is the same for any number of threads.
#pragma once

#include <cstdint>
#include <vector>

#include "host/frame.h"
#include "media/picture/band_pool.h"

namespace media {

// Rows per band of the work on one picture: a multiple of every chroma footprint's height.
constexpr std::int32_t bandRows = 16;

class FrameChanges {
public:
    // Compares `filtered` with `given`, two frames of one size, on `pool`.
    void compare(const host::Frame& filtered, const host::Frame& given, BandPool& pool);

    // Of the last compare: picture row y (counted from the top) holds a changed pixel.
    bool rowChanged(std::int32_t y) const { return perRow_[static_cast<std::size_t>(y)] != 0; }
    bool any() const;
    std::int64_t pixels() const;

private:
    std::vector<std::int32_t> perRow_;
};

}  // namespace media
