// The settings options: how they combine with --config into the script line the filter stores,
// the warnings for values the filter clamps, the description line and --version.
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include "flimmers/version.h"
#include "flimmers_process.h"

namespace cli_test {
namespace {

// --print-config prints the script line the filter stores, --describe its description line.
struct PrintCase {
    const char* option;  // --print-config or --describe
    // The settings placed after `option` on the command line, in this order, so a case can also
    // show whether their order matters.
    std::vector<std::string> args;
    std::string out;  // without the newline
};

class PrintSettings : public ::testing::TestWithParam<PrintCase> {};

TEST_P(PrintSettings, PrintsWhatTheFilterHolds) {
    const PrintCase& c = GetParam();
    std::vector<std::string> args{c.option};
    // The printing option comes first and the settings follow it, so these cases also require that
    // settings given after `--print-config` or `--describe` still count.
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProcessResult run = runFlimmers(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.out + "\n");
    // Standard error must be empty, so a case whose value draws a clamp warning fails here; such
    // values belong in the ClampWarning tests.
    EXPECT_EQ(run.err, "");
}

constexpr const char* line = "--print-config";
constexpr const char* describe = "--describe";

// A single option replaces its own number in the `--config` line whichever comes first: with
// Config(1,2,200,3,4,6,1) and `--max-width 9`, the fifth number 4 becomes 9 in both orders. The
// seventh number is the denoise switch, and any non-zero value such as 3 is stored as 1. The
// description line is compared to the last space: it ends in a space after "denoise", and without
// denoise the gap before "debug" is three spaces wide.
INSTANTIATE_TEST_SUITE_P(
    Settings, PrintSettings,
    ::testing::Values(
        PrintCase{line, {}, "Config(12,64,192,12,48,7,1)"},
        PrintCase{
            line, {"--threshold", "5", "--black-level", "40", "--no-denoise"}, "Config(5,40,192,12,48,7,0)"},
        PrintCase{
            line,
            {"--white-level", "254", "--color-tolerance", "3", "--max-width", "0", "--stability-window", "6"},
            "Config(12,64,254,3,0,6,1)"},
        PrintCase{
            line, {"--config", "Config(1,2,200,3,4,6,1)", "--max-width", "9"}, "Config(1,2,200,3,9,6,1)"},
        PrintCase{
            line, {"--max-width", "9", "--config", "Config(1,2,200,3,4,6,1)"}, "Config(1,2,200,3,9,6,1)"},
        PrintCase{
            line, {"--config", "Config(10,60,180,8,20,5,0)", "--denoise"}, "Config(10,60,180,8,20,5,1)"},
        PrintCase{line,
                  {"--config", "VirtualDub.video.filters.instance[0].Config(10,60,180,8,20,5,0);"},
                  "Config(10,60,180,8,20,5,0)"},
        PrintCase{
            line, {"--config", " Config( 10, 60 ,180,\t8 ,20,5 , 3 ) ;\n"}, "Config(10,60,180,8,20,5,1)"},
        PrintCase{describe, {}, " params: 12 64 192 12 48  denoise "},
        PrintCase{describe, {"--debug"}, " params: 12 64 192 12 48  denoise  debug"},
        PrintCase{describe, {"--debug", "--no-denoise"}, " params: 12 64 192 12 48   debug"},
        PrintCase{describe, {"--no-denoise", "--threshold", "3"}, " params: 3 64 192 12 48  "}));

class RefusedConfig : public ::testing::TestWithParam<std::string> {};

TEST_P(RefusedConfig, IsAUsageErrorNamingTheLine) {
    const ProcessResult run = runFlimmers({"--print-config", "--config", GetParam()});
    // Status 2 marks a usage error, and nothing goes to standard output, so a caller reading it
    // never takes a refused line for a setting.
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("--config " + GetParam() +
                           ": expected a script line such as Config(12,64,192,12,48,7,1)"),
              std::string::npos)
        << run.err;
}

// The lines fail on form: six or eight numbers, another name, a prefix not joined by a dot, a
// space before the parenthesis, a second semicolon, a plus sign, and 2147483648, one more than a
// signed 32-bit integer holds. Spaces inside the parentheses and one closing semicolon are
// accepted by the cases of PrintSettings.
INSTANTIATE_TEST_SUITE_P(Settings, RefusedConfig,
                         ::testing::Values("Config(1,2,3,4,5,6)", "Config(1,2,3,4,5,6,7,8)",
                                           "Setup(1,2,3,4,5,6,7)", "xConfig(1,2,3,4,5,6,7)",
                                           "Config (1,2,3,4,5,6,7)", "Config(1,2,3,4,5,6,7);;",
                                           "Config(1,2,3,4,5,+6,7)", "Config(1,2,3,4,5,6,2147483648)"));

TEST(ClampWarning, NamesTheValueAskedForAndTheOneTheFilterUses) {
    const ProcessResult run = runFlimmers({"--print-config", "--threshold", "25"});
    EXPECT_EQ(run.status, 0);
    // A clamped value is no error: the status stays 0 and standard output holds just the script
    // line, with the warning kept apart on standard error.
    EXPECT_EQ(run.out, "Config(20,64,192,12,48,7,1)\n");
    EXPECT_NE(run.err.find("warning: threshold 25 is outside 0 to 20; the filter uses 20"), std::string::npos)
        << run.err;
}

TEST(ClampWarning, ComesForEveryValueOfAConfigLineThatIsClamped) {
    // Each number meets its own limit: 25 becomes 20, -3 becomes 0, 100 rises to 128, 30 becomes
    // 24 and 9 becomes 8. The fifth, 0, is within range and stays; the last, 2, is stored as 1.
    const ProcessResult run = runFlimmers({"--print-config", "--config", "Config(25,-3,100,30,0,9,2)"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Config(20,0,128,24,0,8,1)\n");
    for (const char* clamped :
         {"threshold 25", "black-level -3", "white-level 100", "color-tolerance 30", "stability-window 9"}) {
        EXPECT_NE(run.err.find(clamped), std::string::npos) << clamped << " in: " << run.err;
    }
    // A max-width of 0 is a valid value, so it must not be warned about along with its neighbours.
    EXPECT_EQ(run.err.find("max-width"), std::string::npos) << run.err;
}

// The libraries' versions are those loaded at run time, which the test process shares.
TEST(Version, NamesFlimmersAndTheLibrariesItRuns) {
    const ProcessResult run = runFlimmers({"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(run.out.rfind(std::string("flimmers ") + FLIMMERS_VERSION + "\nFFmpeg ", 0), 0u) << run.out;
    const unsigned format = avformat_version();
    // FFmpeg packs a version into one integer, major, minor and micro from the high bits down, and
    // the macros take it apart.
    const std::string formatVersion = "libavformat " + std::to_string(AV_VERSION_MAJOR(format)) + "." +
                                      std::to_string(AV_VERSION_MINOR(format)) + "." +
                                      std::to_string(AV_VERSION_MICRO(format));
    EXPECT_NE(run.out.find(formatVersion), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("libavcodec "), std::string::npos) << run.out;
}

}  // namespace
}  // namespace cli_test
