// The copies of delayed rows that the row kernels make ahead of their own writes: copyDelayed
// copies exactly the bytes of a request that no run holds and keeps the runs in order and apart;
// with no room for another run it reaches to the nearer neighbour and copies the gap; copyAhead
// never writes before the pixel the kernel has reached. Every case starts from an output row of
// marker bytes, so each byte tells whether it was copied.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/output_rows.h"
#include "tests/engine/engine_harness.h"

namespace {

using enginetest::GuardedBytes;

constexpr std::int32_t w = 100;
constexpr std::size_t padding = 12;
constexpr std::size_t pitch = 4 * w + padding;
constexpr std::uint8_t marker = 0xEE;

// A pass over `rows` rows of w pixels that copies from `delayed` into `output`.
FramePass copyPass(std::int32_t rows, GuardedBytes& output, GuardedBytes& delayed) {
    FramePass pass{};
    pass.w = w;
    pass.h = rows;
    pass.pitch = pitch;
    pass.output = output.data();
    pass.delayed = delayed.data();
    return pass;
}

struct Request {
    bool ahead;  // copyAhead (from is then the pixel the kernel has reached) or copyDelayed
    std::int32_t from;
    std::int32_t to;
};

using Bytes = std::pair<std::size_t, std::size_t>;  // [from, to) within the row

struct CopyCase {
    const char* name;
    std::vector<Bytes> runsBefore;  // held already: their bytes are not copied
    std::vector<Request> requests;
    std::vector<Bytes> copied;  // the bytes copied, in order and apart
    std::vector<Bytes> runsAfter;
};

std::vector<Bytes> px(std::initializer_list<std::pair<std::int32_t, std::int32_t>> pixels) {
    std::vector<Bytes> bytes;
    for (const auto& [from, to] : pixels) {
        bytes.emplace_back(4 * static_cast<std::size_t>(from),
                           to >= w ? pitch : 4 * static_cast<std::size_t>(to));
    }
    return bytes;
}

std::vector<Bytes> fullRow(std::int32_t firstPixel) {
    std::vector<Bytes> runs;
    for (int r = 0; r < CopiedBytes::maxRuns; ++r)
        runs.emplace_back(4 * (firstPixel + 10 * r), 4 * (firstPixel + 10 * r + 4));
    return runs;
}

std::vector<CopyCase> copyCases() {
    std::vector<CopyCase> cases = {
        {"one request", {}, {{false, 8, 16}}, px({{8, 16}}), px({{8, 16}})},
        {"clipped to the row, padding included at the end",
         {},
         {{false, -5, 3}, {false, 96, 130}},
         px({{0, 3}, {96, w}}),
         px({{0, 3}, {96, w}})},
        {"nothing for an empty request", {}, {{false, 20, 20}, {false, 30, 10}}, {}, {}},
        {"only what no run holds",
         px({{10, 20}, {30, 40}}),
         {{false, 15, 35}},
         px({{20, 30}}),
         px({{10, 40}})},
        {"touching runs become one",
         px({{10, 20}}),
         {{false, 20, 30}, {false, 0, 10}},
         px({{0, 10}, {20, 30}}),
         px({{0, 30}})},
        {"a request between runs",
         px({{0, 4}, {50, 60}}),
         {{false, 20, 24}},
         px({{20, 24}}),
         px({{0, 4}, {20, 24}, {50, 60}})},
        {"copyAhead copies nothing before the pixel reached",
         px({{0, 8}, {12, 24}}),
         {{true, 16, 32}},
         px({{24, 32}}),
         px({{12, 32}})},
    };
    // Full rows: runs at 2 + 10 r (4 pixels each); a request nearer the run on its left reaches to
    // it, one nearer the run on its right reaches to that.
    const int last = CopiedBytes::maxRuns - 1;
    cases.push_back({"full: reaches to the nearer run on the left",
                     fullRow(2),
                     {{false, 2 + 10 * last + 6, 2 + 10 * last + 8}},
                     px({{2 + 10 * last + 4, 2 + 10 * last + 8}}),
                     {}});
    cases.back().runsAfter = fullRow(2);
    cases.back().runsAfter.back().second = 4 * (2 + 10 * last + 8);
    cases.push_back(
        {"full: reaches to the nearer run on the right", fullRow(4), {{false, 0, 2}}, px({{0, 4}}), {}});
    cases.back().runsAfter = fullRow(4);
    cases.back().runsAfter.front().first = 0;
    cases.push_back(
        {"full: between two runs, reaches to the nearer", fullRow(2), {{false, 9, 11}}, px({{9, 12}}), {}});
    cases.back().runsAfter = fullRow(2);
    cases.back().runsAfter[1].first = 4 * 9;
    cases.push_back({"full: copyAhead frees the runs before the pixel, so reaches back to none",
                     fullRow(2),
                     {{true, 8, 10}},
                     px({{8, 10}}),
                     {}});
    cases.back().runsAfter = fullRow(2);
    cases.back().runsAfter.front() = {4 * 8, 4 * 10};
    return cases;
}

TEST(CopiedRows, CopyExactlyWhatNoRunHolds) {
    for (const CopyCase& c : copyCases()) {
        SCOPED_TRACE(c.name);
        GuardedBytes output(2 * pitch, marker);
        GuardedBytes delayed(2 * pitch, 0);
        for (std::size_t i = 0; i < delayed.size(); ++i)
            delayed.data()[i] = static_cast<std::uint8_t>(i % 199);
        const FramePass pass = copyPass(2, output, delayed);
        CopiedBytes copied;
        for (const auto& [from, to] : c.runsBefore) copied.runs[copied.count++] = {from, to};
        for (const Request& r : c.requests) {
            if (r.ahead) {
                copyAhead(pass, copied, 1, r.from, r.to);
            } else {
                copyDelayed(pass, copied, 1, r.from, r.to);
            }
        }
        std::vector<Bytes> got;
        const std::uint8_t* row = output.data() + pitch;
        for (std::size_t i = 0; i < pitch; ++i) {
            const bool isCopy = row[i] == delayed.data()[pitch + i] && row[i] != marker;
            if (!isCopy) continue;
            if (!got.empty() && got.back().second == i) {
                got.back().second = i + 1;
            } else {
                got.emplace_back(i, i + 1);
            }
        }
        EXPECT_EQ(got, c.copied);
        std::vector<Bytes> runs;
        for (int r = 0; r < copied.count; ++r) runs.emplace_back(copied.runs[r].from, copied.runs[r].to);
        EXPECT_EQ(runs, c.runsAfter);
        EXPECT_TRUE(std::all_of(output.data(), output.data() + pitch, [](std::uint8_t b) {
            return b == marker;
        })) << "row 0 written";
        EXPECT_TRUE(output.guardsIntact());
    }
}

// A request for a row past the frame copies nothing.
TEST(CopiedRows, NoRowPastTheFrame) {
    GuardedBytes output(pitch, marker);
    GuardedBytes delayed(pitch, 1);
    const FramePass pass = copyPass(1, output, delayed);
    CopiedBytes copied;
    copyDelayed(pass, copied, 1, 0, w);
    EXPECT_EQ(copied.count, 0);
    EXPECT_TRUE(
        std::all_of(output.data(), output.data() + pitch, [](std::uint8_t b) { return b == marker; }));
    EXPECT_TRUE(output.guardsIntact());
}

}  // namespace
