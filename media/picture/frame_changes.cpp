#include "media/picture/frame_changes.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace media {

void FrameChanges::compare(const host::Frame& filtered, const host::Frame& given, BandPool& pool) {
    perRow_.assign(static_cast<std::size_t>(given.h), 0);
    const std::size_t rowBytes = 4 * static_cast<std::size_t>(given.w);
    const int bands = static_cast<int>((given.h + bandRows - 1) / bandRows);
    pool.run(bands, [&](int band) {
        const std::int32_t end = std::min(given.h, (band + 1) * bandRows);
        for (std::int32_t y = band * bandRows; y < end; ++y) {
            const std::uint8_t* before = given.pictureRow(y);
            const std::uint8_t* after = filtered.pictureRow(y);
            if (std::memcmp(after, before, rowBytes) == 0) continue;
            std::int32_t changed = 0;
            for (std::int32_t x = 0; x < given.w; ++x, before += 4, after += 4) {
                if (colourChanged(before, after)) ++changed;
            }
            perRow_[static_cast<std::size_t>(y)] = changed;
        }
    });
}

bool FrameChanges::any() const {
    return std::any_of(perRow_.begin(), perRow_.end(), [](std::int32_t n) { return n != 0; });
}

std::int64_t FrameChanges::pixels() const {
    return std::accumulate(perRow_.begin(), perRow_.end(), std::int64_t{0});
}

}  // namespace media
