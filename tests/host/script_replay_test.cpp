// Replaying a script line: the strict reader and the call of the listed script function.
#include <gtest/gtest.h>

#include <array>

#include "tests/host/recorder_test.h"

namespace {

// Drives one recorder instance through replayScript and scriptLine and reads the effects from the
// record that the module's procs share with the test. A good line must raise configCalls by one
// and leave its seven values and type tags in the record; a bad line must throw without Config
// being called. The tests of scriptLine set scriptResult first, which selects what the module's
// fssProc does. GoogleTest builds a new fixture for each test, so no test sees the counts of
// another.
class ScriptReplayTest : public RecorderTest {};

struct GoodLine {
    const char* line;
    std::array<std::int32_t, 7> values;
};

TEST_F(ScriptReplayTest, GoodLinesReachConfigWithTheirValues) {
    // The lowest value is written as -2147483647 - 1 because 2147483648 does not fit an int before
    // the minus is applied. "-0" must read as 0 and "00042" as decimal 42, not as octal.
    const GoodLine lines[] = {
        {"Config(12,64,192,12,48,7,1)", {12, 64, 192, 12, 48, 7, 1}},
        {"Config(-2147483648,2147483647,0,-1,99,-0,00042)", {-2147483647 - 1, 2147483647, 0, -1, 99, 0, 42}},
        {"Config(0,0,0,0,0,0,0)", {0, 0, 0, 0, 0, 0, 0}},
    };
    for (const GoodLine& good : lines) {
        // All lines run on the same instance, so the count keeps growing and is compared with its
        // value just before the call.
        const std::int32_t callsBefore = record().configCalls;
        // Going on after a throw would compare this line's values with those the previous line
        // left in the record.
        ASSERT_NO_THROW(instance.replayScript(good.line)) << good.line;
        EXPECT_EQ(record().configCalls, callsBefore + 1) << good.line;
        EXPECT_EQ(record().argumentCount, 7) << good.line;
        for (std::size_t i = 0; i < good.values.size(); ++i) {
            EXPECT_EQ(record().arguments[i], good.values[i]) << good.line << ", argument " << i + 1;
            EXPECT_EQ(record().types[i], 1) << good.line << ", argument " << i + 1 << " is not tagged int";
        }
    }
}

struct BadLine {
    const char* line;
    const char* error;
};

TEST_F(ScriptReplayTest, BadLinesAreRefusedWithTheFault) {
    // This form allows neither blanks nor a closing ';', unlike the saved one. "0x10" is read as
    // the number 0 at column 8, so the fault is the 'x' at column 9. "Other(1,2)" fits its own
    // signature and is still refused, because only Config's signature can be replayed.
    const BadLine lines[] = {
        {"", "script line: expected a function name at column 1, found the end of the line"},
        {"1Config(1,2,3,4,5,6,7)", "script line: expected a function name at column 1, found '1'"},
        {" Config(1,2,3,4,5,6,7)", "script line: expected a function name at column 1, found ' '"},
        {"Config", "script line: expected '(' at column 7, found the end of the line"},
        {"Config (1,2,3,4,5,6,7)", "script line: expected '(' at column 7, found ' '"},
        {"Config(1, 2,3,4,5,6,7)", "script line: expected a decimal integer at column 10, found ' '"},
        {"Config(1,,3,4,5,6,7)", "script line: expected a decimal integer at column 10, found ','"},
        {"Config(+1,2,3,4,5,6,7)", "script line: expected a decimal integer at column 8, found '+'"},
        {"Config(-,2,3,4,5,6,7)", "script line: expected a decimal integer at column 9, found ','"},
        {"Config(1,2,3,4,5,6,)", "script line: expected a decimal integer at column 20, found ')'"},
        {"Config(1.5,2,3,4,5,6,7)", "script line: expected ',' or ')' at column 9, found '.'"},
        {"Config(0x10,2,3,4,5,6,7)", "script line: expected ',' or ')' at column 9, found 'x'"},
        {"Config(1,2,3,4,5,6,7", "script line: expected ',' or ')' at column 21, found the end of the line"},
        {"Config(1,2,3,4,5,6,7);", "script line: expected the end of the line at column 22, found ';'"},
        {"Config(1,2,3,4,5,6,7) ", "script line: expected the end of the line at column 22, found ' '"},
        {"Config(1,2,3,4,5,6,7)\n",
         "script line: expected the end of the line at column 22, found byte 0x0A"},
        {"Config(99999999999,2,3,4,5,6,7)", "script line: value 99999999999 out of 32-bit range"},
        {"Config(1,2147483648,3,4,5,6,7)", "script line: value 2147483648 out of 32-bit range"},
        {"Config(1,2,-2147483649,4,5,6,7)", "script line: value -2147483649 out of 32-bit range"},
        {"Config(1,2,3,4,5,6)", "script line: expected 7 arguments, found 6"},
        {"Config(1,2,3,4,5,6,7,8)", "script line: expected 7 arguments, found 8"},
        {"Config()", "script line: expected 7 arguments, found 0"},
        {"config(1,2,3,4,5,6,7)", "script line: the filter has no script function 'config'"},
        {"Setup(1,2,3,4,5,6,7)", "script line: the filter has no script function 'Setup'"},
        {"Other(1,2)",
         "script line: script function 'Other' takes \"0ii\"; this host replays only \"0iiiiiii\""},
    };
    for (const BadLine& bad : lines) {
        EXPECT_EQ(errorFrom([&] { instance.replayScript(bad.line); }), bad.error) << "line: " << bad.line;
    }
    // One check after the loop covers every line, since they share the instance and nothing resets
    // the counter.
    EXPECT_EQ(record().configCalls, 0) << "no bad line reaches the filter";
}

TEST_F(ScriptReplayTest, ScriptLineComesFromFssProc) {
    // The recorder writes this text as a constant, so no Config call has to come first.
    EXPECT_EQ(instance.scriptLine(), "Config(1,2,3,4,5,6,7)");
}

TEST_F(ScriptReplayTest, FssProcThatWritesNothingIsAFault) {
    record().scriptResult = 1;
    EXPECT_EQ(errorFrom([&] { instance.scriptLine(); }),
              "filter wrote no script line (fssProc returned false)");
}

TEST_F(ScriptReplayTest, UnterminatedScriptLineIsAFault) {
    // With 2 the module fills the whole buffer with 'x' and still returns true, so the fault shows
    // only in the buffer, not in the return value.
    record().scriptResult = 2;
    EXPECT_EQ(errorFrom([&] { instance.scriptLine(); }),
              "fssProc left its buffer without a terminating zero byte");
}

}  // namespace
