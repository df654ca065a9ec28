// Classification of pixels: stability over the window, the jump, the scoring terms and the run
// of stable pixels. Debug mode shows each outcome: an unstable pixel keeps its delayed colour, a
// steady one is painted 0x7F0000 (denoise off here), a candidate 0xFF0000 and a repair 0xFFFFFF.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <ostream>
#include <utility>
#include <vector>

#include "tests/engine/engine_harness.h"

namespace enginetest {
namespace {

// The inputs one pixel has seen when call 8 runs: byAge[k] is its colour k calls before.
struct PixelInputs {
    std::array<Pixel32, 8> byAge;

    static PixelInputs still(Pixel32 p) {
        PixelInputs inputs;
        inputs.byAge.fill(p);
        return inputs;
    }
    PixelInputs with(int age, Pixel32 p) const {
        PixelInputs changed = *this;
        changed.byAge[static_cast<std::size_t>(age)] = p;
        return changed;
    }
};

// A grey pixel of luma v.
constexpr Pixel32 lumaGrey(unsigned v) { return grey(v + 1); }

enum class Kind { unstable, steady, candidate, unexpected };

struct Outcome {
    Kind kind;
    int terms = 0;  // scoring terms met, for a candidate

    friend bool operator==(const Outcome&, const Outcome&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Outcome& o) {
        switch (o.kind) {
            case Kind::unstable: return os << "unstable";
            case Kind::steady: return os << "steady";
            case Kind::candidate: return os << "candidate with " << o.terms << " terms";
            case Kind::unexpected: break;
        }
        return os << "an unexpected output";
    }
};

constexpr Outcome unstable{Kind::unstable};
constexpr Outcome steady{Kind::steady};
constexpr Outcome candidate(int terms) { return {Kind::candidate, terms}; }

// Classifies a pixel by running a row of eight pixels that all saw its inputs, in debug mode.
// stableRun at column x is min(x + 1, 6), and a candidate is repaired when
// stableRun + 2 + 2 * terms >= 9; so the first repaired column tells the number of terms met:
// 0 for three terms, 2 for two, 4 for one, and none for no term.
Outcome classify(const PixelInputs& pixel, SettingsSnapshot settings = defaultSettings(),
                 const std::function<void(InstanceData&)>& afterStart = {}) {
    settings.debug = 1;
    settings.denoise = 0;
    const Pixel32 delayed = pixel.byAge[2];
    EXPECT_NE(delayed, paintedSteady);
    EXPECT_NE(delayed, paintedCandidate);
    EXPECT_NE(delayed, paintedRepair);
    const host::Frame out = outputAtCall8(
        8, 1, [&](int age, std::int32_t, std::int32_t) { return pixel.byAge[static_cast<std::size_t>(age)]; },
        settings, afterStart);

    std::array<Pixel32, 8> row{};
    for (std::int32_t x = 0; x < 8; ++x) row[static_cast<std::size_t>(x)] = pixelAt(out, x, 0);
    const auto all = [&](Pixel32 v) {
        for (Pixel32 p : row) {
            if (p != v) return false;
        }
        return true;
    };
    if (all(delayed)) return unstable;
    if (all(paintedSteady)) return steady;
    std::size_t first = 0;
    while (first < 8 && row[first] == paintedCandidate) ++first;
    for (std::size_t x = first; x < 8; ++x) {
        if (row[x] != paintedRepair) return {Kind::unexpected};
    }
    switch (first) {
        case 0: return candidate(3);
        case 2: return candidate(2);
        case 4: return candidate(1);
        case 8: return candidate(0);
        default: return {Kind::unexpected};
    }
}

SettingsSnapshot window(std::int32_t w) {
    SettingsSnapshot s = defaultSettings();
    s.stabilityWindow = w;
    return s;
}

// Every sample of a pixel that is grey at luma 100, but for the changes.
struct StabilityCase {
    std::int32_t window;
    std::vector<std::pair<int, unsigned>> changes;  // age, luma
    Outcome expected;
};

TEST(Stability, EveryComparisonIsStrictAndTheWindowDecidesWhichSamplesCount) {
    const std::vector<StabilityCase> cases{
        {7, {}, steady},
        {7, {{0, 112}}, unstable},  // |L0 - L4| = T
        {7, {{0, 111}}, steady},
        {7, {{0, 88}}, unstable},
        {7, {{0, 89}}, steady},
        {7, {{4, 112}}, unstable},  // |L0 - L4| = T
        {7, {{4, 111}}, steady},
        {7, {{1, 112}}, unstable},  // |L0 - L1| = T
        {7, {{1, 111}}, steady},
        {7, {{1, 88}}, unstable},
        {7, {{1, 89}}, steady},
        {7, {{3, 112}}, unstable},  // |L3 - L1| = T
        {7, {{3, 111}}, steady},
        {6, {{5, 112}}, unstable},  // |L5 - L1| = T from a window of 6
        {6, {{5, 111}}, steady},
        {5, {{5, 112}}, steady},
        {7, {{6, 112}}, unstable},  // |L6 - L1| = T from a window of 7
        {6, {{6, 112}}, steady},
        {8, {{7, 112}}, unstable},  // |L7 - L1| = T with a window of 8
        {8, {{7, 88}}, unstable},
        {8, {{7, 111}}, steady},
        {7, {{7, 112}}, steady},
        {5, {{5, 0}, {6, 254}, {7, 0}}, steady},
        {8, {{2, 0}}, candidate(2)},  // the candidate's own sample is not compared
    };
    for (const StabilityCase& c : cases) {
        PixelInputs pixel = PixelInputs::still(lumaGrey(100));
        ::testing::Message trace;
        trace << "window " << c.window;
        for (const auto& [age, luma] : c.changes) {
            pixel = pixel.with(age, lumaGrey(luma));
            trace << ", L" << age << " = " << luma;
        }
        SCOPED_TRACE(trace);
        EXPECT_EQ(classify(pixel, window(c.window)), c.expected);
    }
}

TEST(Stability, WithThresholdOneOnlyEqualSamplesAreStable) {
    SettingsSnapshot s = defaultSettings();
    s.threshold = 1;
    EXPECT_EQ(classify(PixelInputs::still(lumaGrey(100)), s), steady);
    EXPECT_EQ(classify(PixelInputs::still(lumaGrey(100)).with(0, lumaGrey(101)), s), unstable);
    EXPECT_EQ(classify(PixelInputs::still(lumaGrey(100)).with(6, lumaGrey(99)), s), unstable);
}

// Grey pixels, away from the black and white levels: a candidate meets the grey term only.
TEST(Jump, OfExactlyTwiceTheThresholdIsSteady) {
    struct Case {
        std::int32_t threshold;
        unsigned candidateLuma;
        Outcome expected;
    };
    const Case cases[]{
        {12, 124, steady}, {12, 125, candidate(1)}, {12, 76, steady},  {12, 75, candidate(1)},
        {5, 110, steady},  {5, 111, candidate(1)},  {20, 140, steady}, {20, 141, candidate(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "threshold " << c.threshold << ", L2 " << c.candidateLuma);
        SettingsSnapshot s = defaultSettings();
        s.threshold = c.threshold;
        EXPECT_EQ(classify(PixelInputs::still(lumaGrey(100)).with(2, lumaGrey(c.candidateLuma)), s),
                  c.expected);
    }
}

// blackLevel 64 and whiteLevel 192; grey pixels, so the grey term is met as well.
TEST(ScoringTerms, LevelTermNeedsTheCandidateBeyondALevelAndTheReference32Inside) {
    struct Case {
        unsigned reference, candidate;
        int terms;
    };
    const Case cases[]{
        {97, 63, 2},   {96, 63, 1},   {97, 64, 1},   {150, 10, 2},
        {159, 193, 2}, {160, 193, 1}, {159, 192, 1}, {120, 250, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "L1 " << c.reference << ", L2 " << c.candidate);
        const auto pixel = PixelInputs::still(lumaGrey(c.reference)).with(2, lumaGrey(c.candidate));
        EXPECT_EQ(classify(pixel), candidate(c.terms));
    }
}

// Levels out of reach (black 0, white 255), so only the colour terms can be met.
SettingsSnapshot colourTermsOnly(std::int32_t colorTolerance) {
    SettingsSnapshot s = defaultSettings();
    s.blackLevel = 0;
    s.whiteLevel = 255;
    s.colorTolerance = colorTolerance;
    return s;
}

// The reference (age 1, and every age but 2) is grey at luma 200; the candidate varies.
TEST(ScoringTerms, GreyTermNeedsEveryChannelPairBelowTheTolerance) {
    struct Case {
        Pixel32 candidate;
        std::int32_t tolerance;
        int terms;
    };
    const Case cases[]{
        {rgb(100, 100, 100), 12, 1}, {rgb(105, 94, 100), 12, 1}, {rgb(106, 94, 100), 12, 0},
        {rgb(100, 106, 94), 12, 0},  {rgb(94, 100, 106), 12, 0}, {rgb(100, 100, 100), 0, 0},
        {rgb(100, 100, 100), 1, 1},  {rgb(101, 100, 100), 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "candidate 0x" << std::hex << c.candidate << std::dec
                                          << ", tolerance " << c.tolerance);
        const auto pixel = PixelInputs::still(grey(201)).with(2, c.candidate);
        EXPECT_EQ(classify(pixel, colourTermsOnly(c.tolerance)), candidate(c.terms));
    }
}

// The candidate (age 2) is grey at luma 100; the reference colour is that of every other age.
TEST(ScoringTerms, ColouredReferenceTermNeedsOneChannelPairAboveTwiceTheTolerance) {
    struct Case {
        Pixel32 reference;
        std::int32_t tolerance;
        int terms;
    };
    const Case cases[]{
        {rgb(212, 188, 200), 12, 1},
        {rgb(213, 188, 200), 12, 2},
        {rgb(200, 212, 188), 12, 1},
        {rgb(200, 213, 188), 12, 2},
        {rgb(188, 200, 212), 12, 1},
        {rgb(188, 200, 213), 12, 2},
        // With a tolerance of 0 nothing is grey, and any channel difference is coloured.
        {rgb(200, 200, 200), 0, 0},
        {rgb(201, 200, 200), 0, 1},
        {rgb(200, 200, 201), 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "reference 0x" << std::hex << c.reference << std::dec
                                          << ", tolerance " << c.tolerance);
        const auto pixel = PixelInputs::still(c.reference).with(2, lumaGrey(100));
        EXPECT_EQ(classify(pixel, colourTermsOnly(c.tolerance)), candidate(c.terms));
    }
}

TEST(ScoringTerms, ADarkGreySpeckOnAColouredReferenceMeetsAllThree) {
    // Reference (200, 100, 100): luma 129, coloured; candidate (20, 20, 20): luma 19, grey.
    const auto pixel = PixelInputs::still(rgb(200, 100, 100)).with(2, grey(20));
    EXPECT_EQ(classify(pixel), candidate(3));
}

// Limits far outside their ranges, as a record written during a run may hold them, keep their
// meaning: nothing overflows when they are doubled or shifted by 32.
TEST(ScoringTerms, LimitsOutsideTheirRangesKeepTheirMeaning) {
    struct Case {
        const char* what;
        std::int32_t InstanceData::*field;
        std::int32_t value;
        PixelInputs pixel;
        Outcome expected;
    };
    const PixelInputs greySpeck = PixelInputs::still(lumaGrey(150)).with(2, lumaGrey(10));
    const PixelInputs colouredOnColoured = PixelInputs::still(rgb(0, 250, 5)).with(2, rgb(250, 5, 0));
    const PixelInputs greyOnGrey = PixelInputs::still(lumaGrey(200)).with(2, lumaGrey(100));
    const std::vector<Case> cases{
        {"blackLevel INT_MAX", &InstanceData::blackLevel, INT_MAX, greySpeck, candidate(1)},
        {"whiteLevel INT_MIN", &InstanceData::whiteLevel, INT_MIN, greySpeck, candidate(1)},
        {"colorTolerance INT_MAX", &InstanceData::colorTolerance, INT_MAX, colouredOnColoured, candidate(1)},
        {"colorTolerance 2^30", &InstanceData::colorTolerance, 1 << 30, colouredOnColoured, candidate(1)},
        {"colorTolerance 200", &InstanceData::colorTolerance, 200, colouredOnColoured, candidate(0)},
        {"colorTolerance -5", &InstanceData::colorTolerance, -5, greyOnGrey, candidate(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SettingsSnapshot s = defaultSettings();
        s.blackLevel = 0;
        s.whiteLevel = 255;
        EXPECT_EQ(classify(c.pixel, s, [&](InstanceData& r) { r.*c.field = c.value; }), c.expected);
    }
}

// The dialog can hold any threshold during a run. Every difference of two lumas lies below 255,
// so from 255 on every pixel is stable and no jump exceeds twice the threshold.
TEST(Stability, AnyThresholdFrom255UpMakesEveryPixelSteady) {
    PixelInputs wild = PixelInputs::still(lumaGrey(0));
    for (int age = 1; age < 8; age += 2) wild = wild.with(age, lumaGrey(254));
    for (const std::int32_t threshold : {255, 256, 1000, 1 << 30, INT_MAX}) {
        SCOPED_TRACE(::testing::Message() << "threshold " << threshold);
        EXPECT_EQ(classify(wild, defaultSettings(), [&](InstanceData& r) { r.threshold = threshold; }),
                  steady);
    }
}

// Rows of pixels for the stable-run tests: grey 100 everywhere, but the pixels `speck` says, which
// are grey 20 (luma 19) in the input of age 2, and the pixels `restless` says, which are grey 200
// in the current input. A speck meets the level and grey terms: it is repaired from stableRun 3.
std::vector<Pixel32> debugRow(std::int32_t w, const std::function<bool(std::int32_t)>& speck,
                              const std::function<bool(std::int32_t)>& restless,
                              SettingsSnapshot s = defaultSettings()) {
    s.debug = 1;
    s.denoise = 0;
    const host::Frame out = outputAtCall8(
        w, 1,
        [&](int age, std::int32_t x, std::int32_t) {
            if (age == 2 && speck(x)) return grey(20);
            if (age == 0 && restless(x)) return grey(200);
            return grey(100);
        },
        s);
    std::vector<Pixel32> row;
    for (std::int32_t x = 0; x < w; ++x) row.push_back(pixelAt(out, x, 0));
    return row;
}

const auto everywhere = [](std::int32_t) { return true; };
const auto nowhere = [](std::int32_t) { return false; };

TEST(StableRun, CountsFromTheRowStartAndAnUnstablePixelStartsItAgain) {
    const auto row = debugRow(12, everywhere, [](std::int32_t x) { return x == 5; });
    const std::vector<Pixel32> expected{
        paintedCandidate, paintedCandidate, paintedRepair, paintedRepair, paintedRepair, grey(20),
        paintedCandidate, paintedCandidate, paintedRepair, paintedRepair, paintedRepair, paintedRepair};
    EXPECT_EQ(row, expected);
}

TEST(StableRun, SteadyPixelsCountToo) {
    // Four steady pixels bring stableRun to 5 at the first speck: one term would already do.
    const auto row = debugRow(
        8, [](std::int32_t x) { return x >= 4; }, nowhere);
    const std::vector<Pixel32> expected{paintedSteady, paintedSteady, paintedSteady, paintedSteady,
                                        paintedRepair, paintedRepair, paintedRepair, paintedRepair};
    EXPECT_EQ(row, expected);
}

TEST(StableRun, StopsAtSix) {
    // Candidates that meet no term score stableRun + 2: 8 at most, never a repair. Grey specks on
    // grey with the levels out of reach and a tolerance of 0 meet none.
    SettingsSnapshot s = colourTermsOnly(0);
    const auto none = debugRow(20, everywhere, nowhere, s);
    EXPECT_EQ(none, std::vector<Pixel32>(20, paintedCandidate));

    // With one term (grey), stableRun 5 and 6 give 9 and 10: repairs from x = 4 on.
    s.colorTolerance = 12;
    const auto one = debugRow(20, everywhere, nowhere, s);
    std::vector<Pixel32> expected(20, paintedRepair);
    for (std::size_t x = 0; x < 4; ++x) expected[x] = paintedCandidate;
    EXPECT_EQ(one, expected);
}

TEST(StableRun, StartsAgainOnEveryRow) {
    SettingsSnapshot s = defaultSettings();
    s.debug = 1;
    s.denoise = 0;
    const host::Frame out = outputAtCall8(
        6, 2, [](int age, std::int32_t, std::int32_t) { return age == 2 ? grey(20) : grey(100); }, s);
    for (std::int32_t y = 0; y < 2; ++y) {
        EXPECT_EQ(pixelAt(out, 0, y), paintedCandidate);
        EXPECT_EQ(pixelAt(out, 1, y), paintedCandidate);
        EXPECT_EQ(pixelAt(out, 2, y), paintedRepair);
    }
}

TEST(DebugMode, WithEveryPixelUnstableOutputsTheDelayedFrame) {
    Engine engine(37, 6);
    engine.record().debug = 1;
    ASSERT_EQ(engine.start(), 0);
    std::vector<host::Frame> inputs;
    for (int t = 0; t < 12; ++t) {
        host::Frame f = scenes::noiseFrame(37, 6, 500 + static_cast<std::uint64_t>(t));
        for (std::int32_t y = 0; y < 6; ++y) {
            for (std::int32_t x = 0; x < 37; ++x) {
                const unsigned level = (t + x + y) % 2 == 0 ? 30 : 220;
                setPixel(f, x, y, rgb(level, level + (pixelAt(f, x, y) & 7), level, pixelAt(f, x, y) >> 24));
            }
        }
        inputs.push_back(f);
    }
    const auto outputs = engine.runAll(inputs);
    for (std::size_t n = 7; n < outputs.size(); ++n)
        EXPECT_EQ(outputs[n].bytes, inputs[n - 2].bytes) << "call " << n;
}

}  // namespace
}  // namespace enginetest
