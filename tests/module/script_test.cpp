// The settings as text: the saved script line, its replay with clamping, and the description.
#include <array>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/module/loaded_filter.h"

namespace {

// The six numeric settings in the order of the script line, with their documented ranges.
struct Range {
    // Pointers to members let one loop address the same setting in the live record (field) and in
    // a snapshot (value).
    std::int32_t InstanceData::*field;
    std::int32_t SettingsSnapshot::*value;
    const char* name;
    // Both bounds are inclusive and are themselves valid settings.
    std::int32_t minimum;
    std::int32_t maximum;
};

// The order of the rows matters: inScriptOrder() and lineFor() take position i here as the i-th
// number of the line.
constexpr std::array<Range, 6> scriptOrder{{
    {&InstanceData::threshold, &SettingsSnapshot::threshold, "threshold", 0, 20},
    {&InstanceData::blackLevel, &SettingsSnapshot::blackLevel, "blackLevel", 0, 128},
    {&InstanceData::whiteLevel, &SettingsSnapshot::whiteLevel, "whiteLevel", 128, 255},
    {&InstanceData::colorTolerance, &SettingsSnapshot::colorTolerance, "colorTolerance", 0, 24},
    {&InstanceData::maxWidth, &SettingsSnapshot::maxWidth, "maxWidth", 0, 128},
    {&InstanceData::stabilityWindow, &SettingsSnapshot::stabilityWindow, "stabilityWindow", 5, 8},
}};

// The six numeric settings given in script order, and denoise.
SettingsSnapshot inScriptOrder(const std::array<std::int32_t, 6>& values, std::uint8_t denoise) {
    SettingsSnapshot s{};
    // The member selection and the index bind tighter than .*, so this reads as
    // s.*(scriptOrder[i].value).
    for (std::size_t i = 0; i < scriptOrder.size(); ++i) s.*scriptOrder[i].value = values[i];
    s.denoise = denoise;
    return s;
}

// Builds the expected text without the module. The denoise byte is promoted to int, so it prints
// as a digit, and it is not normalised: a snapshot must hold 0 or 1 to match what the filter
// writes.
std::string lineFor(const SettingsSnapshot& s) {
    std::string line = "Config(";
    for (const Range& r : scriptOrder) line += std::to_string(s.*r.value) + ",";
    return line + std::to_string(s.denoise) + ")";
}

class ScriptTest : public LoadedFilter {
protected:
    // Writes straight into the record, past the clamping of a replay, and leaves debug as it was.
    void store(const SettingsSnapshot& s) {
        for (const Range& r : scriptOrder) data().*r.field = s.*r.value;
        data().denoise = s.denoise;
    }

    void expectStored(const SettingsSnapshot& s, const std::string& context) {
        for (const Range& r : scriptOrder)
            EXPECT_EQ(data().*r.field, s.*r.value) << r.name << " after " << context;
        EXPECT_EQ(data().denoise, s.denoise) << "denoise after " << context;
    }

    // Writes the line, scrambles the settings, replays the line and expects them back.
    void roundTrip(const SettingsSnapshot& s) {
        store(s);
        const std::string line = instance.scriptLine();
        // A failed ASSERT leaves only this function, so callers that loop must check for failure
        // themselves.
        ASSERT_EQ(line, lineFor(s));
        // Without this step a replay that did nothing would pass, since the record would still
        // hold s. The denoise value is flipped, which needs s.denoise to be 0 or 1.
        store(inScriptOrder({7, 100, 200, 3, 90, 6}, static_cast<std::uint8_t>(1 - s.denoise)));
        instance.replayScript(line);
        expectStored(s, line);
    }
};

TEST_F(ScriptTest, DefaultsGiveTheDefaultLine) {
    EXPECT_EQ(instance.scriptLine(), "Config(12,64,192,12,48,7,1)");
}

TEST_F(ScriptTest, ReplayClampsEveryValueToItsRange) {
    // Five numbers lie outside their ranges: 25 drops to 20, -3 rises to 0, 100 rises to 128, 30
    // drops to 24 and 9 drops to 8. The 0 for maxWidth is already its lower bound and stays.
    instance.replayScript("Config(25,-3,100,30,0,9,2)");
    EXPECT_EQ(data().threshold, 20);
    EXPECT_EQ(data().blackLevel, 0);
    EXPECT_EQ(data().whiteLevel, 128);
    EXPECT_EQ(data().colorTolerance, 24);
    EXPECT_EQ(data().maxWidth, 0);
    EXPECT_EQ(data().stabilityWindow, 8);
    EXPECT_EQ(data().denoise, 1);
    EXPECT_EQ(instance.scriptLine(), "Config(20,0,128,24,0,8,1)");
}

// Replay compares as signed numbers: a negative value gives the lower bound, unlike the start
// clamp, which reads it as a huge unsigned value.
TEST_F(ScriptTest, NegativeValuesGiveTheLowerBound) {
    instance.replayScript("Config(-1,-1,-1,-1,-1,-1,-1)");
    // Denoise has no lower bound to fall to: -1 is simply not zero, so it becomes 1.
    expectStored(inScriptOrder({0, 0, 128, 0, 0, 5}, 1), "all -1");
    instance.replayScript(
        "Config(-2147483648,-2147483648,-2147483648,-2147483648,-2147483648,-2147483648,0)");
    expectStored(inScriptOrder({0, 0, 128, 0, 0, 5}, 0), "all minimum");
    instance.replayScript(
        "Config(2147483647,2147483647,2147483647,2147483647,2147483647,2147483647,2147483647)");
    expectStored(inScriptOrder({20, 128, 255, 24, 128, 8}, 1), "all maximum");
}

TEST_F(ScriptTest, AnyNonZeroDenoiseIsStoredAsOne) {
    // 256 has a zero low byte, so cutting the value down to a byte before testing it would wrongly
    // give 0. The smallest int is written as a subtraction because 2147483648 does not fit in an
    // int.
    for (const int value : {5, -1, 255, 256, -2147483647 - 1}) {
        // Clearing the byte first means that a 1 found afterwards came from the replay.
        data().denoise = 0;
        instance.replayScript("Config(12,64,192,12,48,7," + std::to_string(value) + ")");
        EXPECT_EQ(data().denoise, 1) << value;
    }
    instance.replayScript("Config(12,64,192,12,48,7,0)");
    EXPECT_EQ(data().denoise, 0);
}

TEST_F(ScriptTest, ReplayLeavesDebugAlone) {
    // The value 7 shows that debug is kept as it is, not reduced to 0 or 1; the two lines replayed
    // cover values in range and values that get clamped.
    for (const std::uint8_t debug : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{7}}) {
        data().debug = debug;
        instance.replayScript("Config(1,2,130,4,5,6,0)");
        EXPECT_EQ(data().debug, debug);
        instance.replayScript("Config(25,-3,100,30,0,9,2)");
        EXPECT_EQ(data().debug, debug);
    }
}

TEST_F(ScriptTest, DebugIsNotPartOfTheLine) {
    data().debug = 1;
    EXPECT_EQ(instance.scriptLine(), "Config(12,64,192,12,48,7,1)");
}

TEST_F(ScriptTest, DenoiseIsWrittenAsZeroOrOne) {
    // Stored directly, since a replay would already have turned 9 into 1; here the writer has to
    // do it.
    data().denoise = 9;
    EXPECT_EQ(instance.scriptLine(), "Config(12,64,192,12,48,7,1)");
    data().denoise = 0;
    EXPECT_EQ(instance.scriptLine(), "Config(12,64,192,12,48,7,0)");
}

// Every value of each setting's range, with the others at the ends of theirs, and a seeded sample
// of whole combinations.
TEST_F(ScriptTest, LineRoundTripsEverySettingWithinItsRange) {
    // The six ranges hold 21, 129, 128, 25, 129 and 4 values, 436 in all, and each is tried with
    // the others at their minimum and at their maximum: 872 round trips.
    for (std::size_t swept = 0; swept < scriptOrder.size(); ++swept) {
        for (const bool others : {false, true}) {
            for (std::int32_t v = scriptOrder[swept].minimum; v <= scriptOrder[swept].maximum; ++v) {
                SettingsSnapshot s{};
                for (const Range& r : scriptOrder) s.*r.value = others ? r.maximum : r.minimum;
                // Has to follow the loop above, which also sets the swept setting to one of its
                // bounds.
                s.*scriptOrder[swept].value = v;
                s.denoise = others ? 1 : 0;
                roundTrip(s);
                // Stops at the first bad combination so that one fault does not produce hundreds
                // of reports.
                if (HasFatalFailure() || HasNonfatalFailure()) return;
            }
        }
    }

    // The fixed seed repeats the same samples on every run with the same standard library; the
    // distribution's mapping may differ between libraries.
    std::mt19937 random(20240601);
    for (int sample = 0; sample < 3000; ++sample) {
        SettingsSnapshot s{};
        for (const Range& r : scriptOrder)
            s.*r.value = std::uniform_int_distribution<std::int32_t>(r.minimum, r.maximum)(random);
        s.denoise = static_cast<std::uint8_t>(random() & 1);
        roundTrip(s);
        if (HasFatalFailure() || HasNonfatalFailure()) return;
    }
}

TEST_F(ScriptTest, DescriptionShowsFiveNumbersAndTheFlags) {
    struct Case {
        std::uint8_t denoise;
        std::uint8_t debug;
        const char* expected;
    };
    // A missing flag still leaves its separating space, so two spaces follow 48 when neither is
    // set and three stand before debug when it is alone.
    const Case cases[] = {
        {1, 0, " params: 12 64 192 12 48  denoise "},
        {1, 1, " params: 12 64 192 12 48  denoise  debug"},
        {0, 1, " params: 12 64 192 12 48   debug"},
        {0, 0, " params: 12 64 192 12 48  "},
    };
    for (const Case& c : cases) {
        data().denoise = c.denoise;
        data().debug = c.debug;
        EXPECT_EQ(instance.description(), c.expected)
            << "denoise " << int{c.denoise} << ", debug " << int{c.debug};
    }
}

TEST_F(ScriptTest, DescriptionFollowsTheSettingsButNotTheWindow) {
    // 5 and 8 are the two ends of the window's range, and the other settings are the same in both
    // lines.
    instance.replayScript("Config(20,0,255,24,128,5,1)");
    const std::string fiveFrames = instance.description();
    EXPECT_EQ(fiveFrames, " params: 20 0 255 24 128  denoise ");
    instance.replayScript("Config(20,0,255,24,128,8,1)");
    EXPECT_EQ(instance.description(), fiveFrames);
}

// Guard bytes around the given length: the writer may use the length, never a byte more.
TEST_F(ScriptTest, TooShortABufferGetsAnEmptyStringAndFalse) {
    const std::string line = "Config(12,64,192,12,48,7,1)";
    // 27 characters and the zero byte make 28. A length of 27 would hold the text but not its end,
    // so it must fail too.
    const int needed = static_cast<int>(line.size()) + 1;
    FilterActivation fa = activation();
    for (int length = 0; length <= needed; ++length) {
        std::vector<char> buffer(static_cast<std::size_t>(needed) + 16, '#');
        // Called directly because instance.scriptLine() takes no length.
        const bool written = module.definition().fssProc(&fa, &noFunctions, buffer.data(), length);
        for (std::size_t i = static_cast<std::size_t>(length); i < buffer.size(); ++i) {
            ASSERT_EQ(buffer[i], '#') << "byte " << i << " written with a length of " << length;
        }
        if (length == needed) {
            EXPECT_TRUE(written);
            EXPECT_STREQ(buffer.data(), line.c_str());
        } else {
            EXPECT_FALSE(written) << "length " << length;
            // With a length of 0 even the terminator has no room, and the guard loop above has
            // then checked the buffer from byte 0.
            if (length > 0) {
                EXPECT_EQ(buffer[0], '\0') << "length " << length;
            }
        }
    }
}

TEST_F(ScriptTest, NegativeLengthWritesNothing) {
    FilterActivation fa = activation();
    std::array<char, 8> buffer;
    buffer.fill('#');
    // A length of -1 taken as unsigned would look like a huge buffer, and the line would be
    // written.
    EXPECT_FALSE(module.definition().fssProc(&fa, &noFunctions, buffer.data(), -1));
    for (const char c : buffer) EXPECT_EQ(c, '#');
}

TEST_F(ScriptTest, LongestLineFitsExactly) {
    constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
    // The lowest int takes 11 characters, the most a 32-bit number can. Such values must go
    // directly into the record, as a replay would clamp them, and the writer prints them
    // unclamped.
    for (const Range& r : scriptOrder) data().*r.field = lowest;
    data().denoise = 1;
    const std::string line =
        "Config(-2147483648,-2147483648,-2147483648,-2147483648,-2147483648,-2147483648,1)";
    // 7 for the opening, 6 times 11 for the numbers, 6 commas and 2 for the closing "1)" make 81.
    ASSERT_EQ(line.size(), 81u);
    EXPECT_EQ(instance.scriptLine(), line);

    FilterActivation fa = activation();
    std::array<char, 82> exact;
    EXPECT_TRUE(module.definition().fssProc(&fa, &noFunctions, exact.data(), static_cast<int>(exact.size())));
    EXPECT_EQ(std::string(exact.data()), line);
}

// The host gives stringProc no length; the longest description is 84 characters and the zero byte.
TEST_F(ScriptTest, DescriptionNeverWritesPastItsLongestForm) {
    constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
    for (const Range& r : scriptOrder) data().*r.field = lowest;
    data().denoise = 1;
    data().debug = 1;
    const std::string longest =
        " params: -2147483648 -2147483648 -2147483648 -2147483648 -2147483648  denoise  debug";
    // The lead-in takes 9 characters, five numbers 55, the spaces between them 4 and both flags
    // with their spaces 16.
    ASSERT_EQ(longest.size(), 84u);

    FilterActivation fa = activation();
    std::vector<char> buffer(2048, '#');
    module.definition().stringProc(&fa, &noFunctions, buffer.data());
    EXPECT_EQ(std::string(buffer.data()), longest);
    // Starts at index 85, just after the zero byte at 84.
    for (std::size_t i = longest.size() + 1; i < buffer.size(); ++i) {
        ASSERT_EQ(buffer[i], '#') << "byte " << i << " written";
    }
}

}  // namespace
