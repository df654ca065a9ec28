// The count of changed pixels: a pixel counts once when its blue, green or red byte differ, never
// for its fourth byte, for any width (whole vectors and the pixels after them), on any number of
// threads, whatever the rows' padding holds; rows are counted from the top.
#include <gtest/gtest.h>

#include <string>

#include "media/picture/frame_changes.h"

namespace {

struct ChangeCase {
    const char* name;
    std::int32_t w;
    std::int32_t h;
    std::uint32_t step;  // every step-th pixel in memory order is changed
    int byteMask;        // bit k set: byte k of such a pixel is inverted
    int threads;
};

// A frame of `w` x `h` whose bytes run through every value, padding included.
host::Frame patterned(std::int32_t w, std::int32_t h) {
    host::Frame f = host::Frame::blank(w, h);
    for (std::size_t i = 0; i < f.bytes.size(); ++i) f.bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return f;
}

TEST(FrameChanges, CountsThePixelsWhoseColourBytesDiffer) {
    const ChangeCase cases[] = {
        {"blue of every pixel", 33, 5, 1, 0b0001, 1},
        {"green of every third pixel, odd width", 37, 3, 3, 0b0010, 1},
        {"red of every seventh pixel, on four threads", 64, 40, 7, 0b0100, 4},
        {"all three bytes count once", 19, 4, 2, 0b0111, 2},
        {"the fourth byte alone counts nothing", 41, 6, 1, 0b1000, 1},
        {"one pixel wide", 1, 9, 2, 0b0001, 3},
        {"a 1080p row's width", 1920, 2, 5, 0b1100, 1},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const host::Frame given = patterned(c.w, c.h);
        host::Frame filtered = given;
        std::int64_t expected = 0;
        std::vector<std::int64_t> perRow(static_cast<std::size_t>(c.h), 0);
        std::uint32_t n = 0;
        for (std::int32_t y = 0; y < c.h; ++y) {
            std::uint8_t* row = filtered.pictureRow(y);
            for (std::int32_t x = 0; x < c.w; ++x, ++n) {
                if (n % c.step != 0) continue;
                for (int k = 0; k < 4; ++k) {
                    if ((c.byteMask >> k & 1) != 0)
                        row[4 * x + k] = static_cast<std::uint8_t>(~row[4 * x + k]);
                }
                if ((c.byteMask & 0b0111) != 0) {
                    ++expected;
                    ++perRow[static_cast<std::size_t>(y)];
                }
            }
            for (std::int32_t at = 4 * c.w; at < filtered.pitch; ++at)
                row[at] = static_cast<std::uint8_t>(~row[at]);
        }
        media::BandPool pool(c.threads);
        media::FrameChanges changes;
        changes.compare(filtered, given, pool);
        EXPECT_EQ(changes.pixels(), expected);
        EXPECT_EQ(changes.any(), expected != 0);
        for (std::int32_t y = 0; y < c.h; ++y)
            EXPECT_EQ(changes.rowChanged(y), perRow[static_cast<std::size_t>(y)] != 0) << "row " << y;
    }
}

}  // namespace
