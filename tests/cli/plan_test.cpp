// A filter run's command line planned before anything is opened: the plan's input, output (kind,
// file format and why), range, run mode and reports for each command line, and the error, with
// its words and kind, for each one that cannot be planned, the first fault found first.
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/failure.h"
#include "cli/filter_plan.h"
#include "cli/options.h"
#include "engine/kernels.h"
#include "pipeline/parallel_ranges.h"

namespace cli {
namespace {

// The plan of `words` (after "flimmers"), or the failure that stops it.
struct Planned {
    // Empty when parsing or planning threw, and also when the words name something other than a
    // filter run, so a test asserts on it before reading through it.
    std::optional<pipeline::FilterPlan> plan;
    // Set only in the catch of planOf. With a plan, or with words that are no filter run, it stays
    // default-constructed, and the message a failed assertion prints from it says nothing.
    Failure failure;
};

// Takes the words through parseCommand and then planFilter inside one try, so a fault found in
// either comes back the same way, and only its message tells which step refused. No test here
// creates the files it names, so a new case can use whatever paths it likes.
Planned planOf(const std::vector<std::string>& words) {
    // The pointers borrow the characters of the strings in `words`, which must stay unchanged
    // while argv is in use. No null pointer ends the array, so the parser has only the count to go
    // by, which includes the program's name.
    std::vector<const char*> argv{"flimmers"};
    for (const std::string& word : words) argv.push_back(word.c_str());
    Planned planned;
    try {
        const std::optional<Command> command = parseCommand(static_cast<int>(argv.size()), argv.data());
        if (!command || !std::holds_alternative<FilterCommand>(*command)) {
            // A fatal ASSERT needs a function that returns void, so the fault is recorded here and
            // an empty result returned. The recorded failure matters for the refused cases, where
            // an empty plan alone is what the test expects.
            ADD_FAILURE() << "not a filter run";
            return planned;
        }
        planned.plan = planFilter(std::get<FilterCommand>(*command));
    } catch (const std::exception& e) {
        // Keeps the message and whether the fault is one of usage, both of which the refused cases
        // check. Something thrown that is no std::exception would pass through and fail the test
        // by itself.
        planned.failure = failureOf(e);
    }
    return planned;
}

// Raw frames have no FFmpeg format and a null pointer here, which becomes "" to match the empty
// name in their row. Returning a string also makes the comparison one of characters rather than of
// pointers.
std::string formatName(const pipeline::OutputPlan& output) {
    return output.format != nullptr ? output.format->name : "";
}

// A command line and the output it must plan. OUTPUT has to be the last word of each row, because
// the test takes the expected path from there.
struct OutputCase {
    const char* name;
    std::vector<std::string> words;
    pipeline::OutputKind kind;
    const char* format;  // FFmpeg's name; "" for raw frames
    // Not compared for raw frames, so the value in such a row is only a filler.
    pipeline::FormatReason reason;
    // True for whole-run containers and for an image sequence; false for a range, a single image
    // and raw frames.
    bool copiesOtherStreams;
};

class PlannedOutput : public ::testing::TestWithParam<OutputCase> {};

TEST_P(PlannedOutput, HasItsKindAndItsFormatWithTheReason) {
    const OutputCase& c = GetParam();
    const Planned planned = planOf(c.words);
    // Has to be fatal: the next line reads through the optional, which is empty if planning
    // failed.
    ASSERT_TRUE(planned.plan) << planned.failure.message;
    const pipeline::OutputPlan& output = planned.plan->output;
    EXPECT_EQ(output.kind, c.kind);
    EXPECT_EQ(formatName(output), c.format);
    // Raw frames have no file format, so there is no reason to compare.
    if (c.kind != pipeline::OutputKind::raw) {
        EXPECT_EQ(output.formatReason, c.reason);
    }
    EXPECT_EQ(output.copiesOtherStreams, c.copiesOtherStreams);
    EXPECT_EQ(output.path, c.words.back());
    // The path is kept as the word "-" itself, and this must be true for that word alone: of these
    // rows, only ContainerOnStandardOutput expects it.
    EXPECT_EQ(output.toStandardOutput(), c.words.back() == "-");
}

using pipeline::FormatReason;
using pipeline::OutputKind;

// The kind follows from the name and the range together: out/%04d.png is a sequence without any
// range, while out.png is a single image because 4:4 chooses one frame. Each row's name becomes
// part of the test's name, so it must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Plans, PlannedOutput,
                         ::testing::Values(OutputCase{"ContainerByExtension",
                                                      {"in.mkv", "out.mkv"},
                                                      OutputKind::container,
                                                      "matroska",
                                                      FormatReason::extension,
                                                      true},
                                           OutputCase{"ContainerNamed",
                                                      {"--format", "matroska", "in.mkv", "out.video"},
                                                      OutputKind::container,
                                                      "matroska",
                                                      FormatReason::named,
                                                      true},
                                           OutputCase{"ContainerOnStandardOutput",
                                                      {"--format", "mp4", "in.mkv", "-"},
                                                      OutputKind::container,
                                                      "mp4",
                                                      FormatReason::named,
                                                      true},
                                           OutputCase{"RangeIsTheVideoAlone",
                                                      {"--frames", "2:9", "in.mkv", "out.mp4"},
                                                      OutputKind::container,
                                                      "mp4",
                                                      FormatReason::extension,
                                                      false},
                                           OutputCase{"ImageSequence",
                                                      {"in.mkv", "out/%04d.png"},
                                                      OutputKind::imageSequence,
                                                      "image2",
                                                      FormatReason::extension,
                                                      true},
                                           OutputCase{"SingleImageOfOneFrame",
                                                      {"--frames", "4:4", "in.mkv", "out.png"},
                                                      OutputKind::singleImage,
                                                      "image2",
                                                      FormatReason::extension,
                                                      false},
                                           OutputCase{"RawFrames",
                                                      {"--raw", "24x16", "in.raw", "out.raw"},
                                                      OutputKind::raw,
                                                      "",
                                                      FormatReason::extension,
                                                      false}),
                         [](const ::testing::TestParamInfo<OutputCase>& c) { return c.param.name; });

// Gives each option a value that can be told from its neighbours, 24 by 16 and 3 to 7, so that
// swapped fields would show.
TEST(Plan, TakesTheInputTheRangeAndTheFilterAsAsked) {
    const Planned planned = planOf({"--raw", "24x16", "--frames", "3:7", "--threshold", "5", "--cpu", "plain",
                                    "--module", "m.so", "in.raw", "out.raw"});
    ASSERT_TRUE(planned.plan) << planned.failure.message;
    const pipeline::FilterPlan& plan = *planned.plan;
    EXPECT_EQ(plan.input.path, "in.raw");
    // Fatal because the size is read through this optional next; the range below is guarded in the
    // same way.
    ASSERT_TRUE(plan.input.raw);
    EXPECT_EQ(plan.input.raw->w, 24);
    EXPECT_EQ(plan.input.raw->h, 16);
    ASSERT_TRUE(plan.range);
    EXPECT_EQ(plan.range->first, 3);
    EXPECT_EQ(plan.range->last, 7);
    EXPECT_EQ(plan.filter.settings.threshold, 5);
    // Compared with what the name itself looks up, so the test does not depend on how the request
    // is represented.
    EXPECT_EQ(plan.filter.cpuRequest, cpuRequestNamed("plain"));
    EXPECT_EQ(plan.filter.modulePath, "m.so");
    // No word asks for this or for the serial mode below: both are what a command line without
    // such options gets.
    EXPECT_TRUE(plan.filter.compensateLag);
    EXPECT_TRUE(std::holds_alternative<pipeline::SerialRun>(plan.mode));
}

TEST(Plan, OfAVideoFileFindsTheModuleBesideTheProgram) {
    const Planned planned = planOf({"in.mkv", "out.mkv"});
    ASSERT_TRUE(planned.plan) << planned.failure.message;
    // Without --raw there is no frame size in the plan, and without --frames no range: both
    // optionals must be empty rather than hold some default.
    EXPECT_FALSE(planned.plan->input.raw);
    EXPECT_FALSE(planned.plan->range);
    const std::string module = planned.plan->filter.modulePath;
    // Only the last part of the path is compared, since the directory depends on where the program
    // runs. A path without a slash works too: find_last_of gives npos, adding 1 wraps it to 0, and
    // the whole name is taken.
    EXPECT_EQ(module.substr(module.find_last_of('/') + 1), "flimmers.so");
}

// A command line and how its run is divided. The rows use raw frames of 1920x1080, the size the
// test puts into its own calculation of the chunk length.
struct ModeCase {
    const char* name;
    std::vector<std::string> words;
    int jobs;                  // 1: a serial run
    // Not looked at in a serial case, as the test returns before it.
    std::int64_t chunkFrames;  // 0: from the memory budget for the frame size and the jobs
};

class PlannedMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(PlannedMode, IsSerialOrChunksOnWorkers) {
    const ModeCase& c = GetParam();
    const Planned planned = planOf(c.words);
    ASSERT_TRUE(planned.plan) << planned.failure.message;
    // Null when the plan holds the serial mode, so the pointer tells both which mode was chosen
    // and what its numbers are.
    const auto* parallel = std::get_if<pipeline::ParallelRun>(&planned.plan->mode);
    // Checked before the serial case returns, so both modes are covered: with 1 job the input need
    // not seek, with 3 or 4 it must.
    EXPECT_EQ(planned.plan->inputMustSeek(), c.jobs > 1);
    if (c.jobs == 1) {
        EXPECT_EQ(parallel, nullptr);
        return;
    }
    // Fatal, as the pointer is followed in the next checks.
    ASSERT_NE(parallel, nullptr);
    EXPECT_EQ(parallel->jobs, c.jobs);
    // With --jobs 4 and no --chunk the row says 0 and the expected length is chunkFramesFor(1920,
    // 1080, 4); with --chunk 40 it is 40 as given, whatever the jobs.
    EXPECT_EQ(parallel->chunkFrames,
              c.chunkFrames > 0 ? c.chunkFrames : pipeline::chunkFramesFor(1920, 1080, c.jobs));
}

// A row of another frame size must name its chunk length, because the fallback in the test assumes
// 1920x1080.
INSTANTIATE_TEST_SUITE_P(
    Plans, PlannedMode,
    ::testing::Values(ModeCase{"OneJob", {"--raw", "1920x1080", "--jobs", "1", "in.raw", "out.raw"}, 1, 0},
                      ModeCase{"Jobs", {"--raw", "1920x1080", "--jobs", "4", "in.raw", "out.raw"}, 4, 0},
                      ModeCase{"JobsInChunks",
                               {"--raw", "1920x1080", "--jobs", "3", "--chunk", "40", "in.raw", "out.raw"},
                               3,
                               40}),
    [](const ::testing::TestParamInfo<ModeCase>& c) { return c.param.name; });

// Options and the reports they must lead to. The file names are fixed in the test: statistics go
// to s.csv and the comparison to c.png, so a row that asks for either must use that name.
struct ReportCase {
    const char* name;
    std::vector<std::string> words;  // before INPUT and OUTPUT
    bool quiet;
    bool countsChanges;
    bool stats;
    std::optional<std::int64_t> compareFrame;
};

class PlannedReports : public ::testing::TestWithParam<ReportCase> {};

TEST_P(PlannedReports, CountChangesOnlyForTheStatisticsOrTheSummary) {
    const ReportCase& c = GetParam();
    std::vector<std::string> words = c.words;
    // The input and output go last, after the row's options, so the rows need not repeat them.
    words.insert(words.end(), {"in.mkv", "out.mkv"});
    const Planned planned = planOf(words);
    ASSERT_TRUE(planned.plan) << planned.failure.message;
    const pipeline::FilterPlan& plan = *planned.plan;
    EXPECT_EQ(plan.quiet, c.quiet);
    EXPECT_EQ(plan.countsChanges(), c.countsChanges);
    // An empty optional is unequal to one holding a string, so a single comparison covers both no
    // statistics and the right path.
    EXPECT_EQ(plan.statsPath == std::optional<std::string>("s.csv"), c.stats);
    EXPECT_EQ(plan.comparison.has_value(), c.compareFrame.has_value());
    // The check above does not stop the test when the two disagree, so both optionals are tested
    // before they are read.
    if (plan.comparison && c.compareFrame) {
        EXPECT_EQ(plan.comparison->frame, *c.compareFrame);
        EXPECT_EQ(plan.comparison->path, "c.png");
    }
}

// Changes are counted when the run is not quiet or when statistics are asked for: -q alone turns
// counting off, and --stats turns it on again. A comparison by itself does not, as the last row
// shows.
INSTANTIATE_TEST_SUITE_P(
    Plans, PlannedReports,
    ::testing::Values(ReportCase{"Summary", {}, false, true, false, std::nullopt},
                      ReportCase{"Quiet", {"-q"}, true, false, false, std::nullopt},
                      ReportCase{
                          "QuietWithStats", {"-q", "--stats", "s.csv"}, true, true, true, std::nullopt},
                      ReportCase{"Comparison", {"-q", "--compare", "5", "c.png"}, true, false, false, 5}),
    [](const ::testing::TestParamInfo<ReportCase>& c) { return c.param.name; });

// A command line that must be refused, with the whole message expected, not just a part of it.
struct RefusedCase {
    const char* name;
    std::vector<std::string> words;
    const char* message;  // of a usage error
};

// Shared by the rows whose output is out.png. The suggested sequence name takes its extension from
// the output, so the row whose output is plain "out" spells out its own text with frame-%04d.
constexpr const char* oneFramePng =
    "out.png: an image file holds one frame; name a sequence such as frame-%04d.png or choose one frame "
    "with --frames N:N";

class RefusedPlan : public ::testing::TestWithParam<RefusedCase> {};

// The checks need not be fatal, since none reads through the plan. If a plan is made after all,
// the message is empty or default and the comparison fails as well.
TEST_P(RefusedPlan, SaysTheFirstFaultInTheCommandsWords) {
    const RefusedCase& c = GetParam();
    const Planned planned = planOf(c.words);
    EXPECT_FALSE(planned.plan);
    EXPECT_EQ(planned.failure.message, c.message);
    EXPECT_TRUE(planned.failure.usage);
}

// Rows with two faults fix the order of the checks. StandardOutputBeforeFormat has both an unknown
// encoder and "-" without a format, and must report the latter; EncoderOptionBeforeEncoder must
// report the malformed option before the unknown encoder. Moving a check in the planner can
// therefore break a row though each message stays the same.
INSTANTIATE_TEST_SUITE_P(
    Plans, RefusedPlan,
    ::testing::Values(
        RefusedCase{"UnknownFormat",
                    {"--format", "no-such", "in.mkv", "-"},
                    "--format no-such: no such file format in this FFmpeg"},
        RefusedCase{"NamedFormatWithoutVideo",
                    {"--format", "wav", "in.mkv", "new.wav"},
                    "--format wav: this file format holds no video"},
        RefusedCase{
            "ExtensionWithoutVideo", {"in.mkv", "out.wav"}, "out.wav: this file format holds no video"},
        RefusedCase{"UnknownExtension",
                    {"in.mkv", "out.unknown"},
                    "out.unknown: no file format of this FFmpeg has the extension .unknown; name the format "
                    "with --format NAME"},
        RefusedCase{"UnknownEncoder",
                    {"--codec", "no-such-codec", "in.mkv", "out.mkv"},
                    "--codec no-such-codec: no such encoder in this FFmpeg"},
        RefusedCase{
            "AudioEncoder", {"--codec", "aac", "in.mkv", "out.mkv"}, "--codec aac: not a video encoder"},
        RefusedCase{"SingleImageOfEveryFrame", {"in.mkv", "out.png"}, oneFramePng},
        RefusedCase{"SingleImageOfARange", {"--frames", "1:2", "in.mkv", "out.png"}, oneFramePng},
        RefusedCase{"SingleImageWithoutExtension",
                    {"--format", "image2", "in.mkv", "out"},
                    "out: an image file holds one frame; name a sequence such as frame-%04d or choose one "
                    "frame with --frames N:N"},
        // The encoder is checked before the single image; the words' own faults before either.
        RefusedCase{"EncoderBeforeImage",
                    {"--codec", "no-such-codec", "in.mkv", "out.png"},
                    "--codec no-such-codec: no such encoder in this FFmpeg"},
        RefusedCase{"EncoderOptionBeforeEncoder",
                    {"--codec", "no-such-codec", "--encoder-option", "crf", "in.mkv", "out.mkv"},
                    "--encoder-option crf: expected KEY=VALUE"},
        RefusedCase{"StartNumberOfAVideoFile",
                    {"--start-number", "5", "in.mkv", "out.mkv"},
                    "--start-number numbers the files of an image sequence, and out.mkv is none"},
        RefusedCase{"StartNumberOfRawFrames",
                    {"--start-number", "5", "--raw", "24x16", "in.raw", "out.raw"},
                    "--start-number numbers the files of an image sequence, and out.raw is none"},
        RefusedCase{"MuxerOptionWithoutValue",
                    {"--muxer-option", "movflags", "in.mkv", "out.mp4"},
                    "--muxer-option movflags: expected KEY=VALUE"},
        RefusedCase{
            "MuxerOptionOfRawFrames",
            {"--raw", "8x8", "--muxer-option", "movflags=+faststart", "in.raw", "out.raw"},
            "--codec, --encoder-option, --muxer-option, --allow-experimental and --format have no use "
            "with --raw"},
        RefusedCase{"StandardOutputBeforeFormat",
                    {"--codec", "no-such-codec", "in.mkv", "-"},
                    "writing a video to standard output ('-') takes --format NAME, or --raw frames"}),
    [](const ::testing::TestParamInfo<RefusedCase>& c) { return c.param.name; });

}  // namespace
}  // namespace cli
