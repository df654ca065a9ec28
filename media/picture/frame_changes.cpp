#include "media/picture/frame_changes.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>

namespace media {
namespace {

// The blue, green and red bytes of a BGRA pixel read as one word.
constexpr std::uint32_t colourBytes =
    std::endian::native == std::endian::little ? 0x00FF'FFFFu : 0xFFFF'FF00u;

// The pixels of a row of `w` whose blue, green or red byte differ, one word at a time and with no
// branch, so that the compiler vectorises the loop.
std::int32_t changedPixelsOf(const std::uint8_t* before, const std::uint8_t* after, std::int32_t w) {
    std::int32_t changed = 0;
    for (std::size_t at = 0; at < 4 * static_cast<std::size_t>(w); at += 4) {
        std::uint32_t b;
        std::uint32_t a;
        std::memcpy(&b, before + at, 4);
        std::memcpy(&a, after + at, 4);
        changed += ((a ^ b) & colourBytes) != 0 ? 1 : 0;
    }
    return changed;
}

}  // namespace

void FrameChanges::compare(const host::Frame& filtered, const host::Frame& given, BandPool& pool) {
    perRow_.assign(static_cast<std::size_t>(given.h), 0);
    const int bands = static_cast<int>((given.h + bandRows - 1) / bandRows);
    pool.run(bands, [&](int band) {
        const std::int32_t end = std::min(given.h, (band + 1) * bandRows);
        for (std::int32_t y = band * bandRows; y < end; ++y) {
            perRow_[static_cast<std::size_t>(y)] =
                changedPixelsOf(given.pictureRow(y), filtered.pictureRow(y), given.w);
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
