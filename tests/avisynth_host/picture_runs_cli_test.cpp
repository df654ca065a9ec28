// The command line on the picture runs that one instance makes in one go: fed every picture as a
// raw stream (top row first, as FFmpeg's rawvideo has it) and writing every call's output
// (--no-lag-compensation), it hands the filter the same bottom-up memory rows as a host does and
// gives the blue, green and red of the native module's frames, which are the table's and the
// DLLs' (its fourth byte is the input's, by the command line's own rule).
#include <gtest/gtest.h>

#include "tests/avisynth_host/picture_runs.h"
#include "tests/cli/flimmers_process.h"
#include "tests/cli/temp_dir.h"

namespace scenes {
namespace {

std::vector<PictureRun> commandLineRuns() {
    std::vector<PictureRun> runs;
    for (const PictureRun& run : pictureRuns()) {
        if (run.instances.size() == 1 && run.segments.size() == 1) runs.push_back(run);
    }
    return runs;
}

class ThroughCommandLine : public ::testing::TestWithParam<PictureRun> {};

TEST_P(ThroughCommandLine, EveryFrameIsTheTablesFrame) {
    const PictureRun& run = GetParam();
    const Segment& segment = run.segments.front();
    const cli_test::TempDir dir;
    const std::size_t frameBytes = 4 * static_cast<std::size_t>(run.w) * static_cast<std::size_t>(run.h);

    RunHashes hashes{run.name, {}, {}};
    std::string in;
    for (int t = segment.first; t <= segment.last; ++t) {
        const avs::Picture shown = picture(run.w, run.h, run.seed, t);
        in.append(reinterpret_cast<const char*>(shown.bytes.data()), frameBytes);
        const avs::Picture rows = avs::upsideDown(shown);
        hashes.inputs.push_back(colourRowsHash(rows.bytes.data(), run.w, run.h, 4 * std::ptrdiff_t{run.w}));
    }
    cli_test::writeFile(dir / "in.raw", in);
    std::vector<std::string> args{"--raw", std::to_string(run.w) + "x" + std::to_string(run.h),
                                  "--no-lag-compensation"};
    if (!run.instances.front().empty())
        args.insert(args.end(), {"--config", configLine(run.instances.front())});
    args.insert(args.end(), {dir / "in.raw", dir / "out.raw"});
    const cli_test::ProcessResult result = cli_test::runFlimmers(args);
    ASSERT_EQ(result.status, 0) << result.err;

    const std::string out = cli_test::readFile(dir / "out.raw");
    ASSERT_EQ(out.size(), hashes.inputs.size() * frameBytes);
    // Each output picture's rows from the bottom up: the memory rows the filter wrote.
    const std::ptrdiff_t rowBytes = 4 * std::ptrdiff_t{run.w};
    for (std::size_t i = 0; i < hashes.inputs.size(); ++i) {
        const auto* bottomRow = reinterpret_cast<const std::uint8_t*>(out.data()) + (i + 1) * frameBytes -
                                static_cast<std::size_t>(rowBytes);
        hashes.outputs.push_back(colourRowsHash(bottomRow, run.w, run.h, -rowBytes));
    }
    const RunHashes module = throughHostLibrary(run, cli_test::modulePath(), colourRowsHash).front();
    ASSERT_EQ(hashes.inputs, module.inputs) << "the raw stream holds other rows than the module was fed";
    ASSERT_EQ(hashes.outputs.size(), module.outputs.size());
    for (std::size_t i = 0; i < module.outputs.size(); ++i) {
        EXPECT_EQ(hashes.outputs[i], module.outputs[i]) << run.name << " frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, ThroughCommandLine, ::testing::ValuesIn(commandLineRuns()),
                         [](const ::testing::TestParamInfo<PictureRun>& r) { return testNameOf(r.param); });

}  // namespace
}  // namespace scenes
