/*
 * Fills a frame cache past its byte budget and checks which indices can still be found. Frames
 * carry only a byte count, since size and distance from the window decide what is dropped.
 */
#include "tune/frame_cache.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::shared_ptr<const host::Frame> frameOfBytes(std::size_t bytes) {
    auto frame = std::make_shared<host::Frame>();
    frame->bytes.resize(bytes);
    return frame;
}

std::vector<std::int64_t> held(const tune::FrameCache& cache, std::int64_t upTo) {
    std::vector<std::int64_t> indices;
    for (std::int64_t i = 0; i <= upTo; ++i) {
        if (cache.find(i)) indices.push_back(i);
    }
    return indices;
}

TEST(FrameCache, DropsTheFramesFarthestFromTheWindowFirst) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> puts;
        tune::FrameWindow window;
        std::vector<std::int64_t> held;
    };
    // A budget of four frames of 100 bytes.
    const Case cases[] = {
        {"within the budget", {0, 1, 2}, {2, 2}, {0, 1, 2}},
        {"reading forward", {0, 1, 2, 3, 4, 5}, {5, 5}, {2, 3, 4, 5}},
        {"the window in the middle", {0, 1, 2, 3, 4, 5, 6, 7, 8}, {4, 4}, {3, 4, 5, 6}},
        {"a window larger than the budget is kept whole",
         {10, 11, 12, 13, 14, 15},
         {10, 15},
         {10, 11, 12, 13, 14, 15}},
        {"a frame put twice counts once", {0, 0, 0, 0, 1}, {0, 0}, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tune::FrameCache cache(400);
        // Budget 400, window {4, 4}: putting 4 drops 0 and putting 5 drops 1. Putting 6 leaves 2
        // and 6 equally far away, and the lower index goes. 7 and 8 are then the farthest
        // themselves, so 3 to 6 remain.
        for (const std::int64_t index : c.puts) cache.put(index, frameOfBytes(100), c.window);
        EXPECT_EQ(held(cache, 20), c.held);
        EXPECT_EQ(cache.bytes(), c.held.size() * 100);
    }
}

TEST(FrameCache, ADroppedFrameStaysWithWhoeverHoldsIt) {
    tune::FrameCache cache(100);
    cache.put(0, frameOfBytes(100), {0, 0});
    const std::shared_ptr<const host::Frame> kept = cache.find(0);
    cache.put(5, frameOfBytes(100), {5, 5});
    EXPECT_EQ(cache.find(0), nullptr);
    // The shared pointer taken before the eviction keeps the frame alive. The assertion stops the
    // test before a null one is dereferenced.
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->bytes.size(), 100u);
}

}  // namespace
