// What a person sees first: for each command line, its exit status, the first line it writes on
// standard error and, for a usage error, the hint to the help of the command it was for. Each
// failing run leaves the directory as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "flimmers_process.h"
#include "temp_dir.h"
#include "test_frames.h"
#include "test_media.h"

namespace cli_test {
namespace {

struct MessageCase {
    MessageCase(const char* caseName, std::vector<std::string> words, int exitStatus, std::string line,
                std::string hintLine = {}, bool whole = true, bool intoClosedPipe = false)
        : name(caseName),
          args(std::move(words)),
          status(exitStatus),
          firstLine(std::move(line)),
          hint(std::move(hintLine)),
          wholeLine(whole),
          closedPipe(intoClosedPipe) {}

    const char* name;
    std::vector<std::string> args;  // run in a directory holding in.mkv and in.raw (14 frames each)
    int status;
    std::string firstLine;  // "": nothing on standard error
    std::string hint;       // the second line of a usage error
    bool wholeLine;         // else firstLine is how the line starts (it goes on with times)
    bool closedPipe;        // raw frames on standard input, standard output a pipe nobody reads
};

class Messages : public ::testing::TestWithParam<MessageCase> {};

std::string firstLineOf(const std::string& text, std::size_t line) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < line && start != std::string::npos; ++i) {
        start = text.find('\n', start);
        if (start != std::string::npos) ++start;
    }
    if (start == std::string::npos || start >= text.size()) return {};
    return text.substr(start, text.find('\n', start) - start);
}

TEST_P(Messages, GiveTheStatusAndTheFirstLine) {
    const MessageCase& c = GetParam();
    TempDir dir;
    const std::vector<host::Frame> scene = specklyScene();
    writeClip(dir / "in.mkv", ClipRecipe(scene, AV_PIX_FMT_YUV420P));
    writeFile(dir / "in.raw", packed(scene));
    const std::vector<std::string> before = dir.entries();

    const ProcessResult run = c.closedPipe ? runFlimmersIntoClosedPipe(c.args, packed(scene), dir.str())
                                           : runFlimmers(c.args, {}, dir.str());
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.firstLine.empty()) {
        EXPECT_EQ(run.err, "");
    } else if (c.wholeLine) {
        EXPECT_EQ(firstLineOf(run.err, 0), c.firstLine) << run.err;
    } else {
        EXPECT_EQ(firstLineOf(run.err, 0).rfind(c.firstLine, 0), 0u) << run.err;
    }
    if (!c.hint.empty()) {
        EXPECT_EQ(firstLineOf(run.err, 1), c.hint) << run.err;
    }
    // A usage error: its message and one hint, nothing more.
    if (c.status == 2) {
        EXPECT_EQ(firstLineOf(run.err, 1).rfind("Try 'flimmers ", 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
    }
    if (c.status != 0) {
        EXPECT_EQ(dir.entries(), before);
    }
}

const std::string programHint = "Try 'flimmers --help' for the options.";

INSTANTIATE_TEST_SUITE_P(
    Cli, Messages,
    ::testing::Values(
        // The summary, in the number of its frames; -q says nothing.
        MessageCase{"OneFrame",
                    {"--raw", rawSize, "--frames", "0:0", "in.raw", "o.raw"},
                    0,
                    "flimmers: 1 frame in ",
                    "",
                    false},
        MessageCase{
            "ManyFrames", {"--raw", rawSize, "in.raw", "o.raw"}, 0, "flimmers: 14 frames in ", "", false},
        MessageCase{"Quiet", {"-q", "--raw", rawSize, "in.raw", "o.raw"}, 0, ""},
        // A closed pipe ends the run quietly with SIGPIPE's status.
        MessageCase{"ClosedPipeOfFrames", {"--raw", rawSize, "-", "-"}, 141, "", "", true, true},
        MessageCase{"ClosedPipeOfAVideo", {"--format", "matroska", "in.mkv", "-"}, 141, "", "", true, true},
        // Options mistyped or out of place, named as typed, with the nearest known one.
        MessageCase{"MisspeltOption",
                    {"--treshold", "5", "in.mkv", "out.mkv"},
                    2,
                    "flimmers: unknown option --treshold; did you mean --threshold?",
                    programHint},
        MessageCase{"MisspeltOptionWithItsValue",
                    {"in.mkv", "out.mkv", "--stabilty-window=6"},
                    2,
                    "flimmers: unknown option --stabilty-window; did you mean --stability-window?"},
        MessageCase{"UnknownOption",
                    {"--frobnicate", "in.mkv", "out.mkv"},
                    2,
                    "flimmers: unknown option --frobnicate"},
        MessageCase{"MisspeltOptionOfACommand",
                    {"plan", "--prats", "3", "in.mkv"},
                    2,
                    "flimmers: unknown option of plan --prats; did you mean --parts?",
                    "Try 'flimmers plan --help' for the options."},
        MessageCase{"ExtraArgument",
                    {"in.mkv", "out.mkv", "more.mkv"},
                    2,
                    "flimmers: unexpected argument more.mkv: every argument is already taken"},
        MessageCase{"FilterOptionBeforeACommand",
                    {"--threshold", "9", "plan", "in.mkv"},
                    2,
                    "flimmers: --threshold is an option of a filter run, not of plan",
                    "Try 'flimmers plan --help' for the options."},
        MessageCase{"HelpOfNoCommand",
                    {"help", "nope"},
                    2,
                    "flimmers: help nope: no such command; the commands are demo, plan, join, submit, tune, help"},
        // Options that would do nothing in this combination.
        MessageCase{"ChunkWithoutJobs",
                    {"--raw", rawSize, "--chunk", "4", "in.raw", "o.raw"},
                    2,
                    "flimmers: --chunk needs --jobs: it sets the size of their ranges",
                    programHint},
        MessageCase{"ProgressIntervalWithoutPlainProgress",
                    {"--progress-interval", "5", "in.mkv", "o.mkv"},
                    2,
                    "flimmers: --progress-interval needs --progress plain: it sets how often its lines come"},
        MessageCase{"QuietWithPlainProgress",
                    {"-q", "--progress", "plain", "in.mkv", "o.mkv"},
                    2,
                    "flimmers: --quiet and --progress plain contradict each other"},
        // Outputs whose name does not fit what is written.
        MessageCase{"RawIntoAVideoFilesName",
                    {"--raw", rawSize, "in.raw", "o.mkv"},
                    2,
                    "flimmers: o.mkv: names a file of the format Matroska, but --raw writes raw BGRA frames; "
                    "name it for raw frames (such as o.raw), or leave out --raw"},
        MessageCase{"OutputWithoutExtension",
                    {"in.mkv", "clean"},
                    2,
                    "flimmers: clean: the name has no extension to choose the file format by; add one "
                    "(clean.mkv) or name the format with --format NAME"},
        MessageCase{
            "OutputWithAnUnknownExtension",
            {"in.mkv", "clean.vid"},
            2,
            "flimmers: clean.vid: no file format of this FFmpeg has the extension .vid; name the format "
            "with --format NAME"},
        MessageCase{
            "VideoOnStandardOutputWithoutFormat",
            {"in.mkv", "-"},
            2,
            "flimmers: writing a video to standard output ('-') takes --format NAME, or --raw frames"},
        MessageCase{
            "ComparisonIntoAJpeg",
            {"--compare", "3", "c.jpg", "in.mkv", "o.mkv"},
            2,
            "flimmers: --compare 3 c.jpg: the comparison image is a PNG; give it a name ending in .png"},
        // Frames past the end of an input whose length its size shows, before any is read.
        MessageCase{"ComparisonPastTheEnd",
                    {"--raw", rawSize, "--compare", "20", "c.png", "in.raw", "o.raw"},
                    1,
                    "flimmers: --compare 20: the input has 14 frames, counted from 0"},
        MessageCase{"RangePastTheEnd",
                    {"--raw", rawSize, "--frames", "20:29", "in.raw", "o.raw"},
                    1,
                    "flimmers: --frames 20:29: the input has 14 frames, none of them in this range"},
        // FFmpeg's reasons: translated into the option that helps, else quoted as FFmpeg's.
        MessageCase{
            "ExperimentalEncoderSettings",
            {"--encoder-option", "level=4", "in.mkv", "o.mkv"},
            1,
            "flimmers: o.mkv: the ffv1 encoder is experimental, or is with these options; allow it with "
            "--allow-experimental (FFmpeg: ",
            "",
            false},
        MessageCase{
            "EncoderThatCannotStart",
            {"in.mkv", "o.3gp"},
            1,
            "flimmers: o.3gp: the h263 encoder cannot start (FFmpeg: The specified picture size of 24x16 "
            "is not valid for the H.263 codec.",
            "",
            false},
        // The cluster commands point to their own help.
        MessageCase{"JoinWithoutOutput",
                    {"join", "in.mkv"},
                    2,
                    "flimmers: OUTPUT is required",
                    "Try 'flimmers join --help' for the options."},
        MessageCase{"JoinOfAMissingPart",
                    {"join", "in.mkv", "o.mkv", "part-1.mkv"},
                    1,
                    "flimmers: cannot join the parts into o.mkv (in.mkv has 14 frames):"},
        MessageCase{"DemoWithAnInput",
                    {"demo", "--raw", rawSize},
                    2,
                    "flimmers: demo takes a directory, the filter settings, --module and --quiet only",
                    "Try 'flimmers demo --help' for the options."}),
    [](const ::testing::TestParamInfo<MessageCase>& c) { return std::string(c.param.name); });

// Into a pipe of frames that standard error shares, nothing goes but the frames.
TEST(Messages, NothingButFramesGoesWhereTheFramesGo) {
    TempDir dir;
    const std::vector<host::Frame> scene = specklyScene();
    writeFile(dir / "in.raw", packed(scene));
    const ProcessResult frames = runFlimmers({"-q", "--raw", rawSize, dir / "in.raw", "-"});
    ASSERT_EQ(frames.status, 0) << frames.err;
    ASSERT_EQ(frames.out.size(), packed(scene).size());
    for (const std::string progress : {"--progress auto", "--progress plain --progress-interval 1"}) {
        const ProcessResult shared =
            runShell("\"$0\" --raw " + rawSize + " " + progress + " \"$1\" - 2>&1 | cat > \"$2\"",
                     {flimmersPath(), dir / "in.raw", dir / "out.raw"});
        ASSERT_EQ(shared.status, 0) << shared.err;
        const std::string out = readFile(dir / "out.raw");
        EXPECT_EQ(out.size(), frames.out.size()) << progress;
        EXPECT_TRUE(out == frames.out) << progress;
    }
}

}  // namespace
}  // namespace cli_test
