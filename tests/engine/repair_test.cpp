// Repair, denoise, and the row and frame undo. The scenes are still pictures in which one input,
// the one being output by call 8, carries specks; expected outputs follow the repair steps by
// hand from the delayed frame (D), the next frame (P) and halfSum's rule floor(a/2) + floor(b/2)
// per byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <vector>

#include "engine/pixel.h"
#include "tests/engine/engine_harness.h"

namespace enginetest {
namespace {

TEST(HalfSum, AveragesEveryByteAndTruncates) {
    struct Case {
        Pixel32 a, b, expected;
    };
    const Case cases[]{
        {0xFFFFFFFF, 0xFFFFFFFF, 0xFEFEFEFE},  // 255 and 255 give 254, in every byte
        {0x01010101, 0x01010101, 0x00000000},  // 1 and 1 give 0
        {0x80FF0001, 0x80010203, 0x807F0101},
        {0xFEFEFEFE, 0xFFFFFFFF, 0xFEFEFEFE},  // an even byte blended with white stays
        {0x00000000, 0xFFFFFFFF, 0x7F7F7F7F},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(halfSum(c.a, c.b), c.expected) << std::hex << c.a << " and " << c.b;
        EXPECT_EQ(halfSum(c.b, c.a), c.expected) << std::hex << c.b << " and " << c.a;
    }
}

// A still picture of one colour; in the input of age 2 the pixels `at` names carry the speck.
struct SpeckScene {
    std::int32_t w;
    std::int32_t h;
    Pixel32 background;
    Pixel32 speck;
    std::function<bool(std::int32_t x, std::int32_t y)> at;

    AgedInputs inputs() const {
        return [this](int age, std::int32_t x, std::int32_t y) {
            return age == 2 && at(x, y) ? speck : background;
        };
    }
    host::Frame delayed() const { return agedFrame(w, h, inputs(), 2); }
    host::Frame output(const SettingsSnapshot& s,
                       const std::function<void(const InstanceData&)>& afterRun = {}) const {
        return outputAtCall8(w, h, inputs(), s, {}, afterRun);
    }
};

std::function<bool(std::int32_t, std::int32_t)> onePixel(std::int32_t px, std::int32_t py) {
    return [=](std::int32_t x, std::int32_t y) { return x == px && y == py; };
}

std::vector<Pixel32> rowOf(const host::Frame& f, std::int32_t y) {
    std::vector<Pixel32> row;
    for (std::int32_t x = 0; x < f.w; ++x) row.push_back(pixelAt(f, x, y));
    return row;
}

SettingsSnapshot denoiseOff() {
    SettingsSnapshot s = defaultSettings();
    s.denoise = 0;
    return s;
}

// A dark grey speck on grey 100 meets the level and grey terms; from stableRun 3 on it is
// repaired. Its own row blends to 60 with the next frame, then to 80 with the preceding row;
// every neighbour blends 100 with 100. Row 0 has no preceding row.
TEST(Repair, ADarkSpeckOnGreyBecomes80Or60InRowZero) {
    struct Case {
        std::int32_t y;
        unsigned expected;
    };
    for (const Case c : {Case{0, 60}, Case{2, 80}, Case{4, 80}}) {
        SCOPED_TRACE(::testing::Message() << "speck in row " << c.y);
        const SpeckScene scene{11, 5, grey(100), grey(20), onePixel(5, c.y)};
        host::Frame expected = scene.delayed();
        setPixel(expected, 5, c.y, grey(c.expected));
        EXPECT_EQ(scene.output(defaultSettings()).bytes, expected.bytes);
    }
}

// White blended with white gives 254, and 254 blended with white stays 254. The speck gives
// floor(20/2) + floor(255/2) = 137, then floor(137/2) + floor(254/2) = 195.
TEST(Repair, BlendsSevenPixelsOfItsRowAndThreeOfEachNeighbour) {
    const SpeckScene scene{20, 5, grey(255), grey(20), onePixel(10, 2)};
    host::Frame expected = scene.delayed();
    for (std::int32_t x = 7; x <= 13; ++x) setPixel(expected, x, 2, grey(254));
    for (std::int32_t x = 9; x <= 11; ++x) {
        setPixel(expected, x, 1, grey(254));
        setPixel(expected, x, 3, grey(254));
    }
    setPixel(expected, 10, 2, grey(195));
    EXPECT_EQ(scene.output(denoiseOff()).bytes, expected.bytes);
}

// A repair at a row end touches only the columns inside the row, and no byte after the row's
// last pixel. The background (161, 101, 101) with spare byte 3 loses 1 in every odd byte where it
// is blended with itself, which shows each touched pixel: it becomes (160, 100, 100) with spare
// byte 2. It is coloured with luma 118, so a dark grey speck meets all three terms and is
// repaired even at x = 0. The speck: (20, 20, 20, 3) with the background gives (90, 60, 60, 2),
// which with the touched row above gives (125, 80, 80, 2).
TEST(Repair, AtTheRowEndsTouchesOnlyFourColumns) {
    constexpr std::int32_t w = 37;
    constexpr std::int32_t h = 5;
    const Pixel32 background = rgb(161, 101, 101, 3);
    const Pixel32 touched = rgb(160, 100, 100, 2);
    const SpeckScene scene{w, h, background, grey(20, 3),
                           [](std::int32_t x, std::int32_t y) { return y == 2 && (x == 0 || x == w - 1); }};

    // Padding bytes that differ from input to input show that the output's padding is the
    // delayed input's, untouched.
    Engine engine(w, h);
    restoreSettings(engine.record(), denoiseOff());
    ASSERT_EQ(engine.start(), 0);
    host::Frame out;
    host::Frame delayed;
    for (int t = 0; t <= 8; ++t) {
        host::Frame input = agedFrame(w, h, scene.inputs(), std::min(8 - t, 7));
        for (std::int32_t y = 0; y < h; ++y) {
            for (std::int32_t i = 4 * w; i < input.pitch; ++i)
                input.row(y)[i] = static_cast<std::uint8_t>(0x40 + t);
        }
        if (t == 6) delayed = input;
        out = engine.run(input);
    }

    host::Frame expected = delayed;
    for (const std::int32_t x : {0, 1, 2, 3, w - 4, w - 3, w - 2, w - 1}) setPixel(expected, x, 2, touched);
    for (const std::int32_t x : {0, 1, w - 2, w - 1}) {
        setPixel(expected, x, 1, touched);
        setPixel(expected, x, 3, touched);
    }
    setPixel(expected, 0, 2, rgb(125, 80, 80, 2));
    setPixel(expected, w - 1, 2, rgb(125, 80, 80, 2));
    EXPECT_EQ(out.bytes, expected.bytes);
}

// The scene of the next two tests, 11 x 5: the input of age 2 is the background B with the speck
// K = (20, 20, 20) at (5, 2), and every other input is the next frame Q.
constexpr Pixel32 speckBackground = rgb(100, 100, 100);

host::Frame outputWithSpeckBeforeNext(Pixel32 next, const SettingsSnapshot& settings) {
    return outputAtCall8(
        11, 5,
        [&](int age, std::int32_t x, std::int32_t y) {
            if (age != 2) return next;
            return x == 5 && y == 2 ? grey(20) : speckBackground;
        },
        settings);
}

// Where steps 2 and 4 of that speck's repair reach: rows 1 and 3, columns 4 ... 6.
void setAboveAndBelowTheSpeck(host::Frame& f, Pixel32 colour) {
    for (const std::int32_t y : {1, 3}) {
        for (std::int32_t x = 4; x <= 6; ++x) setPixel(f, x, y, colour);
    }
}

// The next frame Q = (104, 96, 100) differs from the delayed background B = (100, 100, 100) at
// nearly the same luma (98 and 99), so every step of a repair leaves its own trace. The speck
// K = (20, 20, 20) at (5, 2) meets the level and grey terms. Denoise is off.
//   step 1, row 2, columns 2 ... 8: B with Q gives M = (102, 98, 100); K with Q gives (62, 58, 60);
//   step 2, row 1, columns 4 ... 6: M;
//   step 3, row 2 with row 1: M with M stays M (columns 4, 6), M with B gives (101, 99, 100)
//     (columns 2, 3, 7, 8), and the speck gives (82, 78, 80);
//   step 4, row 3, columns 4 ... 6: M.
TEST(Repair, BlendsWithTheNextFrameThenWithTheRowAbove) {
    const Pixel32 q = rgb(104, 96, 100);
    const Pixel32 m = rgb(102, 98, 100);
    const host::Frame out = outputWithSpeckBeforeNext(q, denoiseOff());
    host::Frame expected = filledFrame(11, 5, speckBackground);
    setAboveAndBelowTheSpeck(expected, m);
    for (const std::int32_t x : {2, 3, 7, 8}) setPixel(expected, x, 2, rgb(101, 99, 100));
    setPixel(expected, 4, 2, m);
    setPixel(expected, 6, 2, m);
    setPixel(expected, 5, 2, rgb(82, 78, 80));
    EXPECT_EQ(out.bytes, expected.bytes);
}

// As above with Q = (102, 98, 100), which agrees with B in the top five bits, and denoise on:
// every steady pixel is denoised, and those that a repair reached before their turn are averaged
// as the repair left them. Untouched steady pixels give N = (101, 99, 100).
//   rows 0 and 1 are denoised first: N;
//   row 2, columns 0 ... 4 are denoised before the speck: N;
//   the repair: step 1 gives (101, 98, 100) at columns 2 ... 4, (61, 59, 60) at the speck and N at
//     columns 6 ... 8; step 2 turns row 1's N at columns 4 ... 6 into (101, 98, 100); step 3 gives
//     (100, 98, 100) at columns 2 ... 4 and 6 ... 8 and (80, 78, 80) at the speck; step 4 puts N
//     into row 3 at columns 4 ... 6;
//   row 2, columns 6 ... 8 are then denoised from (100, 98, 100): (101, 98, 100);
//   row 3 is denoised: N, and (101, 98, 100) at columns 4 ... 6 where the repair had put N.
TEST(Denoise, AveragesTheOutputAsAnEarlierRepairLeftIt) {
    const Pixel32 q = rgb(102, 98, 100);
    const Pixel32 n = rgb(101, 99, 100);
    const Pixel32 twice = rgb(101, 98, 100);
    const host::Frame out = outputWithSpeckBeforeNext(q, defaultSettings());
    host::Frame expected = filledFrame(11, 5, n);
    setAboveAndBelowTheSpeck(expected, twice);
    for (std::int32_t x = 2; x <= 4; ++x) setPixel(expected, x, 2, rgb(100, 98, 100));
    setPixel(expected, 5, 2, rgb(80, 78, 80));
    for (std::int32_t x = 6; x <= 8; ++x) setPixel(expected, x, 2, twice);
    EXPECT_EQ(out.bytes, expected.bytes);
}

// Steady pixels whose inputs of ages 1 and 2 agree in the top five bits of blue, green and red are
// averaged with the next frame; the spare byte is ignored by the test and averaged with the rest.
TEST(Denoise, AveragesSteadyPixelsWhoseTopFiveBitsAgree) {
    struct Case {
        const char* what;
        Pixel32 next;     // age 1, and every age but 2
        Pixel32 delayed;  // age 2
        bool denoised;
    };
    const Case cases[]{
        {"0x64 after 0x60", grey(0x64), grey(0x60), true},
        {"0x67 after 0x68", grey(0x67), grey(0x68), false},
        {"blue 0x68 after 0x60", rgb(0x60, 0x60, 0x68), grey(0x60), false},
        {"red 0x67 after 0x60", rgb(0x67, 0x60, 0x60), grey(0x60), true},
        {"spare bytes differ", grey(0x64, 0xFF), grey(0x60, 0x00), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SpeckScene scene{3, 2, c.next, c.delayed, [](std::int32_t, std::int32_t) { return true; }};
        SettingsSnapshot s = defaultSettings();
        const Pixel32 normal = pixelAt(scene.output(s), 1, 1);
        EXPECT_EQ(normal, c.denoised ? halfSum(c.delayed, c.next) : c.delayed);
        s.debug = 1;
        EXPECT_EQ(pixelAt(scene.output(s), 1, 1), c.denoised ? paintedDenoised : paintedSteady);
    }
    EXPECT_EQ(halfSum(grey(0x60, 0x00), grey(0x64, 0xFF)), rgb(0x62, 0x62, 0x62, 0x7F));
}

TEST(Denoise, FollowsTheFlag) {
    const SpeckScene scene{3, 2, grey(0x64), grey(0x60), [](std::int32_t, std::int32_t) { return true; }};
    SettingsSnapshot s = defaultSettings();
    s.denoise = 0;
    EXPECT_EQ(scene.output(s).bytes, scene.delayed().bytes);
    s.denoise = 5;  // any non-zero byte is on
    EXPECT_EQ(pixelAt(scene.output(s), 2, 1), grey(0x62));
}

// Grey 101 denoises to 100 wherever it is steady, which shows every pixel that kept a result.
constexpr Pixel32 still101 = grey(101, 0x5A);
constexpr Pixel32 denoised101 = grey(100, 0x5A);

SettingsSnapshot maxWidth(std::int32_t m, std::uint8_t debug = 0, std::uint8_t denoise = 1) {
    SettingsSnapshot s = defaultSettings();
    s.maxWidth = m;
    s.debug = debug;
    s.denoise = denoise;
    return s;
}

TEST(FrameUndo, WithMaximumWidthZeroOneRepairRestoresTheDelayedFrame) {
    const SpeckScene speck{11, 5, still101, grey(20), onePixel(5, 2)};
    EXPECT_EQ(speck.output(maxWidth(0)).bytes, speck.delayed().bytes);

    const SpeckScene none{11, 5, still101, grey(20), [](std::int32_t, std::int32_t) { return false; }};
    EXPECT_EQ(none.output(maxWidth(0)).bytes, filledFrame(11, 5, denoised101).bytes);
}

// Ten specks in row y: x = 0 and 1 are left (stableRun 1 and 2), x = 2 ... 9 are repaired. With a
// maximum width of 3 the eight repairs undo rows y - 1, y and y + 1, and row y + 1 is not
// examined. Every column holds one repair and the frame eight, at most 9: the frame stays.
SpeckScene eightRepairsInRow(std::int32_t y) {
    return {37, 7, still101, grey(20), [y](std::int32_t x, std::int32_t row) { return row == y && x < 10; }};
}

TEST(RowUndo, RestoresTheRowAndItsNeighboursAndSkipsTheNextRow) {
    struct Case {
        std::int32_t y;
        std::int32_t firstRestored, lastRestored;
    };
    for (const Case c : {Case{3, 2, 4}, Case{0, 0, 1}, Case{6, 5, 6}}) {
        SCOPED_TRACE(::testing::Message() << "repairs in row " << c.y);
        const SpeckScene scene = eightRepairsInRow(c.y);
        const host::Frame delayed = scene.delayed();
        std::vector<std::uint32_t> counters;
        const host::Frame out = scene.output(maxWidth(3), [&](const InstanceData& r) {
            counters.assign(r.columnCounts, r.columnCounts + delayed.pitch);
        });
        for (std::int32_t y = 0; y < scene.h; ++y) {
            const bool restored = y >= c.firstRestored && y <= c.lastRestored;
            EXPECT_EQ(rowOf(out, y), restored ? rowOf(delayed, y) : std::vector<Pixel32>(37, denoised101))
                << "row " << y;
        }
        // A repair at column x counts in counter w - x; the undone row keeps its counts.
        // Columns 2 ... 9 are counters 35 ... 28.
        std::vector<std::uint32_t> expectedCounters;
        for (std::int32_t i = 0; i < delayed.pitch; ++i)
            expectedCounters.push_back(i >= 28 && i <= 35 ? 1 : 0);
        EXPECT_EQ(counters, expectedCounters);
    }
}

TEST(FrameUndo, EightRepairsExceedTheSquareOfMaximumWidthTwo) {
    const SpeckScene scene = eightRepairsInRow(3);
    EXPECT_EQ(scene.output(maxWidth(2)).bytes, scene.delayed().bytes);
}

// Debug mode inverts instead of restoring. Row 3: the two low candidates (0xFF0000) and the eight
// repairs (0xFFFFFF), then steady pixels (0x7F0000); row 2 is steady; row 4, not examined, holds
// the delayed pixels.
TEST(RowUndo, InDebugModeInvertsTheRowsPainted) {
    const SpeckScene scene = eightRepairsInRow(3);
    const host::Frame out = scene.output(maxWidth(3, 1, 0));
    std::vector<Pixel32> row3(37, inverted(paintedSteady));
    for (std::size_t x = 0; x < 10; ++x) row3[x] = x < 2 ? 0x00FFFF : 0x000000;
    EXPECT_EQ(inverted(paintedCandidate), 0x00FFFFu);
    EXPECT_EQ(inverted(paintedSteady), 0x80FFFFu);
    EXPECT_EQ(rowOf(out, 3), row3);
    EXPECT_EQ(rowOf(out, 2), std::vector<Pixel32>(37, 0x80FFFF));
    EXPECT_EQ(rowOf(out, 4), std::vector<Pixel32>(37, 0x5A9A9A9A));  // inverted grey 101, spare byte kept
    for (const std::int32_t y : {0, 1, 5, 6})
        EXPECT_EQ(rowOf(out, y), std::vector<Pixel32>(37, paintedSteady)) << "row " << y;
}

TEST(FrameUndo, InDebugModeInvertsEveryRowAgain) {
    const SpeckScene scene = eightRepairsInRow(3);
    const host::Frame out = scene.output(maxWidth(2, 1, 0));
    std::vector<Pixel32> row3(37, paintedSteady);
    for (std::size_t x = 0; x < 10; ++x) row3[x] = x < 2 ? paintedCandidate : paintedRepair;
    EXPECT_EQ(rowOf(out, 3), row3);
    EXPECT_EQ(rowOf(out, 2), std::vector<Pixel32>(37, paintedSteady));
    EXPECT_EQ(rowOf(out, 4), std::vector<Pixel32>(37, still101));
    for (const std::int32_t y : {0, 1, 5, 6}) {
        EXPECT_EQ(rowOf(out, y), std::vector<Pixel32>(37, inverted(paintedSteady))) << "row " << y;
    }
}

// Rows 3 and 5 each hold eight repairs: with a maximum width of 4 both are undone (each column
// holds 2, the frame 16 = 4 x 4, so the frame stays). Row 4 belongs to both undos.
TEST(RowUndo, TwoUndosThatShareARow) {
    const SpeckScene scene{37, 9, still101, grey(20),
                           [](std::int32_t x, std::int32_t y) { return (y == 3 || y == 5) && x < 10; }};
    const host::Frame delayed = scene.delayed();
    const host::Frame normal = scene.output(maxWidth(4));
    for (std::int32_t y = 0; y < 9; ++y) {
        const bool restored = y >= 2 && y <= 6;
        EXPECT_EQ(rowOf(normal, y), restored ? rowOf(delayed, y) : std::vector<Pixel32>(37, denoised101))
            << "row " << y;
    }

    const host::Frame debug = scene.output(maxWidth(4, 1, 0));
    std::vector<Pixel32> undoneRow(37, inverted(paintedSteady));
    for (std::size_t x = 0; x < 10; ++x)
        undoneRow[x] = x < 2 ? inverted(paintedCandidate) : inverted(paintedRepair);
    EXPECT_EQ(rowOf(debug, 2), std::vector<Pixel32>(37, inverted(paintedSteady)));
    EXPECT_EQ(rowOf(debug, 3), undoneRow);
    EXPECT_EQ(rowOf(debug, 4), std::vector<Pixel32>(37, still101));  // inverted twice
    EXPECT_EQ(rowOf(debug, 5), undoneRow);
    EXPECT_EQ(rowOf(debug, 6), std::vector<Pixel32>(37, inverted(still101)));
    for (const std::int32_t y : {0, 1, 7, 8})
        EXPECT_EQ(rowOf(debug, y), std::vector<Pixel32>(37, paintedSteady)) << "row " << y;
}

// Row 4 is skipped after the undo of row 3, but the repair at (20, 5) still blends columns 19 ... 21
// of row 4 with the next frame: 101 and 101 give 100. The speck (20, 20, 20, 0) gives
// (60, 60, 60, 0x2D), then (80, 80, 80, 0x43) with row 4's (100, 100, 100, 0x5A). The frame holds
// 9 repairs, which does not exceed 3 x 3.
TEST(RowUndo, ARepairTwoRowsLaterStillWritesIntoTheSkippedRow) {
    const SpeckScene scene{37, 7, still101, grey(20), [](std::int32_t x, std::int32_t y) {
                               return (y == 3 && x < 10) || (y == 5 && x == 20);
                           }};
    const host::Frame delayed = scene.delayed();
    const host::Frame out = scene.output(maxWidth(3));
    host::Frame expected = filledFrame(37, 7, denoised101);
    for (std::int32_t y = 2; y <= 4; ++y) {
        for (std::int32_t x = 0; x < 37; ++x) setPixel(expected, x, y, pixelAt(delayed, x, y));
    }
    for (std::int32_t x = 19; x <= 21; ++x) setPixel(expected, x, 4, denoised101);
    setPixel(expected, 20, 5, grey(80, 0x43));
    for (std::int32_t y = 0; y < 7; ++y) EXPECT_EQ(rowOf(out, y), rowOf(expected, y)) << "row " << y;
}

// A column that holds more repairs than the maximum width restores the frame, even when the
// frame's total stays within its square.
TEST(FrameUndo, AColumnWithTooManyRepairs) {
    const auto column20 = [](std::initializer_list<std::int32_t> rows) {
        const std::vector<std::int32_t> list(rows);
        return [list](std::int32_t x, std::int32_t y) {
            return x == 20 && std::find(list.begin(), list.end(), y) != list.end();
        };
    };
    const SpeckScene three{37, 7, grey(100), grey(20), column20({1, 3, 5})};
    EXPECT_EQ(three.output(maxWidth(2)).bytes, three.delayed().bytes);

    const SpeckScene two{37, 7, grey(100), grey(20), column20({1, 3})};
    host::Frame expected = two.delayed();
    setPixel(expected, 20, 1, grey(80));
    setPixel(expected, 20, 3, grey(80));
    EXPECT_EQ(two.output(maxWidth(2)).bytes, expected.bytes);
}

// The four repairs of row 1 are undone with the row, but still count for their columns: with
// three more repairs in column 9 that column holds 4, more than 3, and the frame is restored.
TEST(FrameUndo, CountsTheRepairsOfUndoneRows) {
    const auto scene = [](bool rowOne) {
        return SpeckScene{37, 10, grey(100), grey(20), [rowOne](std::int32_t x, std::int32_t y) {
                              if (y == 1) return rowOne && x >= 6 && x <= 9;
                              return x == 9 && (y == 4 || y == 6 || y == 8);
                          }};
    };
    const SpeckScene withUndoneRow = scene(true);
    EXPECT_EQ(withUndoneRow.output(maxWidth(3)).bytes, withUndoneRow.delayed().bytes);

    const SpeckScene without = scene(false);
    host::Frame expected = without.delayed();
    for (const std::int32_t y : {4, 6, 8}) setPixel(expected, 9, y, grey(80));
    EXPECT_EQ(without.output(maxWidth(3)).bytes, expected.bytes);
}

}  // namespace
}  // namespace enginetest
