// Starts the filter cannot serve, calls out of order and geometry changes mid-run, against the
// engine linked in and against the shipped module. Whatever happens, nothing is written outside
// the output bitmap (guards; under AddressSanitizer no byte outside any buffer is touched at all),
// a refused start leaves no buffer behind (LeakSanitizer finds any that leaks), and a frame the
// buffers cannot serve goes out as it came in.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/faults/driven_filter.h"
#include "tests/faults/failing_allocation.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes zeros(std::size_t n) { return Bytes(n, 0); }

class LifecycleFaults : public ::testing::TestWithParam<FilterCallbacks> {
protected:
    DrivenFilter filter{GetParam()};

    // A call the buffers cannot serve: the output is the input, the guards hold.
    void expectPassedThrough(std::uint8_t seed) {
        const Bytes input = filter.run(seed);
        EXPECT_EQ(filter.output(), input) << "a frame that cannot be served goes out unchanged";
        EXPECT_EQ(filter.source(), input) << "the source is only read";
        EXPECT_TRUE(filter.guardsIntact());
    }

    // After a refused start: no buffer, frames pass through, and ending (twice) is harmless.
    void expectRefusedAndHarmless() {
        EXPECT_TRUE(filter.hasNoBuffers()) << "a refused start leaves no buffer for runProc";
        expectPassedThrough(1);
        expectPassedThrough(2);
        EXPECT_EQ(filter.end(), 0);
        EXPECT_EQ(filter.end(), 0);
        EXPECT_TRUE(filter.hasNoBuffers());
    }

    // After an accepted start: the first two outputs are zero bytes, then the first input comes
    // out (the default window of 7 keeps these calls in warm-up).
    void expectFreshRun() {
        const Bytes first = filter.run(11);
        EXPECT_EQ(filter.output(), zeros(first.size()));
        filter.run(12);
        EXPECT_EQ(filter.output(), zeros(first.size()));
        filter.run(13);
        EXPECT_EQ(filter.output(), first);
        EXPECT_TRUE(filter.guardsIntact());
    }
};

struct BadGeometry {
    const char* what;
    FrameGeometry geometry;
};

// Bitmaps no start can serve; the last two are within reach of a host's small bitmaps but
// describe buffers beyond 32 bits.
const BadGeometry badGeometries[] = {
    {"pitch 0", {4, 2, 0, 0}},
    {"negative pitch", {4, 2, -16, 0}},
    {"pitch below 4 * w", {8, 2, 16, 0}},
    {"negative modulo", {4, 2, 16, -4}},
    {"negative height", {4, -1, 16, 0}},
    {"negative width", {-1, 2, 16, 0}},
    {"history beyond 32 bits", {16, 65536, 64, 65536}},
    {"column counters beyond 32 bits", {4, 0, (1 << 30) + 16, 0}},
};

TEST_P(LifecycleFaults, RefusesABitmapItCannotServe) {
    for (const BadGeometry& bad : badGeometries) {
        SCOPED_TRACE(bad.what);
        filter.reshape(bad.geometry);
        EXPECT_NE(filter.start(), 0);
        expectRefusedAndHarmless();
    }
}

TEST_P(LifecycleFaults, RefusedStartAfterAGoodRunReleasesThatRun) {
    filter.reshape(hostGeometry(8, 3));
    ASSERT_EQ(filter.start(), 0);
    expectFreshRun();
    EXPECT_EQ(filter.end(), 0);
    filter.reshape({8, 3, 16, 0});
    EXPECT_NE(filter.start(), 0);
    expectRefusedAndHarmless();
}

TEST_P(LifecycleFaults, StartsCleanlyAfterARefusedStart) {
    filter.reshape({4, 2, 0, 0});
    EXPECT_NE(filter.start(), 0);
    EXPECT_EQ(filter.end(), 0);
    filter.reshape(hostGeometry(5, 3));
    ASSERT_EQ(filter.start(), 0);
    EXPECT_TRUE(filter.hasAllBuffers());
    expectFreshRun();
    EXPECT_EQ(filter.end(), 0);
}

TEST_P(LifecycleFaults, RunAndEndWithoutAStart) {
    filter.reshape(hostGeometry(7, 3));
    expectPassedThrough(3);
    EXPECT_EQ(filter.end(), 0);
    EXPECT_TRUE(filter.hasNoBuffers());
}

TEST_P(LifecycleFaults, EndTwiceAfterARun) {
    filter.reshape(hostGeometry(6, 4));
    ASSERT_EQ(filter.start(), 0);
    expectFreshRun();
    EXPECT_EQ(filter.end(), 0);
    EXPECT_EQ(filter.end(), 0);
    EXPECT_TRUE(filter.hasNoBuffers());
    expectPassedThrough(4);
}

// Frames of another geometry pass through and leave the run alone: back on the started geometry,
// the delay line goes on where it stopped.
TEST_P(LifecycleFaults, GeometryChangeMidRun) {
    const FrameGeometry started = hostGeometry(8, 4);
    const BadGeometry changes[] = {
        {"larger", hostGeometry(16, 6)},
        {"smaller", hostGeometry(2, 1)},
        {"same size, wider pitch", {8, 4, 48, 16}},
        {"no rows", hostGeometry(8, 0)},
        {"one row more", hostGeometry(8, 5)},
    };
    filter.reshape(started);
    ASSERT_EQ(filter.start(), 0);
    const Bytes first = filter.run(21);
    const Bytes second = filter.run(22);
    for (const BadGeometry& change : changes) {
        SCOPED_TRACE(change.what);
        filter.reshape(change.geometry);
        expectPassedThrough(5);
    }
    filter.reshape(started);
    filter.run(23);
    EXPECT_EQ(filter.output(), first);
    filter.run(24);
    EXPECT_EQ(filter.output(), second);
    EXPECT_TRUE(filter.guardsIntact());
    EXPECT_EQ(filter.end(), 0);
}

// On a 32-bit build a modulo near 1 GiB sizes the buffers near the 4 GiB address space while the
// host's bitmaps stay a few hundred bytes: the filter's own allocation fails.
TEST_P(LifecycleFaults, AllocationThatFailsOn32Bits) {
    if (sizeof(void*) > 4) GTEST_SKIP() << "a 64-bit build may well obtain these buffers";
    filter.reshape({16, 2, 64, 0x3FFF0000});
    EXPECT_NE(filter.start(), 0);
    expectRefusedAndHarmless();
    filter.reshape(hostGeometry(16, 2));
    ASSERT_EQ(filter.start(), 0) << "whatever the failed start obtained was released";
    expectFreshRun();
    EXPECT_EQ(filter.end(), 0);
}

std::string sourceName(const ::testing::TestParamInfo<FilterCallbacks>& info) { return info.param.source; }

INSTANTIATE_TEST_SUITE_P(Filter, LifecycleFaults, ::testing::Values(linkedCallbacks(), moduleCallbacks()),
                         sourceName);

// Each allocation of a start failing in turn, in the linked engine, where the test decides which
// allocation fails.
TEST(AllocationFaults, EachFailingBufferRefusesTheStart) {
    std::size_t allocations = 0;
    {
        DrivenFilter filter(linkedCallbacks());
        filter.reshape(hostGeometry(9, 5));
        const std::size_t before = failing_allocation::calls();
        ASSERT_EQ(filter.start(), 0);
        allocations = failing_allocation::calls() - before;
        EXPECT_EQ(filter.end(), 0);
    }
    ASSERT_GE(allocations, 4u) << "a start allocates every buffer of the run";

    for (std::size_t failing = 0; failing < allocations; ++failing) {
        SCOPED_TRACE(::testing::Message() << "allocation " << failing << " fails");
        DrivenFilter filter(linkedCallbacks());
        filter.reshape(hostGeometry(9, 5));
        failing_allocation::failNth(failing);
        const int result = filter.start();
        failing_allocation::failNone();
        EXPECT_NE(result, 0);
        EXPECT_TRUE(filter.hasNoBuffers());
        const Bytes input = filter.run(6);
        EXPECT_EQ(filter.output(), input);
        EXPECT_TRUE(filter.guardsIntact());
        EXPECT_EQ(filter.end(), 0);
        EXPECT_EQ(filter.end(), 0);

        ASSERT_EQ(filter.start(), 0);
        EXPECT_TRUE(filter.hasAllBuffers());
        EXPECT_EQ(filter.end(), 0);
    }
}

}  // namespace
